// The database pool: at most 8 connections shared by every thread, handed out
// in arrival order, and the write transaction every multi-statement write uses.
#pragma once
#include <memory>
#include <string>

#include "db/conexao.h"

namespace mercalo::db {

struct PoolInterno;

// A connection lent by the pool; it goes back when this goes out of scope.
class Ligacao : public Executor {
 public:
  Ligacao(std::shared_ptr<PoolInterno> pool, std::unique_ptr<Conexao> c);
  Ligacao(Ligacao&&) noexcept;
  Ligacao& operator=(Ligacao&&) = delete;
  ~Ligacao() override;
  Conexao& conexao() override { return *c_; }

 private:
  std::shared_ptr<PoolInterno> pool_;
  std::unique_ptr<Conexao> c_;
};

// A write transaction opened with "BEGIN IMMEDIATE". It must be committed;
// leaving scope without commit() rolls it back, so a thrown Erro never leaves
// half a change behind.
class Transacao : public Executor {
 public:
  explicit Transacao(Ligacao ligacao);
  Transacao(Transacao&&) noexcept;
  Transacao& operator=(Transacao&&) = delete;
  ~Transacao() override;
  Conexao& conexao() override { return ligacao_.conexao(); }
  void commit();
  bool ativa() const { return ativa_; }

 private:
  Ligacao ligacao_;
  bool ativa_;
};

struct ConfigPool {
  int max_conexoes = 8;
  int64_t espera_ms = 30'000;          // wait for a free connection
  int64_t inativa_ms = 10 * 60'000;    // an idle connection is closed after
  int64_t vida_ms = 30 * 60'000;       // a connection is replaced after
};

class Pool {
 public:
  Pool() = default;
  Pool(const std::string& caminho, ConfigPool config = {});
  // Lends a connection; waits up to 30 s for one, then fails with Db.
  Ligacao obter() const;
  const std::string& caminho() const;
  explicit operator bool() const { return bool(interno_); }

 private:
  std::shared_ptr<PoolInterno> interno_;
};

// Takes a pooled connection and opens a write transaction on it.
Transacao iniciar_transacao(const Pool& pool);

// All rows of a parameterless SELECT, each as a JSON object.
Json linhas_json(const Pool& pool, std::string_view sql);
// The same for a statement with exactly one integer parameter.
Json linhas_json_args(const Pool& pool, std::string_view sql, int64_t arg);

}  // namespace mercalo::db

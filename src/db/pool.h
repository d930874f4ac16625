// The database pool: at most 8 connections shared by every thread, handed out
// in arrival order, and the write transaction every multi-statement write uses.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/conexao.h"

namespace mercalo::db {

class CheckpointDeFundo;  // db/checkpoint_de_fundo.h
struct GuardaDaBase;       // db/guarda_da_base.h
struct PoolInterno;
struct EstadoTransacaoDaChamada;

// A connection lent by the pool; it goes back when this goes out of scope.
// Inside a call's transaction (TransacaoDaChamada) it is that transaction's
// connection, lent again, and it stays with the transaction.
class Ligacao : public Executor {
 public:
  Ligacao(std::shared_ptr<PoolInterno> pool, std::unique_ptr<Conexao> c);
  explicit Ligacao(Conexao& da_transacao);
  Ligacao(Ligacao&&) noexcept;
  Ligacao& operator=(Ligacao&&) = delete;
  ~Ligacao() override;
  Conexao& conexao() override { return c_ ? *c_ : *emprestada_; }
  PoolInterno* pool() const { return pool_.get(); }

 private:
  std::shared_ptr<PoolInterno> pool_;
  std::unique_ptr<Conexao> c_;
  Conexao* emprestada_ = nullptr;
};

// A write transaction opened with "BEGIN IMMEDIATE". It must be committed;
// leaving scope without commit() rolls it back, so a thrown Erro never leaves
// half a change behind. Audit rows it added are sealed before it commits.
// Opened inside a call's transaction it is a savepoint of that one: commit()
// releases the savepoint, leaving scope without it rolls back to it, and the
// call's transaction alone commits.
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
  std::string ponto_;  // the savepoint's name when it joined a call's transaction
};

// A read transaction: every query on it sees one snapshot of the database,
// whatever other connections commit meanwhile.
class Leitura : public Executor {
 public:
  explicit Leitura(Ligacao ligacao);
  Leitura(Leitura&&) noexcept;
  Leitura& operator=(Leitura&&) = delete;
  ~Leitura() override;
  Conexao& conexao() override { return ligacao_.conexao(); }

 private:
  Ligacao ligacao_;
  bool propria_;
};

// Seals, inside the transaction about to commit, the audit rows it added.
using Selador = void (*)(Executor& tx);

struct ConfigPool {
  int max_conexoes = 8;
  int64_t espera_ms = 30'000;          // wait for a free connection
  int64_t inativa_ms = 10 * 60'000;    // an idle connection is closed after
  int64_t vida_ms = 30 * 60'000;       // a connection is replaced after
  Selador selar = nullptr;             // none: audit rows are left for a later pass
  // Shared by the connections of the program's database (db/guarda_da_base.h);
  // none for a pool of a test's or a tool's own.
  std::shared_ptr<GuardaDaBase> guarda;
  int checkpoint_paginas = 1000;       // pages in the log that wake its checkpoint (db/checkpoint_de_fundo.h)
};

class Pool {
 public:
  Pool() = default;
  Pool(const std::string& caminho, ConfigPool config = {});
  // Lends a connection; waits up to 30 s for one, then fails with Db. Inside
  // a call's transaction on this pool, lends that transaction's connection.
  Ligacao obter() const;
  const std::string& caminho() const;
  explicit operator bool() const { return bool(interno_); }
  // How many connections were lent (not counting those lent again inside a
  // call's transaction), how many times a waiting caller was woken, and how
  // many callers wait now.
  uint64_t emprestimos() const;
  uint64_t esperas_acordadas() const;
  size_t a_esperar() const;
  // The thread that checkpoints the file's log; none for a database in memory.
  const CheckpointDeFundo* checkpoint_de_fundo() const;

 private:
  friend class TransacaoDaChamada;
  friend bool escrita_aberta_nesta_thread(const Pool& pool);
  std::shared_ptr<PoolInterno> interno_;
};

// The write transaction of one call, opened around a service. While it lives,
// everything this thread asks of the same pool runs on its one connection:
// obter() lends it, iniciar_transacao() joins it as a savepoint. "BEGIN
// IMMEDIATE" runs at the first statement that writes (or the first
// iniciar_transacao), so what a service does before writing (reading,
// hashing a password) holds no write lock. Only commit() here commits;
// leaving scope without it rolls everything back.
class TransacaoDaChamada : public Executor {
 public:
  explicit TransacaoDaChamada(const Pool& pool);
  ~TransacaoDaChamada() override;
  TransacaoDaChamada(const TransacaoDaChamada&) = delete;
  TransacaoDaChamada& operator=(const TransacaoDaChamada&) = delete;
  Conexao& conexao() override;

  // Runs once right after "BEGIN IMMEDIATE", inside the transaction.
  void ao_iniciar(std::function<void(Executor&)> f);
  // Whether "BEGIN IMMEDIATE" ran, i.e. whether anything may have been written.
  bool iniciada() const;
  // Opens the write transaction now when it is not open yet.
  void iniciar();
  // Seals the audit rows added, then commits.
  void commit();

  // Keeps a lock until the transaction ends (after its commit or rollback).
  void manter_ate_ao_fim(std::unique_lock<std::mutex> trava);
  bool mantem(const std::mutex& m) const;

  // This thread's call transaction on the pool, or null.
  static TransacaoDaChamada* atual(const Pool& pool);

 private:
  std::unique_ptr<EstadoTransacaoDaChamada> e_;
  TransacaoDaChamada* anterior_ = nullptr;
};

// Takes a pooled connection and opens a write transaction on it (a savepoint
// of this thread's call transaction when there is one).
Transacao iniciar_transacao(const Pool& pool);
// Takes a pooled connection and opens a read transaction on it.
Leitura iniciar_leitura(const Pool& pool);
// Whether this thread holds a write transaction on the pool.
bool escrita_aberta_nesta_thread(const Pool& pool);

// All rows of a parameterless SELECT, each as a JSON object.
Json linhas_json(const Pool& pool, std::string_view sql);
// The same for a statement with exactly one integer parameter.
Json linhas_json_args(const Pool& pool, std::string_view sql, int64_t arg);

}  // namespace mercalo::db

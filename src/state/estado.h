// The application state shared by everything for the whole run, and the
// accessors that give "the current caller" whichever door the call used.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "db/pool.h"
#include "state/contexto.h"
#include "state/posto.h"
#include "state/sessao.h"
#include "state/trabalho_bloqueante.h"

namespace mercalo {

class EstadoApp {
 public:
  explicit EstadoApp(db::Pool pool);

  std::filesystem::path pasta_exportacao;
  std::filesystem::path pasta_dados;
  db::Pool pool;

  // One writer of signed documents at a time: issue, cancellation, import,
  // electronic invoicing. Taken through TravaDocumentos only.
  std::mutex trava_documentos;
  // Thread-safe, so reachable from services that only read the state.
  mutable TrabalhoBloqueante bloqueante;

  std::optional<Sessao> sessao() const;
  // The window's session as a shared read-only record (null without one):
  // taking it copies a pointer, never the record. A change replaces the
  // record, so a holder keeps the one it took.
  std::shared_ptr<const Sessao> sessao_partilhada() const;
  std::optional<std::string> sessao_desde() const;
  void definir_sessao_janela(std::optional<Sessao> nova);
  // Signs the desktop window out when its session belongs to that user;
  // gives whether it did.
  bool terminar_sessao_janela_de(int64_t utilizador_id);
  Posto posto() const;
  void definir_posto(Posto p);
  // The workstation with the number of its replacements so far, and a
  // replacement that takes only when none came in between (gives whether it
  // took): a record fetched from elsewhere then never undoes a choice made
  // while it was on its way.
  std::pair<Posto, uint64_t> posto_com_versao() const;
  bool definir_posto_se(uint64_t versao, Posto p);

 private:
  mutable std::mutex m_sessao_;
  std::shared_ptr<const Sessao> sessao_;
  mutable std::mutex m_desde_;
  std::optional<std::string> sessao_desde_;
  mutable std::shared_mutex m_posto_;
  Posto posto_;
  uint64_t versao_posto_ = 0;

 public:
  // The background tasks started at start-up. Declared last, so they are
  // stopped (their threads joined) before any other member of the state ends.
  std::vector<std::shared_ptr<void>> tarefas;
};

using Estado = std::shared_ptr<EstadoApp>;

// Holds the lock of the writers of signed documents. It is always taken
// before the write transaction, never while this thread holds one (which
// fails at once), so no writer waits for it while holding the database.
// Inside a call's transaction it is kept until that transaction commits or
// rolls back, so the next writer reads the chain as committed; taken again
// there, it is already held.
class TravaDocumentos {
 public:
  explicit TravaDocumentos(EstadoApp& estado);
  TravaDocumentos(const TravaDocumentos&) = delete;
  TravaDocumentos& operator=(const TravaDocumentos&) = delete;

 private:
  std::unique_lock<std::mutex> trava_;
};

// The current caller's session (a copy): the context's inside a remote call,
// the desktop window's otherwise.
std::optional<Sessao> sessao_atual(const EstadoApp& estado);
// The current caller's session without copying the record; null without one.
std::shared_ptr<const Sessao> sessao_partilhada(const EstadoApp& estado);

// A signed-in session as a check found it: the caller's record itself,
// shared, copied only where a caller takes a Sessao of its own (most checks
// only refuse or let through, and many read just the id).
class SessaoVerificada {
 public:
  explicit SessaoVerificada(std::shared_ptr<const Sessao> s) : s_(std::move(s)) {}
  const Sessao* operator->() const { return s_.get(); }
  const Sessao& operator*() const { return *s_; }
  operator const Sessao&() const { return *s_; }

 private:
  std::shared_ptr<const Sessao> s_;
};

// The current caller's session, or NaoAutenticado.
SessaoVerificada sessao_obrigatoria(const EstadoApp& estado);
// The current caller's workstation (a copy).
Posto posto_atual(const EstadoApp& estado);
// "local", "rede", "internet" or "api".
std::string origem_atual();
// The remote client's session token, or "local".
std::string token_sessao_atual();
// Replaces the current caller's session.
void definir_sessao(EstadoApp& estado, std::optional<Sessao> nova);
// Replaces the desktop window's workstation, whatever the context.
void definir_posto(EstadoApp& estado, Posto p);

}  // namespace mercalo

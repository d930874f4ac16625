// The automatic daily summary: every 300 seconds a cycle checks the settings
// and, once per local calendar day from the chosen hour on, sends the summary
// to the configured addresses and records the day in `enviado`. A failure is
// written to the standard error stream and holds the cycles back for an hour.
// Only the computer that holds the database sends: a client workstation's
// cycles do nothing.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/pool.h"
#include "state/estado.h"

namespace mercalo::servicos {

inline constexpr std::chrono::seconds kPeriodoResumoEmail{300};
inline constexpr int64_t kEsperaAposFalhaResumoMs = 3600 * 1000;

// What a cycle takes from outside: the wait, the monotonic clock, the local
// time, the network role and the send. Tests give their own.
class MundoResumoEmail {
 public:
  virtual ~MundoResumoEmail() = default;
  // Waits `periodo`; false when the task is to end.
  virtual bool esperar(std::chrono::seconds periodo) = 0;
  // A monotonic reading in milliseconds.
  virtual int64_t instante_ms() = 0;
  // The local date-time now, "%Y-%m-%dT%H:%M:%S".
  virtual std::string agora_local() = 0;
  // Whether this workstation works as a client of another.
  virtual bool posto_cliente() = 0;
  // Composes and sends one summary to these addresses.
  virtual void enviar(const std::vector<std::string>& para) = 0;
};

// The cycles of the task over one database. Keeps only the instant of the
// last failure between cycles.
class AgendaResumoEmail {
 public:
  AgendaResumoEmail(const db::Pool& pool, MundoResumoEmail& mundo) : pool_(pool), mundo_(mundo) {}
  // One cycle, the wait excluded: gives whether the summary went out.
  bool ciclo();
  // Waits and runs a cycle until the wait says to end.
  void correr();

 private:
  const db::Pool& pool_;
  MundoResumoEmail& mundo_;
  std::optional<int64_t> ultima_falha_ms_;
};

// The task of this process, on its own thread, to be kept in
// `estado.tarefas`; its destructor ends the wait and joins the thread.
class TarefaResumoEmail : private MundoResumoEmail {
 public:
  explicit TarefaResumoEmail(EstadoApp& estado);
  ~TarefaResumoEmail() override;
  TarefaResumoEmail(const TarefaResumoEmail&) = delete;
  TarefaResumoEmail& operator=(const TarefaResumoEmail&) = delete;

 private:
  bool esperar(std::chrono::seconds periodo) override;
  int64_t instante_ms() override;
  std::string agora_local() override;
  bool posto_cliente() override;
  void enviar(const std::vector<std::string>& para) override;

  EstadoApp& estado_;
  AgendaResumoEmail agenda_;
  std::mutex trinco_;
  std::condition_variable aviso_;
  bool parar_ = false;
  std::thread fio_;
};

// Started once at start-up on every workstation.
std::shared_ptr<TarefaResumoEmail> tarefa_resumo_email(EstadoApp& estado);

}  // namespace mercalo::servicos

// The webhook queue's loop: every 10 seconds new events become deliveries to
// the subscribed active webhooks, due deliveries are attempted, finished
// events are settled and settled events older than 30 days are purged.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "state/estado.h"

namespace mercalo::webhooks {

inline constexpr int kEventosPorPassagem = 1000;
inline constexpr int kEntregasPorPassagem = 25;
inline constexpr int64_t kRetencaoEventosMs = 2592000LL * 1000;

// The deliveries under way, one thread per webhook: a receiver that answers
// slowly holds only its own webhook's deliveries, never another's, nor the
// blocking pool that serves calls. A webhook whose thread still runs gets
// no new one until it ends. The destructor lets each thread end after its
// current attempt (10 s at most) and waits for them.
class EntregasEmCurso {
 public:
  EntregasEmCurso() = default;
  ~EntregasEmCurso();
  EntregasEmCurso(const EntregasEmCurso&) = delete;
  EntregasEmCurso& operator=(const EntregasEmCurso&) = delete;

  // The webhooks whose thread still runs.
  std::vector<int64_t> ocupados();
  // Runs the work on a new thread for the webhook, marked busy until it ends.
  void lancar(int64_t webhook_id, std::function<void()> trabalho);
  // Waits until no thread runs.
  void esperar();
  // Set once the owner is going away: a thread ends after its current attempt.
  bool a_parar() const { return parar_.load(); }

 private:
  struct Fio;
  void recolher();  // joins the threads that have ended; trinco_ held

  std::mutex trinco_;
  std::condition_variable fim_;
  std::vector<std::unique_ptr<Fio>> fios_;
  std::atomic<bool> parar_{false};
};

// One pass (steps after the sleep). Does nothing on a client workstation
// (read from the process-wide network settings) or while no webhook exists.
// The due deliveries of each webhook not busy in `em_curso` are attempted
// in order on that webhook's own thread. Without `em_curso` the pass waits
// for them all before it settles; with it, the pass returns at once and a
// later pass settles what they finished.
// A database failure ends the pass with its Erro; an undecipherable secret
// is reported on the standard error stream and the pass goes on.
void passagem_webhooks(EstadoApp& estado, EntregasEmCurso* em_curso = nullptr);

// The background task: a pass `periodo` after start and after the end of
// each pass; a failed pass writes "Avisos da API (webhooks): {}" to the
// standard error stream. The destructor stops it and joins its thread.
class CicloWebhooks {
 public:
  CicloWebhooks(EstadoApp& estado, std::chrono::milliseconds periodo);
  ~CicloWebhooks();
  CicloWebhooks(const CicloWebhooks&) = delete;
  CicloWebhooks& operator=(const CicloWebhooks&) = delete;

 private:
  void correr();

  EstadoApp& estado_;
  std::chrono::milliseconds periodo_;
  EntregasEmCurso em_curso_;  // waited for after the loop's thread is joined
  std::mutex trinco_;
  std::condition_variable aviso_;
  bool parar_ = false;
  std::thread fio_;
};

// Starts the task of this process (every workstation; the pass itself
// checks the client mode), to be kept in `estado.tarefas`.
std::shared_ptr<CicloWebhooks> ciclo_webhooks(EstadoApp& estado);

}  // namespace mercalo::webhooks

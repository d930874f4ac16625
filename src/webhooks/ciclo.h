// The webhook queue's loop: every 10 seconds new events become deliveries to
// the subscribed active webhooks, due deliveries are attempted, finished
// events are settled and settled events older than 30 days are purged.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "state/estado.h"

namespace mercalo::webhooks {

inline constexpr int kEventosPorPassagem = 1000;
inline constexpr int kEntregasPorPassagem = 25;
inline constexpr int64_t kRetencaoEventosMs = 2592000LL * 1000;

// One pass (steps after the sleep). Does nothing on a client workstation
// (read from the process-wide network settings) or while no webhook exists.
// A database failure ends the pass with its Erro; an undecipherable secret
// is reported on the standard error stream and the pass goes on.
void passagem_webhooks(EstadoApp& estado);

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
  std::mutex trinco_;
  std::condition_variable aviso_;
  bool parar_ = false;
  std::thread fio_;
};

// Starts the task of this process (every workstation; the pass itself
// checks the client mode), to be kept in `estado.tarefas`.
std::shared_ptr<CicloWebhooks> ciclo_webhooks(EstadoApp& estado);

}  // namespace mercalo::webhooks

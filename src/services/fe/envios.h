// The submission queue `fe_envios`: one pass of the sender (queue the new
// documents, submit the pending ones in batches, poll the outcome of earlier
// submissions) and the background task that runs a pass every 120 seconds.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/json.h"
#include "db/conexao.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Limits of one pass.
inline constexpr int kLotesPorPassagemFe = 20;
inline constexpr int kDocumentosPorLoteFe = 30;
inline constexpr int kConsultasPorPassagemFe = 20;

// The audit action that records each state a document's submission takes.
inline constexpr std::string_view kAcaoEstadoFe = "FE_ESTADO";

// Writes, on the caller's transaction, the FE_ESTADO row of the document's
// submission as it now stands: detalhe its number, depois {"estado",
// "request_id"}. Every change of `fe_envios.estado` the program makes is
// followed by this row in the same transaction, so the integrity check can
// tell a state set from outside.
void auditar_estado_fe(db::Executor& c, int64_t documento_id);

// One pass. Passes never overlap: a second one waits for the first. With
// electronic invoicing off: {"ativo": false}; otherwise {"ativo": true,
// "avisos", "contagem", "enviados", "validados"}. The service's calls run on
// the pool for blocking work.
Json processar_envios(EstadoApp& estado);

// The background sender: after each period, unless `saltar` says this
// workstation leaves the communication to its server, runs one pass and
// writes its failure (never its result) to the standard error stream. The
// destructor stops it at once and joins its thread.
class TarefaEnviosFe {
 public:
  TarefaEnviosFe(EstadoApp& estado, std::chrono::milliseconds periodo, std::function<bool()> saltar);
  ~TarefaEnviosFe();
  TarefaEnviosFe(const TarefaEnviosFe&) = delete;
  TarefaEnviosFe& operator=(const TarefaEnviosFe&) = delete;

 private:
  void correr();

  EstadoApp& estado_;
  std::chrono::milliseconds periodo_;
  std::function<bool()> saltar_;
  std::mutex trinco_;
  std::condition_variable aviso_;
  bool parar_ = false;
  std::thread fio_;
};

}  // namespace mercalo::servicos

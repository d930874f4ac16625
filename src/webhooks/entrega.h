// One attempt to deliver one webhook notice: the payload from the current
// data, the signed POST and the outcome written to the delivery and to its
// webhook, with the next attempt's time after a failure.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "state/estado.h"

namespace mercalo::webhooks {

// A delivery as the loop and the test notice read it (the three-table join).
struct LinhaEntrega {
  int64_t id = 0;
  int64_t tentativas = 0;
  int64_t webhook_id = 0;
  std::string url;
  std::string segredo;  // as stored, enciphered
  std::string tipo;
  std::optional<int64_t> objecto_id;
  std::string criado_em;
};

// The columns of LinhaEntrega, FROM the join; the caller adds WHERE/ORDER.
inline constexpr const char* kSelectEntrega =
    "SELECT e.id, e.tentativas, w.id AS webhook_id, w.url, w.segredo, v.tipo, v.objecto_id, v.criado_em "
    "FROM api_entregas e JOIN api_webhooks w ON w.id = e.webhook_id JOIN api_eventos v ON v.id = e.evento_id ";
LinhaEntrega linha_entrega(const db::Instrucao& i);

// Minutes before the next attempt after a failure, by the attempts made
// before the failed one; none after the eighth (the delivery fails for good).
std::optional<int> espera_webhook_minutos(int64_t tentativas_antes);

// The whole of one attempt (connecting, sending, the answer) ends within this.
inline constexpr std::chrono::milliseconds kPrazoWebhook{10000};

// At most this much of a receiver's answer is read; 200 characters are kept.
inline constexpr size_t kRespostaWebhookMaxima = 65536;

// The "dados" of a notice, read now.
Json dados_evento_webhook(const db::Pool& pool, const std::string& tipo, std::optional<int64_t> objecto_id);

// The outcome of one attempt. `aviso` is set when the attempt could not be
// made here (a secret enciphered under another master key): the attempt is
// still recorded as failed, and the loop reports the sentence.
struct ResultadoEntrega {
  bool aceite = false;
  std::string aviso;
};

// One attempt, recorded, on the calling thread. A database failure is an
// Erro; every failure of the receiver or the network is a recorded attempt.
ResultadoEntrega entregar_webhook(EstadoApp& estado, const LinhaEntrega& linha);

}  // namespace mercalo::webhooks

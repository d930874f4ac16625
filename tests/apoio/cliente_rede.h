// A client of the local-network server for tests: seals requests with the
// channel key, sends them on one keep-alive connection and opens the answers.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "apoio/http_cru.h"
#include "core/json.h"

namespace mercalo::teste {

// The request's plaintext, as a client workstation builds it: a fresh id and
// the current clock.
Json pedido_rede(const std::string& token, const std::string& metodo, const Json& params = nullptr);

struct RespostaRede {
  uint16_t estado = 0;
  Json corpo;                  // the body as sent (an envelope or a clear refusal)
  std::optional<Json> aberto;  // the opened answer, when the body was sealed
  std::string cabeca;
};

class ClienteRede {
 public:
  ClienteRede(uint16_t porta, std::string chave_canal)
      : cru_(porta, std::chrono::seconds(30)), chave_(std::move(chave_canal)) {}
  // Sends the request sealed (with extra header lines, each ending in CR LF).
  RespostaRede enviar(const Json& pedido, const std::string& extra = "");
  // Sends a body as it is.
  RespostaRede enviar_corpo(const std::string& corpo, const std::string& extra = "");
  // A call with a fresh request; the answer opened.
  Json chamar(const std::string& token, const std::string& metodo, const Json& params = nullptr,
              const std::string& extra = "");
  ClienteCru& cru() { return cru_; }

 private:
  ClienteCru cru_;
  std::string chave_;
};

}  // namespace mercalo::teste

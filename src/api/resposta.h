// The answer of one request of the integration API: body, extra headers,
// content type, status, and the error message kept for the request log.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace mercalo::api {

struct RespostaApi {
  std::string corpo;
  std::vector<std::pair<std::string, std::string>> cabecalhos;
  std::optional<std::string> erro;
  std::string tipo_conteudo;
  uint16_t estado = 200;
};

RespostaApi resposta_json(uint16_t estado, const Json& valor);
// Body {"erro":{"codigo":…,"mensagem":…}}; the message is also kept in `erro`.
RespostaApi resposta_erro(uint16_t estado, std::string_view codigo, std::string mensagem);
RespostaApi resposta_erro_texto(uint16_t estado, std::string_view codigo, std::string_view mensagem);
RespostaApi com_cabecalho(RespostaApi r, std::string nome, std::string_view valor);

}  // namespace mercalo::api

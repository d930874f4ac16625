// The answer of one request of the integration API: body, extra headers,
// content type, status, and the error message kept for the request log.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/erro.h"
#include "core/json.h"
#include "http/mensagem.h"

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

// An Erro as the API answers it: Msg 422 "validacao" with its sentence;
// NaoAutenticado 401, SemPermissao 403, NaoEncontrado 404, Json 400 with the
// API's sentences; Db and Migracao 500 "erro_interno" with a generic
// sentence, the error's own text kept only for the request log.
RespostaApi resposta_erro_api(const Erro& e);

// The reason phrase the API writes for a status ("OK" for any it does not list).
const char* razao_api(uint16_t estado);
// The answer as the HTTP server core writes it: the reason phrase above, then
// Content-Type, Content-Length, Cache-Control "no-store",
// X-Content-Type-Options "nosniff", X-Mercalo-API "v1", Connection "close",
// and the answer's own headers after them, in their order.
RespostaHttp resposta_http_api(RespostaApi r);
// The bytes of that answer: head and body in one buffer.
std::string escrever_resposta_api(const RespostaApi& r);

}  // namespace mercalo::api

// Routing of the integration API: the request record, the route table, the
// splitting of paths and query strings, and the entry every request read
// completely goes through.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/resposta.h"
#include "state/estado.h"

namespace mercalo::api {

// One request as the routing sees it.
struct PedidoApi {
  std::string metodo;   // upper case
  std::string caminho;  // the target before its first "?", as received
  std::string alvo;     // the whole target, first 300 characters (what the log keeps)
  std::map<std::string, std::string> consulta;    // ler_consulta of the text after "?"
  std::map<std::string, std::string> cabecalhos;  // names in lower case, values trimmed, the last one kept
  std::string corpo;
};

// What the routing gives: the answer, and for the log the key the request
// named (once found and its digest matched) and whether it was accepted.
struct ResultadoApi {
  std::optional<int64_t> chave_id;
  RespostaApi resposta;
  bool chave_aceite = false;
};

// Prefix "/api/v1", the public resources, the route table, then the access
// steps and the route's handler. Never fails: every failure is an answer.
ResultadoApi encaminhar_pedido_api(EstadoApp& estado, const PedidoApi& pedido, const std::string& ip);

// The text split at "/", empty fragments dropped, nothing decoded.
std::vector<std::string_view> pedacos_do_caminho(std::string_view texto);
// The path split at "/", empty fragments dropped, each fragment percent-decoded
// ("+" kept): an encoded "/" stays inside its segment.
std::vector<std::string> segmentos_do_caminho(std::string_view texto);
// "%" and two hexadecimal digits give that byte; any other "%" stays; "+"
// becomes a space only when asked. The bytes are read as UTF-8, each invalid
// sequence becoming U+FFFD.
std::string descodificar_percentagens(std::string_view texto, bool mais_e_espaco);
// The query string (the text after the first "?"): fragments split at "&"
// (empty ones dropped), each at its first "=", both sides decoded with "+"
// as a space; a later fragment of the same name wins.
std::map<std::string, std::string> ler_consulta(std::string_view texto);

// Whether the segments name a row of the route table (patterns relative to /api/v1).
bool rota_conhecida(const std::vector<std::string>& segmentos);
// A GET of one of the two public resources (/api/v1/saude, /api/v1/openapi.json,
// as routing reads the path): answered without any access check, never logged.
bool recurso_publico(const PedidoApi& pedido);

}  // namespace mercalo::api

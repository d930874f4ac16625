/*
 * Splits and decodes request targets, and settles the answers that need no access check. A path
 * goes through the prefix test, is split while still encoded, has each segment decoded, and is
 * then compared with the public resources and the route table. What is left goes to
 * acesso_e_rota_api. recurso_publico repeats the public test on the same segments, so that the
 * server's choice not to log agrees with what was answered; a new public resource must be added in
 * both places.
 */
#include "api/rotas.h"

#include "api/acesso.h"
#include "api/despacho.h"
#include "api/openapi.h"
#include "core/unicode.h"

namespace mercalo::api {

namespace {

constexpr std::string_view kPrefixoApi = "/api/v1";

// Gives 0 to 15, or -1 for any other character, which lets the caller leave a malformed escape as
// it came.
int valor_hexadecimal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The pieces are views into `texto` and must not outlive it. "/a//b/" gives "a" and "b".
std::vector<std::string_view> pedacos_do_caminho(std::string_view texto) {
  std::vector<std::string_view> r;
  while (!texto.empty()) {
    size_t barra = texto.find('/');
    // Without a further "/" `barra` is npos, and substr then takes all the rest.
    std::string_view pedaco = texto.substr(0, barra);
    if (!pedaco.empty()) r.push_back(pedaco);
    if (barra == std::string_view::npos) break;
    texto.remove_prefix(barra + 1);
  }
  return r;
}

std::string descodificar_percentagens(std::string_view texto, bool mais_e_espaco) {
  std::string bytes;
  bytes.reserve(texto.size());
  for (size_t i = 0; i < texto.size(); ++i) {
    char c = texto[i];
    // Both digits must lie inside the text: in "a%4" i is 1 and i + 2 is 3, the size, so the "%"
    // is kept as a plain character.
    if (c == '%' && i + 2 < texto.size()) {
      int alto = valor_hexadecimal(texto[i + 1]), baixo = valor_hexadecimal(texto[i + 2]);
      if (alto >= 0 && baixo >= 0) {
        // For "%41" this is 4 * 16 + 1 = 65, the letter "A".
        bytes += char(alto * 16 + baixo);
        i += 2;
        continue;
      }
    }
    bytes += (c == '+' && mais_e_espaco) ? ' ' : c;
  }
  // UTF-8 is judged only when all bytes are together, because one character may span several
  // escapes: "%C3%A7" is two bytes that mean "ç" only as a pair.
  return utf8_substituido(bytes);
}

std::vector<std::string> segmentos_do_caminho(std::string_view texto) {
  std::vector<std::string> r;
  for (auto pedaco : pedacos_do_caminho(texto)) r.push_back(descodificar_percentagens(pedaco, false));
  return r;
}

// "a=1&a=2&b" gives a = "2" and b = "". Names and values are decoded after the splitting, so an
// encoded "&" or "=" stays part of its text.
std::map<std::string, std::string> ler_consulta(std::string_view texto) {
  std::map<std::string, std::string> r;
  while (!texto.empty()) {
    size_t e = texto.find('&');
    std::string_view pedaco = texto.substr(0, e);
    if (!pedaco.empty()) {
      size_t igual = pedaco.find('=');
      std::string nome = descodificar_percentagens(pedaco.substr(0, igual), true);
      std::string valor =
          igual == std::string_view::npos ? std::string() : descodificar_percentagens(pedaco.substr(igual + 1), true);
      r[std::move(nome)] = std::move(valor);
    }
    if (e == std::string_view::npos) break;
    texto.remove_prefix(e + 1);
  }
  return r;
}

// Looks at the path alone. A known path with a method it does not support still passes, and is
// left to acesso_e_rota_api.
bool rota_conhecida(const std::vector<std::string>& segmentos) {
  for (const auto& rota : rotas_api())
    if (padrao_serve(rota.padrao, segmentos)) return true;
  return false;
}

namespace {
// The segments after /api/v1; none when the path is outside the API.
std::optional<std::vector<std::string>> segmentos_da_api(std::string_view caminho) {
  // The character after the prefix must be "/", or "/api/v10" would count as version 1. "/api/v1"
  // alone passes and gives an empty list of segments.
  if (!caminho.starts_with(kPrefixoApi) ||
      (caminho.size() > kPrefixoApi.size() && caminho[kPrefixoApi.size()] != '/'))
    return std::nullopt;
  return segmentos_do_caminho(caminho.substr(kPrefixoApi.size()));
}
}  // namespace

// `metodo` must already be in upper case. Any other method on the same paths is not public and is
// logged like the rest.
bool recurso_publico(const PedidoApi& pedido) {
  if (pedido.metodo != "GET") return false;
  auto segmentos = segmentos_da_api(pedido.caminho);
  return segmentos && segmentos->size() == 1 && ((*segmentos)[0] == "saude" || (*segmentos)[0] == "openapi.json");
}

ResultadoApi encaminhar_pedido_api(EstadoApp& estado, const PedidoApi& pedido, const std::string& ip) {
  auto da_api = segmentos_da_api(pedido.caminho);
  if (!da_api)
    return {std::nullopt, resposta_erro_texto(404, "nao_encontrado", "Caminho desconhecido. A API está em /api/v1."),
            false};
  const auto& segmentos = *da_api;
  // The public resources: no access check, whatever the request carries.
  if (pedido.metodo == "GET" && segmentos.size() == 1 && segmentos[0] == "saude")
    return {std::nullopt, resposta_json(200, Json{{"api", "v1"}, {"ok", true}}), false};
  if (pedido.metodo == "GET" && segmentos.size() == 1 && segmentos[0] == "openapi.json") {
    RespostaApi r;
    r.corpo = std::string(documento_openapi());
    r.tipo_conteudo = "application/json; charset=utf-8";
    return {std::nullopt, std::move(r), false};
  }
  // Unknown paths are answered before the key is looked at, so their result names no key.
  if (!rota_conhecida(segmentos))
    return {std::nullopt,
            resposta_erro(404, "nao_encontrado", "Rota desconhecida: " + pedido.metodo + " " + pedido.caminho + "."),
            false};
  return acesso_e_rota_api(estado, pedido, ip, segmentos);
}

}  // namespace mercalo::api

/*
 * Turns the raw query text of a request into typed values and shapes the page that list routes
 * send back. parametro_consulta does the lookup, and the other readers build on it. The readers
 * that can refuse return an empty RecusaApi when the value was accepted, so a route returns at
 * once on a non-empty one and uses the output argument only after an empty one. padrao_pesquisa
 * and pagina_api work with the routes' SQL: one prepares the LIKE text, the other expects one row
 * more than the limit.
 */
#include "api/parametros.h"

#include <algorithm>

#include "core/texto.h"

namespace mercalo::api {

std::optional<std::string> parametro_consulta(const PedidoApi& pedido, std::string_view nome) {
  auto it = pedido.consulta.find(std::string(nome));
  if (it == pedido.consulta.end()) return std::nullopt;
  return it->second;
}

RecusaApi parametro_inteiro(const PedidoApi& pedido, std::string_view nome, std::optional<int64_t>& valor) {
  valor.reset();
  auto texto = parametro_consulta(pedido, nome);
  if (!texto) return std::nullopt;
  valor = inteiro_com_sinal(*texto);
  if (!valor) return resposta_erro(400, "pedido_invalido", "O parâmetro «" + std::string(nome) + "» tem de ser um número.");
  return std::nullopt;
}

RecusaApi parametro_limite(const PedidoApi& pedido, int64_t& limite) {
  std::optional<int64_t> v;
  if (auto r = parametro_inteiro(pedido, "limite", v)) return r;
  // Values out of range are moved, not refused: 0 becomes 1 and 5000 becomes 1000. The lower bound
  // keeps at least one record on a cut page, which pagina_api needs to give a seguinte.
  limite = std::clamp<int64_t>(v.value_or(100), 1, 1000);
  return std::nullopt;
}

RecusaApi parametro_armazem(const PedidoApi& pedido, int64_t padrao, int64_t& armazem) {
  std::optional<int64_t> v;
  if (auto r = parametro_inteiro(pedido, "armazem_id", v)) return r;
  armazem = v.value_or(padrao);
  return std::nullopt;
}

RecusaApi parametro_data(const PedidoApi& pedido, std::string_view nome, std::optional<std::string>& valor) {
  valor = parametro_consulta(pedido, nome);
  if (!valor) return std::nullopt;
  std::replace(valor->begin(), valor->end(), ' ', 'T');
  // Ten whole bytes of a date: a character cut at the tenth byte is no date.
  const bool cortado = valor->size() > 10 && (static_cast<unsigned char>((*valor)[10]) & 0xC0) == 0x80;
  if (valor->size() < 10 || cortado || !ler_data_iso(std::string_view(*valor).substr(0, 10))) {
    valor.reset();
    return resposta_erro(400, "pedido_invalido",
                         "O parâmetro «" + std::string(nome) +
                             "» tem de ser uma data AAAA-MM-DD (ou AAAA-MM-DDTHH:MM:SS).");
  }
  return std::nullopt;
}

std::optional<bool> parametro_booleano(const PedidoApi& pedido, std::string_view nome) {
  auto texto = parametro_consulta(pedido, nome);
  if (!texto) return std::nullopt;
  const std::string v = minusculas_ascii(*texto);
  return v == "true" || v == "sim" || v == "1" || v == "s";
}

std::optional<std::string> padrao_pesquisa(const std::optional<std::string>& q) {
  if (!q) return std::nullopt;
  return "%" + *q + "%";
}

Json pagina_api(Json registos, int64_t limite) {
  if (!registos.is_array()) registos = Json::array();
  const bool mais = int64_t(registos.size()) > limite;
  // With limite 2 and the ids 4, 7 and 9, the 9 is dropped, mais is true and seguinte is 7, so the
  // next page asks for ids above 7 and begins with 9.
  if (mais) registos.erase(registos.begin() + limite, registos.end());
  Json seguinte = nullptr;
  if (mais && !registos.empty()) {
    const Json id = membro_ou_nulo(registos.back(), "id");
    if (id.is_number_integer()) seguinte = id;
  }
  return Json{{"dados", std::move(registos)}, {"mais", mais}, {"seguinte", std::move(seguinte)}};
}

double somar_membro(const Json& lista, const char* nome) {
  double soma = 0;
  for (const auto& v : lista) {
    auto it = v.find(nome);
    if (it != v.end() && it->is_number()) soma += it->get<double>();
  }
  return soma;
}

RespostaApi resposta_resultado(const Json& valor) { return resposta_json(200, valor); }

}  // namespace mercalo::api

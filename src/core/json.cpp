#include "core/json.h"
#include "core/json_sem_repetidos.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "core/erro.h"

namespace mercalo {

namespace {

// Thrown by the parser's callback when a value opens one level too many.
struct JsonProfundoDemais {};

// The library's own builder of values, with the nesting counted as the
// parser goes: an array or object opening at depth 64 (the 65th level) stops
// the parse. It is not the parser's callback form: that one, each time an
// object closes, walks every member of the array or object around it, so an
// array of n objects took n² steps.
class ConstrutorLimitado : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;
  using Base::Base;
  bool start_object(std::size_t n) {
    entrar();
    return Base::start_object(n);
  }
  bool end_object() {
    --nivel_;
    return Base::end_object();
  }
  bool start_array(std::size_t n) {
    entrar();
    return Base::start_array(n);
  }
  bool end_array() {
    --nivel_;
    return Base::end_array();
  }

 private:
  void entrar() {
    if (nivel_++ >= kProfundidadeJsonMaxima) throw JsonProfundoDemais{};
  }
  size_t nivel_ = 0;
};

// The value of the text; without exceptions, a text that does not parse gives
// a discarded value.
Json analisar_json_limitado(std::string_view texto, bool com_excecoes) {
  Json v;
  ConstrutorLimitado construtor(v, com_excecoes);
  if (!Json::sax_parse(texto, &construtor) || construtor.is_errored()) return Json(Json::value_t::discarded);
  return v;
}

const char* const kJsonProfundoDemais = "O JSON recebido excede 64 níveis de encadeamento.";

}  // namespace

size_t profundidade_json(const Json& valor, size_t limite) {
  std::vector<std::pair<const Json*, size_t>> pilha;
  size_t maior = 0;
  if (valor.is_structured()) pilha.emplace_back(&valor, 1);
  while (!pilha.empty()) {
    auto [v, nivel] = pilha.back();
    pilha.pop_back();
    maior = std::max(maior, nivel);
    if (maior > limite) break;
    for (const auto& filho : *v)
      if (filho.is_structured()) pilha.emplace_back(&filho, nivel + 1);
  }
  return maior;
}

std::string json_compacto(const Json& valor) {
  if (valor.is_structured() && profundidade_json(valor, kProfundidadeJsonEscrita) > kProfundidadeJsonEscrita)
    throw erro_msg("O JSON a escrever excede " + std::to_string(kProfundidadeJsonEscrita) +
                   " níveis de encadeamento.");
  return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json ler_json(std::string_view texto) {
  try {
    return analisar_json_limitado(texto, true);
  } catch (const JsonProfundoDemais&) {
    throw erro_msg(kJsonProfundoDemais);
  } catch (const Json::exception& e) {
    throw Erro::json(e.what());
  }
}

Json ler_json_sem_repetidos(std::string_view texto) {
  if (texto.starts_with("\xEF\xBB\xBF"))
    throw Erro::json("marca de ordem de bytes antes do valor JSON (linha 1, coluna 1)");
  // One set of keys per open object; the parser keeps the last of two equal
  // keys, so they are caught while it reads.
  std::vector<std::set<std::string>> abertos;
  std::string repetida;
  auto vigiar = [&](int profundidade, Json::parse_event_t evento, Json& valor) {
    if ((evento == Json::parse_event_t::object_start || evento == Json::parse_event_t::array_start) &&
        size_t(profundidade) >= kProfundidadeJsonMaxima)
      throw JsonProfundoDemais{};
    if (evento == Json::parse_event_t::object_start) abertos.emplace_back();
    if (evento == Json::parse_event_t::object_end && !abertos.empty()) abertos.pop_back();
    if (evento == Json::parse_event_t::key && !abertos.empty() && repetida.empty() &&
        !abertos.back().insert(valor.get<std::string>()).second)
      repetida = valor.get<std::string>();
    return true;
  };
  Json v;
  try {
    v = Json::parse(texto, vigiar, true);
  } catch (const JsonProfundoDemais&) {
    throw erro_msg(kJsonProfundoDemais);
  } catch (const Json::exception& e) {
    throw Erro::json(e.what());
  }
  if (!repetida.empty()) throw Erro::json("chave \"" + repetida + "\" repetida");
  return v;
}

Json ler_json_ou_nulo(const std::optional<std::string>& texto) {
  if (!texto) return nullptr;
  try {
    Json v = analisar_json_limitado(*texto, false);
    return v.is_discarded() ? Json(nullptr) : v;
  } catch (const JsonProfundoDemais&) {
    return nullptr;
  }
}

std::optional<std::string> texto_do_membro(const Json& objeto, const char* chave) {
  auto it = objeto.find(chave);
  if (it == objeto.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int64_t> inteiro_do_membro(const Json& objeto, const char* chave) {
  auto it = objeto.find(chave);
  if (it == objeto.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

Json membro_ou_nulo(const Json& objeto, const char* chave) {
  auto it = objeto.find(chave);
  return it == objeto.end() ? Json(nullptr) : *it;
}

Json numero_ou_nulo(double valor) { return std::isfinite(valor) ? Json(valor) : Json(nullptr); }

}  // namespace mercalo

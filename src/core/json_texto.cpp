#include "core/json_texto.h"

#include <array>
#include <charconv>
#include <cmath>

namespace mercalo {

void escrever_texto_json(std::string& saida, std::string_view texto) {
  // The escapes json_compacto uses: the short ones it has, \u00XX in lower
  // case for the other control characters; every other byte as it is.
  static constexpr char kHex[] = "0123456789abcdef";
  saida += '"';
  size_t inicio = 0;
  for (size_t i = 0; i < texto.size(); ++i) {
    const auto c = static_cast<unsigned char>(texto[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    saida.append(texto.data() + inicio, i - inicio);
    inicio = i + 1;
    saida += '\\';
    switch (c) {
      case '"': saida += '"'; break;
      case '\\': saida += '\\'; break;
      case '\b': saida += 'b'; break;
      case '\t': saida += 't'; break;
      case '\n': saida += 'n'; break;
      case '\f': saida += 'f'; break;
      case '\r': saida += 'r'; break;
      default:
        saida += "u00";
        saida += kHex[c >> 4];
        saida += kHex[c & 0xF];
    }
  }
  saida.append(texto.data() + inicio, texto.size() - inicio);
  saida += '"';
}

void escrever_inteiro_json(std::string& saida, int64_t valor) {
  std::array<char, 24> b;
  const auto fim = std::to_chars(b.data(), b.data() + b.size(), valor).ptr;
  saida.append(b.data(), size_t(fim - b.data()));
}

void escrever_real_json(std::string& saida, double valor) {
  if (!std::isfinite(valor)) {
    saida += "null";
    return;
  }
  // The library's own shortest form, so the text matches json_compacto's.
  std::array<char, 64> b;
  const char* fim = nlohmann::detail::to_chars(b.data(), b.data() + b.size(), valor);
  saida.append(b.data(), size_t(fim - b.data()));
}

std::optional<std::string> json_guardado(std::string_view texto) {
  Json valor = Json::parse(texto.begin(), texto.end(), nullptr, false);
  if (valor.is_discarded()) return std::nullopt;
  return json_compacto(valor);
}

std::string RespostaJson::texto() && {
  if (auto* t = std::get_if<1>(&conteudo_)) return std::move(t->texto);
  return json_compacto(std::get<0>(conteudo_));
}

Json RespostaJson::valor() && {
  // The program's own text, not outside input: it reads back whatever
  // json_compacto wrote, however deep (a stored value sits deeper in an
  // answer than it did in the call that sent it).
  if (auto* t = std::get_if<1>(&conteudo_)) return Json::parse(t->texto);
  return std::move(std::get<0>(conteudo_));
}

}  // namespace mercalo

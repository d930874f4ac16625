/*
 * Accepts or rejects e-mail addresses by a few plain text checks, and applies the same test to
 * each piece of a recipient text cut at its separators.
 */
#include "smtp/enderecos.h"

#include <algorithm>

#include "core/erro.h"
#include "core/unicode.h"

namespace mercalo::smtp {

namespace {

bool caracter_de_endereco(unsigned char c) {
  if (c < 33 || c > 126) return false;
  static constexpr std::string_view kProibidos = "\"(),:;<>[\\]";
  return kProibidos.find(char(c)) == std::string_view::npos;
}

}  // namespace

bool validar_email(std::string_view endereco) {
  const std::string_view e = aparar_unicode(endereco);
  const size_t arroba = e.find('@');
  if (arroba == std::string_view::npos || arroba == 0) return false;
  const std::string_view dominio = e.substr(arroba + 1);
  if (dominio.find('.') == std::string_view::npos || dominio.starts_with('.')) return false;
  if (e.ends_with('.') || e.size() > 254) return false;
  if (!std::all_of(e.begin(), e.end(), [](char c) { return caracter_de_endereco(static_cast<unsigned char>(c)); }))
    return false;
  return std::count(e.begin(), e.end(), '@') == 1;
}

std::vector<std::string> lista_emails(std::string_view texto) {
  std::vector<std::string> r;
  size_t inicio = 0;
  while (inicio <= texto.size()) {
    size_t fim = texto.find_first_of(",; ", inicio);
    if (fim == std::string_view::npos) fim = texto.size();
    const std::string_view peca = aparar_unicode(texto.substr(inicio, fim - inicio));
    if (!peca.empty()) {
      if (!validar_email(peca)) throw erro_msg("Endereço de email inválido: " + std::string(peca));
      r.emplace_back(peca);
    }
    inicio = fim + 1;
  }
  return r;
}

}  // namespace mercalo::smtp

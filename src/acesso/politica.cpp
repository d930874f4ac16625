/*
 * Reads the security settings in one query into a map and builds the policy from it. Numbers that
 * are missing or unreadable take their default and are then held within bounds, while flags are on
 * only for the exact text "1". A failed query throws before any policy exists.
 */
#include "acesso/politica.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

#include "core/unicode.h"

namespace mercalo::acesso {

namespace {

// A decimal integer with an optional sign, white space around allowed;
// anything else (or out of range) gives the default. Then held in bounds.
int64_t politica_inteiro(const std::map<std::string, std::string>& linhas, const std::string& chave,
                         int64_t omissao, Limites limites) {
  int64_t v = omissao;
  if (auto it = linhas.find(chave); it != linhas.end()) {
    // One sign at most, then digits only.
    std::string_view t = aparar_unicode(it->second);
    // A plus sign is removed because `std::from_chars` does not accept one; a minus sign stays in
    // `t` for it to read. Text such as "+-5" fails the digits test, since only one sign is
    // skipped.
    bool mais = !t.empty() && t.front() == '+';
    if (mais) t.remove_prefix(1);
    std::string_view digitos = !mais && !t.empty() && t.front() == '-' ? t.substr(1) : t;
    bool so_digitos = !digitos.empty() && std::all_of(digitos.begin(), digitos.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    int64_t lido = 0;
    // A number too large for 64 bits makes the conversion fail and leaves the default, not the
    // nearest bound.
    if (so_digitos && std::from_chars(t.data(), t.data() + t.size(), lido).ec == std::errc()) v = lido;
  }
  // Bounds apply after reading: a minimum length of "100" becomes 32, and "-3" tries become 0.
  return std::clamp(v, limites.minimo, limites.maximo);
}

// Compared without trimming, so " 1" or "true" counts as off.
bool politica_sim(const std::map<std::string, std::string>& linhas, const std::string& chave) {
  auto it = linhas.find(chave);
  return it != linhas.end() && it->second == "1";
}

}  // namespace

PoliticaSeguranca ler_politica(const EstadoApp& estado) {
  std::map<std::string, std::string> linhas;
  {
    // The inner block ends the statement and gives up the connection before the values are parsed.
    auto c = estado.pool.obter();
    auto st = c.consultar("SELECT chave, valor FROM config WHERE chave LIKE 'seguranca.%'");
    while (st.passo()) linhas.try_emplace(st.texto(0), st.texto_opt(1).value_or(""));
  }
  PoliticaSeguranca p;
  // The cast cannot wrap, as the lower bound is 4.
  p.senha_min = uint64_t(politica_inteiro(linhas, "seguranca.senha_min", 6, kSenhaMin));
  p.tentativas = politica_inteiro(linhas, "seguranca.tentativas", 5, kTentativas);
  p.bloqueio_min = politica_inteiro(linhas, "seguranca.bloqueio_min", 15, kBloqueioMin);
  p.inatividade_min = politica_inteiro(linhas, "seguranca.inatividade_min", 0, kInatividadeMin);
  p.login_pin = politica_sim(linhas, "seguranca.login_pin");
  p.dois_passos_internet = politica_sim(linhas, "seguranca.dois_passos_internet");
  return p;
}

Json politica_para_json(const PoliticaSeguranca& p) {
  return {{"senha_min", p.senha_min},       {"tentativas", p.tentativas},
          {"bloqueio_min", p.bloqueio_min}, {"inatividade_min", p.inatividade_min},
          {"login_pin", p.login_pin},       {"dois_passos_internet", p.dois_passos_internet}};
}

}  // namespace mercalo::acesso

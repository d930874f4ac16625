/*
 * Works out which promotion discount each sale line gets and whether a coupon can be used, and
 * holds the hour and weekday parsing that saving rules shares with pricing. Pricing loads the
 * rules in force, totals the quantities per article and per family, then keeps the best single
 * rule for each line. Discounts never add up across rules. Dates and hours are compared as text,
 * which holds only because they are zero-padded with the largest unit first.
 */
#include "services/catalogo/promocoes_preco.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo::servicos {

namespace {

// The active flag and the dates are absent because the query in regras_em_vigor has already
// applied them.
struct Regra {
  std::string descricao, tipo;
  std::optional<int64_t> artigo_id, familia_id;
  std::optional<double> leve, pague, quantidade_min, desconto_pct;
  std::optional<std::string> hora_inicio, hora_fim, dias_semana;
};

// Both end dates are inclusive, and a null or empty one leaves that side open. The order by id
// matters: it settles ties in aplicar_promocoes.
std::vector<Regra> regras_em_vigor(db::Executor& c, std::string_view hoje) {
  auto st = c.consultar(
      "SELECT descricao, tipo, artigo_id, familia_id, leve, pague, quantidade_min, desconto_pct, hora_inicio, "
      "hora_fim, dias_semana FROM promocao_regras WHERE ativo = 1 "
      "AND (data_inicio IS NULL OR data_inicio = '' OR data_inicio <= ?1) "
      "AND (data_fim IS NULL OR data_fim = '' OR data_fim >= ?1) ORDER BY id",
      {hoje});
  std::vector<Regra> r;
  while (st.passo())
    r.push_back({st.texto(0), st.texto(1), st.inteiro_opt(2), st.inteiro_opt(3), st.real_opt(4), st.real_opt(5),
                 st.real_opt(6), st.real_opt(7), st.texto_opt(8), st.texto_opt(9), st.texto_opt(10)});
  return r;
}

// "1" for Monday to "7" for Sunday; "0" (never in a rule) for a bad date.
std::string dia_da_semana(std::string_view agora) {
  auto d = data_do_texto(agora);
  if (!d) return "0";
  return std::to_string(std::chrono::weekday(std::chrono::sys_days(*d)).iso_encoding());
}

bool preenchido(const std::optional<std::string>& t) { return t && !t->empty(); }

// A stored hour compared in its two-digit form, so that "9:00" written
// before hours were normalised still means nine o'clock.
std::string hora_de_regra(const std::string& t) { return hora_normalizada(t).value_or(t); }

// `q` is the total of the rule's scope (the article, the family or the
// line's article for a rule of every article): a total of zero or less, as a
// return line can make it, gives no percentage.
double percentagem(const Regra& r, double q, double qa, const std::string& hora, const std::string& dia) {
  // Also protects the division by `q` below, and refuses NaN.
  if (!(q > 0)) return 0;
  if (r.tipo == "LEVE_PAGUE") {
    const double n = r.leve.value_or(0), m = r.pague.value_or(0);
    // Only complete groups count, and their gain is spread over the whole quantity: for take 3 pay
    // 2 with 7 units, floor(7 / 3) = 2 groups give 2 free units, so 2 / 7 * 100 = 28.57%. The test
    // on `qa` matters for a family rule, where the family total can be positive while this
    // article's own total is not.
    if (n > 0 && m >= 0 && m < n && qa > 0) return std::min(100.0, (n - m) * std::floor(q / n) / q * 100);
    return 0;
  }
  if (r.tipo == "QUANTIDADE") {
    // The small margin keeps a sum of fractional quantities that lands just under the minimum from
    // missing it.
    if (r.quantidade_min && q + 1e-9 >= *r.quantidade_min) return r.desconto_pct.value_or(0);
    return 0;
  }
  if (r.tipo == "HORARIO") {
    if (!preenchido(r.hora_inicio) || !preenchido(r.hora_fim)) return 0;
    // The start is included and the end is not: for 17:00 to 19:00, 18:59 qualifies and 19:00 does
    // not. An empty `hora` sorts before any start, so no hourly rule applies.
    if (!(hora_de_regra(*r.hora_inicio) <= hora && hora < hora_de_regra(*r.hora_fim))) return 0;
    // No weekdays means every day.
    if (preenchido(r.dias_semana) && r.dias_semana->find(dia) == std::string::npos) return 0;
    return r.desconto_pct.value_or(0);
  }
  return 0;
}

double quatro_casas(double p) {
  // NaN must go before the clamp, which would let it through.
  if (std::isnan(p)) return 0;
  return std::round(std::clamp(p, 0.0, 100.0) * 10000) / 10000;
}

}  // namespace

std::vector<DescontoPromocao> aplicar_promocoes(db::Executor& c, const std::vector<LinhaPromocao>& linhas,
                                                std::string_view agora) {
  // From "2025-03-10T17:05:00" these take "2025-03-10" and "17:05"; a text too short to hold a
  // time gives an empty hour.
  const std::string hoje(agora.substr(0, 10));
  const std::string hora(agora.size() >= 16 ? agora.substr(11, 5) : std::string_view{});
  const std::string dia = dia_da_semana(agora);
  const std::vector<Regra> regras = regras_em_vigor(c, hoje);

  // Totals are complete before any line is priced, so an article split over lines of 2 and 1
  // reaches a rule for 3, and return lines reduce the total.
  std::unordered_map<int64_t, double> por_artigo, por_familia;
  for (const auto& l : linhas) {
    por_artigo[l.artigo_id] += l.quantidade;
    if (l.familia_id) por_familia[*l.familia_id] += l.quantidade;
  }

  std::vector<DescontoPromocao> r;
  r.reserve(linhas.size());
  for (const auto& l : linhas) {
    const double qa = por_artigo[l.artigo_id];
    DescontoPromocao melhor;
    for (const auto& regra : regras) {
      double q;
      if (regra.artigo_id) {
        if (*regra.artigo_id != l.artigo_id) continue;
        q = qa;
      } else if (regra.familia_id) {
        // A line without a family compares as different from any family, so it is skipped.
        if (l.familia_id != regra.familia_id) continue;
        q = por_familia[*regra.familia_id];
      } else {
        q = qa;
      }
      const double p = quatro_casas(percentagem(regra, q, qa, hora, dia));
      // Only a clearly larger discount replaces the current one, so of two equal rules the one
      // with the lower id gives its name.
      if (p > melhor.desconto_pct + 1e-9) melhor = {p, regra.descricao};
    }
    r.push_back(std::move(melhor));
  }
  return r;
}

int64_t desconto_da_linha(int64_t valor, double desconto_pct) {
  if (!(desconto_pct > 0)) return 0;
  if (desconto_pct >= 100) return valor;
  const int64_t d = arredondar_centimos(double(valor) * desconto_pct / 100);
  // The limits swap for a negative line, whose discount is negative too: at 10%, a line of 2000
  // gives 200 and one of -2000 gives -200.
  return valor >= 0 ? std::clamp<int64_t>(d, 0, valor) : std::clamp<int64_t>(d, valor, 0);
}

// The first failing check decides the sentence: existence, active flag, dates, uses, then minimum
// purchase. The count of uses is only read, so recording a use is left to the caller.
CupaoValido validar_cupao(db::Executor& c, std::string_view codigo, int64_t total, std::string_view hoje) {
  const std::string typed(aparar_unicode(codigo));
  auto st = c.consultar(
      "SELECT ativo, data_inicio, data_fim, utilizacoes_max, utilizacoes, valor_minimo, tipo, valor, descricao "
      "FROM cupoes WHERE codigo = ? COLLATE NOCASE",
      {typed});
  if (!st.passo()) throw erro_msg("O cupão " + typed + " não existe.");
  if (st.inteiro(0) == 0) throw erro_msg("Este cupão está desactivado.");
  const auto inicio = st.texto_opt(1), fim = st.texto_opt(2);
  if ((preenchido(inicio) && hoje < *inicio) || (preenchido(fim) && hoje > *fim))
    throw erro_msg("Este cupão não está dentro da validade.");
  if (auto maximo = st.inteiro_opt(3); maximo && st.inteiro(4) >= *maximo)
    throw erro_msg("Este cupão já foi usado o número de vezes permitido.");
  if (const int64_t minimo = st.inteiro(5); total < minimo)
    throw erro_msg("Este cupão só vale para compras a partir de " + formatar_centimos(minimo) + ".");
  return {st.texto(6), st.real(7), st.texto_opt(8)};
}

std::optional<std::string> hora_normalizada(std::string_view texto) {
  const auto dois_pontos = texto.find(':');
  if (dois_pontos == std::string_view::npos) return std::nullopt;
  // At most two digits are accepted, so `v` cannot exceed 99 and there is no overflow to guard
  // against. A sign, a space or a seconds part such as "17:00:00" makes the text unreadable.
  auto numero = [](std::string_view t, int maximo) -> std::optional<int> {
    if (t.empty() || t.size() > 2) return std::nullopt;
    int v = 0;
    for (char ch : t) {
      if (ch < '0' || ch > '9') return std::nullopt;
      v = v * 10 + (ch - '0');
    }
    if (v > maximo) return std::nullopt;
    return v;
  };
  auto h = numero(texto.substr(0, dois_pontos), 23);
  auto m = numero(texto.substr(dois_pontos + 1), 59);
  if (!h || !m) return std::nullopt;
  // Starts from the finished shape and fills the digits around the colon: "9:5" becomes "09:05".
  std::string r = "00:00";
  r[0] = char('0' + *h / 10);
  r[1] = char('0' + *h % 10);
  r[3] = char('0' + *m / 10);
  r[4] = char('0' + *m % 10);
  return r;
}

bool hora_valida(const std::optional<std::string>& texto) {
  return !texto || texto->empty() || hora_normalizada(aparar_unicode(*texto)).has_value();
}

// Separators and other digits vanish while repeats stay: "2, 3, 9" becomes "23".
std::string filtrar_dias_semana(std::string_view texto) {
  std::string r;
  for (char ch : texto)
    if (ch >= '1' && ch <= '7') r += ch;
  return r;
}

}  // namespace mercalo::servicos

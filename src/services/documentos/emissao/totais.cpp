/*
 * Adds up an issue in whole cêntimos, then holds a credit note to what its origin still allows.
 * The totals come from the priced lines, the settlements or the requested advance, so those must
 * be in place first; the credit check reads the finished total and therefore runs after them.
 */
#include "services/documentos/emissao/totais.h"

#include <algorithm>
#include <map>

#include "core/dinheiro.h"
#include "core/erro.h"

namespace mercalo::emissao {

void calcular_totais(Emissao& e) {
  TotaisDoc& t = e.totais;
  t = {};
  for (const auto& l : e.linhas) {
    // Gross is rebuilt as net plus discount, before VAT: a net of 900 with a discount of 100 gives
    // 1000.
    const int64_t bruto = somar_centimos(l.valor_desconto, l.valor_liquido, kTotalInvalido);
    t.bruto = somar_centimos(t.bruto, bruto, kTotalInvalido);
    t.desconto = somar_centimos(t.desconto, l.valor_desconto, kTotalInvalido);
    t.liquido = somar_centimos(t.liquido, l.valor_liquido, kTotalInvalido);
    t.iva = somar_centimos(t.iva, l.valor_iva, kTotalInvalido);
  }
  if (e.e_recibo()) {
    for (const auto& q : e.liquidacoes) t.total = somar_centimos(t.total, q.valor, kTotalInvalido);
  } else if (e.e_adiantamento()) {
    t.total = e.pedido.valor.value_or(0);
    if (t.total < 1) throw erro_msg("Indique o valor do adiantamento.");
  } else {
    t.total = somar_centimos(t.liquido, t.iva, kTotalInvalido);
  }
  // The rate is Kz per unit, so the total is divided by it: 92000 cêntimos at 920 give 100, one
  // unit of the foreign currency.
  if (e.moeda != "AOA") t.total_moeda = centimos_verificados(double(t.total) / e.cambio, kTotalInvalido);
}

void verificar_limites_nota_credito(const Emissao& e) {
  if (!e.tipo.credito || !e.creditaveis) return;
  struct PorArtigo {
    double quantidade = 0;
    int64_t total = 0;
    int64_t linhas = 0;
  };
  // Grouped by article, so that splitting it over lines does not get past the limit: with 5 left,
  // two lines of 3 count as 6 and are refused.
  std::map<int64_t, PorArtigo> artigos;
  for (const auto& l : e.linhas) {
    auto& a = artigos[l.artigo_id];
    a.quantidade += l.quantidade;
    a.total += l.total;
    a.linhas += 1;
  }
  for (const auto& [id, a] : artigos) {
    const LinhaCreditavel& c = e.creditaveis->artigos.at(id);
    const double disponivel = std::max(0.0, c.facturado - c.creditado);
    // The margin absorbs binary fractions: 0.1 + 0.2 comes out slightly above 0.3 and must still
    // pass.
    if (a.quantidade > disponivel + 1e-9)
      throw erro_msg("\"" + c.descricao + "\": só pode creditar " + decimal_texto(disponivel) + " (facturado " +
                     decimal_texto(c.facturado) + ", já creditado " + decimal_texto(c.creditado) + ").");
    const int64_t valor = std::max<int64_t>(0, c.valor_facturado - c.valor_creditado);
    // One cêntimo of slack per line: with 1000 left, two lines may total 1002 but not 1003.
    if (valor + a.linhas < a.total)
      throw erro_msg("\"" + c.descricao + "\": o valor a creditar (" + formatar_centimos(a.total) +
                     ") excede o valor ainda por creditar (" + formatar_centimos(valor) + ").");
  }
  const int64_t resta = std::max<int64_t>(0, e.creditaveis->total - e.creditaveis->creditado);
  if (resta + int64_t(e.linhas.size()) < e.totais.total)
    throw erro_msg("O total da nota de crédito (" + formatar_centimos(e.totais.total) +
                   ") excede o valor ainda por creditar do documento de origem (" + formatar_centimos(resta) + ").");
}

}  // namespace mercalo::emissao

/*
 * Turns the payments sent by the caller into kwanza lines, takes the change out of them and writes
 * them to the database. Pagamentos holds two vectors matched by position, and the functions here
 * rely on that match to tell foreign cash from kwanzas. The change has to be taken before the rows
 * are inserted, because the rows store the line values as they stand.
 */
#include "services/documentos/emissao/pagamentos.h"

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo::emissao {

Pagamentos validar_moeda_estrangeira(db::Executor& c, const std::vector<PagamentoPedido>& pedidos, bool pago_no_acto) {
  Pagamentos r;
  for (const PagamentoPedido& p : pedidos) {
    // The mode is checked before anything is dropped, so an unknown one fails even on a payment of
    // zero.
    if (!c.inteiro("SELECT 1 FROM modos_pagamento WHERE codigo = ?", {p.modo}))
      throw erro_msg("O modo de pagamento «" + p.modo + "» não existe.");
    std::string moeda(aparar_unicode(p.moeda.value_or("")));
    if (moeda.empty() || moeda == "AOA") {
      if (p.valor > 0) {
        r.linhas.push_back({p.modo, p.valor});
        // The empty entry keeps both vectors in step; without it, later currency details would
        // fall on the wrong line.
        r.moedas.push_back(std::nullopt);
      }
      continue;
    }
    // Dropped before the checks on cash and type, so an empty foreign entry raises no error.
    if (!p.valor_moeda || *p.valor_moeda <= 0) continue;
    if (p.modo != "NU") throw erro_msg("Moeda estrangeira só em numerário (o troco sai em kwanzas).");
    if (!pago_no_acto)
      throw erro_msg("A moeda estrangeira recebe-se em documentos pagos no acto (factura/recibo, recibo).");
    auto cambio = c.real("SELECT cambio FROM moedas WHERE codigo = ? AND ativo = 1", {moeda});
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (!cambio || !(*cambio > 0)) throw erro_msg("Defina o câmbio do dia de " + moeda + " em Tabelas → Moedas.");
    const std::string frase = "Valor inválido no pagamento em " + moeda + ".";
    // Both sides are in hundredths, so the rate applies directly: 1000 (10,00 USD) at 860 gives
    // 860000, or 8600,00 Kz.
    r.linhas.push_back({"NU", centimos_verificados(double(*p.valor_moeda) * *cambio, frase)});
    r.moedas.push_back(PagamentoMoeda{moeda, *p.valor_moeda, *cambio});
  }
  return r;
}

int64_t valor_compensado(const std::vector<LinhaPagamento>& linhas) {
  int64_t total = 0;
  for (const auto& l : linhas)
    if (l.modo == "CS") total = somar_centimos(total, l.valor, "Total dos pagamentos inválido.");
  return total;
}

// The change is not split: one cash line has to cover it whole. Cash of 5000 with change of 700 is
// left at 4300.
void validar_troco(Pagamentos& pagamentos, int64_t troco) {
  auto& linhas = pagamentos.linhas;
  auto procurar = [&](bool so_kwanzas) -> LinhaPagamento* {
    for (size_t i = 0; i < linhas.size(); ++i)
      if (linhas[i].modo == "NU" && linhas[i].valor >= troco && (!so_kwanzas || !pagamentos.moedas[i]))
        return &linhas[i];
    return nullptr;
  };
  LinhaPagamento* l = procurar(true);
  // A foreign line serves only when no kwanza line is enough. Its kwanza value drops, while the
  // foreign amount and rate stay as received.
  if (!l) l = procurar(false);
  if (!l) throw erro_msg("O troco só pode ser dado em numerário.");
  l->valor -= troco;
}

// A position past the end or an empty currency code counts as kwanza. The pointer looks into
// `pagamentos` and is valid only while that is alive and unchanged.
const PagamentoMoeda* moeda_estrangeira(const Pagamentos& pagamentos, size_t i) {
  if (i >= pagamentos.moedas.size() || !pagamentos.moedas[i] || pagamentos.moedas[i]->moeda.empty()) return nullptr;
  return &*pagamentos.moedas[i];
}

void inserir_pagamento(db::Executor& tx, int64_t documento_id, const Pagamentos& pagamentos) {
  for (size_t i = 0; i < pagamentos.linhas.size(); ++i) {
    const auto& l = pagamentos.linhas[i];
    const PagamentoMoeda* m = moeda_estrangeira(pagamentos, i);
    tx.executar(
        "INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor, moeda, valor_moeda, cambio) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {documento_id, l.modo, l.valor, m ? db::Parametro(m->moeda) : db::Parametro(nullptr),
         m ? db::Parametro(m->valor_moeda) : db::Parametro(nullptr),
         m ? db::Parametro(m->cambio) : db::Parametro(nullptr)});
  }
}

}  // namespace mercalo::emissao

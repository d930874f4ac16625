/*
 * Checks what a receipt settles and works out the tax withheld from a document. ler_liquidacoes
 * accumulates in the Emissao the net and VAT share of the settled amounts, and calcular_retencoes
 * uses those sums as its bases when the document is a receipt. The settlements must therefore be
 * read first, and e.totais must be filled before the withholdings, which are checked against the
 * total.
 */
#include "services/documentos/emissao/liquidacoes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/texto.h"

namespace mercalo::emissao {

void ler_liquidacoes(db::Executor& tx, Emissao& e) {
  if (!e.e_recibo()) return;
  if (e.pedido.liquidar.empty()) throw erro_msg("Seleccione os documentos a liquidar.");
  std::map<int64_t, int64_t> ja_liquidado;  // by document, within this receipt
  for (const auto& q : e.pedido.liquidar) {
    auto st = tx.consultar(
        "SELECT entidade_id, valor_pendente, estado, total, total_liquido, total_iva, total_retencao, numero_doc "
        "FROM documentos WHERE id = ?",
        {q.documento_id});
    if (!st.passo()) throw erro_msg("Documento a liquidar não encontrado.");
    // A document without an entity does not match either, because the empty optional differs from
    // the id.
    if (st.inteiro_opt(0) != e.entidade.id || st.texto(2) != "N")
      throw erro_msg("Documento a liquidar inválido para esta entidade.");
    // The reference starts at 0 for a new document and carries its earlier entries. With 1000
    // owing, entries of 600 and 500 fail at the second, since only 400 is left.
    int64_t& soma = ja_liquidado[q.documento_id];
    if (q.valor < 1 || q.valor > st.inteiro(1) - soma) throw erro_msg("Valor a liquidar superior ao valor em dívida.");
    soma += q.valor;
    // Tax already withheld on the invoice must not be withheld again when it is paid.
    if (st.inteiro(6) >= 1 && !e.pedido.retencoes.empty())
      throw erro_msg("O documento " + st.texto(7) +
                     " já tem a retenção na fonte na factura: não se repete no pagamento.");
    const int64_t total = st.inteiro(3);
    // Guards the divisions below. Paying 5700 of a total of 11400 takes half of each part: net
    // 10000 adds 5000 and VAT 1400 adds 700.
    if (total >= 1) {
      e.base_liquida = somar_centimos(
          e.base_liquida, centimos_verificados(double(q.valor) / double(total) * double(st.inteiro(4)), kTotalInvalido),
          kTotalInvalido);
      e.base_iva = somar_centimos(
          e.base_iva, centimos_verificados(double(q.valor) / double(total) * double(st.inteiro(5)), kTotalInvalido),
          kTotalInvalido);
    }
    e.liquidacoes.push_back({q.documento_id, q.valor});
  }
}

// Adds to e.retencoes and e.total_retencao, so it is meant to run once per issue. At 6.5% over a
// net of 10000 it withholds 650, and a total of 11400 leaves 10750 due.
void calcular_retencoes(db::Executor& tx, Emissao& e) {
  for (const auto& r : e.pedido.retencoes) {
    std::string codigo(aparar(r.codigo));
    auto st = tx.consultar("SELECT codigo, descricao, percentagem, base FROM retencoes WHERE codigo = ? AND ativo = 1",
                           {codigo});
    if (!st.passo()) throw erro_msg("Retenção desconhecida: " + r.codigo);
    // A percentage sent in the request takes the place of the table's, within 0 to 100.
    double pct = r.percentagem.value_or(st.real(2));
    pct = std::isnan(pct) ? 0 : std::clamp(pct, 0.0, 100.0);
    const bool sobre_iva = st.texto(3) == "IVA";
    const int64_t base =
        e.e_recibo() ? (sobre_iva ? e.base_iva : e.base_liquida) : (sobre_iva ? e.totais.iva : e.totais.liquido);
    int64_t valor = 0;
    // A receipt may state the amount withheld, which is kept as sent, beside the percentage and
    // base. On other types a stated amount is ignored and the calculation stands.
    if (e.e_recibo() && r.valor) {
      if (*r.valor < 0) throw erro_msg("O valor retido não pode ser negativo.");
      valor = *r.valor;
    } else {
      valor = centimos_verificados(pct * double(base) / 100, kTotalInvalido);
    }
    // A withholding that rounds to less than one cêntimo leaves no entry.
    if (valor < 1) continue;
    e.retencoes.push_back({st.texto(0), st.texto(1), pct, base, valor});
    e.total_retencao = somar_centimos(e.total_retencao, valor, kTotalInvalido);
  }
  if (e.totais.total < e.total_retencao) throw erro_msg("A retenção não pode exceder o total do documento.");
  e.valor_devido = e.totais.total - e.total_retencao;
}

}  // namespace mercalo::emissao

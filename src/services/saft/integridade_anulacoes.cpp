#include "services/saft/integridade_anulacoes.h"

#include "core/dinheiro.h"
#include "services/documentos/regras_anulacao.h"

namespace mercalo::saft {

void verificar_efeitos_das_anulacoes(db::Executor& c, const std::string& tipo, const std::string& serie,
                                     VerificacaoSerie& v) {
  auto st = c.consultar(
      "SELECT d.numero_doc, "
      "EXISTS (SELECT 1 FROM movimentos_stock m WHERE m.documento_id = d.id GROUP BY m.artigo_id, m.armazem_id "
      " HAVING ABS(SUM(m.quantidade)) > 1e-6), "
      "d.valor_pendente, d.credito_disponivel, "
      "(SELECT COALESCE(SUM(u.valor), 0) FROM credito_utilizacoes u WHERE u.documento_id = d.id), "
      "(SELECT COALESCE(SUM(x.valor), 0) FROM credito_devolucoes x WHERE x.credito_id = d.id "
      " AND x.movimento_id IS NULL), "
      "(SELECT COALESCE(SUM(x.valor), 0) FROM credito_devolucoes x JOIN movimentos_tesouraria t "
      " ON t.id = x.movimento_id WHERE x.credito_id = d.id AND t.anulado = 0), "
      "d.id, IFNULL(d.motivo_anulacao, '') "
      "FROM documentos d WHERE d.tipo_codigo = ? AND d.serie = ? AND d.estado = 'A' AND d.importado = 0 "
      "ORDER BY d.numero",
      {tipo, serie});
  const std::string fora = "Foi anulado fora do Mercalo: ";
  while (st.passo()) {
    const std::string numero_doc = st.texto(0);
    if (const std::string motivo = st.texto(8); !servicos::motivo_de_anulacao_aceite(motivo))
      v.notar(numero_doc, fora + "a anulação não aceita o motivo «" + motivo + "» (curto de mais).");
    if (const auto vivos = servicos::recibos_e_notas_em_vigor(c, st.inteiro(7)); !vivos.empty()) {
      std::string lista;
      for (const auto& n : vivos) lista += (lista.empty() ? "" : ", ") + n;
      v.notar(numero_doc, fora + (vivos.size() == 1 ? "o " + lista + ", em vigor, ainda o liquida ou credita"
                                                     : "os " + lista + ", em vigor, ainda o liquidam ou creditam") +
                              " (a anulação recusa um documento com recibos ou notas de crédito associados).");
    }
    if (st.inteiro(1) == 1)
      v.notar(numero_doc, fora + "o stock que o documento movimentou não foi reposto (a anulação responde a cada "
                                 "movimento de stock do documento com o movimento contrário).");
    if (const int64_t pendente = st.inteiro(2); pendente != 0)
      v.notar(numero_doc, fora + "a conta corrente do cliente não foi acertada: o documento ainda tem " +
                              kz_no_ecra(pendente) + " em aberto.");
    if (const int64_t credito = st.inteiro(3); credito != 0)
      v.notar(numero_doc, fora + "a conta corrente do cliente não foi acertada: o documento ainda tem " +
                              kz_no_ecra(credito) + " de crédito disponível.");
    if (const int64_t usado = st.inteiro(4); usado != 0)
      v.notar(numero_doc, fora + "a conta corrente do cliente não foi acertada: o crédito de " +
                              kz_no_ecra(usado) + " que o documento usou não foi devolvido.");
    if (const int64_t caixa = st.inteiro(5); caixa != 0)
      v.notar(numero_doc, fora + "a devolução de " + kz_no_ecra(caixa) +
                              " paga em caixa continua registada na caixa (um crédito já devolvido não se anula).");
    if (const int64_t tesouraria = st.inteiro(6); tesouraria != 0)
      v.notar(numero_doc, fora + "a devolução de " + kz_no_ecra(tesouraria) +
                              " paga pela tesouraria continua registada (um crédito já devolvido não se anula).");
  }
}

}  // namespace mercalo::saft

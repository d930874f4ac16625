/*
 * Builds the grouped SQL that reduces cash sessions to their document and movement figures, and
 * reads it for one session into JSON. The same text serves one session or all, so both uses sum
 * alike.
 */
#include "services/caixa/figuras_do_fecho.h"

namespace mercalo::servicos {

// Each half of the UNION puts 0 in the columns of the other, so the outer SUM merges them without
// a join multiplying rows. A session with two documents and no movements still gets its row, with
// both cash sums 0.
std::string sql_figuras_das_sessoes(bool uma_sessao) {
  const std::string filtro_documentos = uma_sessao ? "caixa_sessao_id = ?1" : "caixa_sessao_id IS NOT NULL";
  const std::string filtro_movimentos = uma_sessao ? "WHERE sessao_id = ?1" : "";
  return "SELECT s AS sessao, SUM(n) AS documentos, SUM(t) AS total_documentos, SUM(e) AS entradas, "
         "SUM(x) AS saidas FROM ("
         "SELECT caixa_sessao_id AS s, COUNT(*) AS n, COALESCE(soma_saturada(total), 0) AS t, 0 AS e, 0 AS x "
         "FROM documentos WHERE " + filtro_documentos + " GROUP BY caixa_sessao_id "
         "UNION ALL SELECT sessao_id, 0, 0, COALESCE(soma_saturada(CASE WHEN tipo = 'ENTRADA' THEN valor END), 0), "
         "COALESCE(soma_saturada(CASE WHEN tipo = 'SAIDA' THEN valor END), 0) FROM caixa_movimentos " +
         filtro_movimentos + " GROUP BY sessao_id) GROUP BY s ORDER BY s";
}

Json figuras_do_fecho(db::Executor& c, int64_t sessao, int64_t numero_z, int64_t contado) {
  Json r = {{"sessao", sessao}, {"numero_z", numero_z}, {"contado", contado}, {"documentos", 0},
            {"total_documentos", 0}, {"entradas", 0}, {"saidas", 0}};
  // A session with neither documents nor movements yields no row, and the zeros set above stand.
  auto st = c.consultar(sql_figuras_das_sessoes(true), {sessao});
  if (st.passo()) {
    r["documentos"] = st.inteiro(1);
    r["total_documentos"] = st.inteiro(2);
    r["entradas"] = st.inteiro(3);
    r["saidas"] = st.inteiro(4);
  }
  return r;
}

}  // namespace mercalo::servicos

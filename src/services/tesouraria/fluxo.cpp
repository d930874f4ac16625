/*
 * Builds the cash-flow statement from de to ate, for one account or, without a conta_id, for all
 * of them. It lists the flows, works out the balance carried into the period, adds the money in
 * and takes off the money out, then forecasts from the amounts still pending on documents.
 */
#include "core/limites.h"
#include "db/pool.h"
#include "services/tesouraria/tesouraria.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json tesouraria_fluxo(EstadoApp& estado, const rpc::tesouraria::FluxoIn& in) {
  exigir_permissao(estado, "tesouraria.fluxo");
  auto db = estado.pool.obter();
  // The list has no anulado test, so cancelled rows show here although the sums below skip them. A
  // null ?3 matches every account, and f.chave settles the order of rows that share a data_hora.
  Json movimentos = db.linhas(
      "SELECT f.*, c.descricao AS conta FROM vw_fluxo f JOIN contas c ON c.id = f.conta_id "
      "WHERE f.data BETWEEN ?1 AND ?2 AND (?3 IS NULL OR f.conta_id = ?3) ORDER BY f.data_hora, f.chave",
      {in.de, in.ate, in.conta_id});

  // Flows count here strictly before de, and the period's sums start on de itself, so a flow dated
  // on that day is counted once.
  auto inicial = db.consultar(
      "SELECT (SELECT COALESCE(soma_saturada(saldo_inicial), 0) FROM contas WHERE ?2 IS NULL OR id = ?2), "
      "(SELECT COALESCE(soma_saturada(CASE WHEN tipo = 'ENTRADA' THEN valor ELSE -valor END), 0) FROM vw_fluxo "
      "WHERE anulado = 0 AND data < ?1 AND (?2 IS NULL OR conta_id = ?2))",
      {in.de, in.conta_id});
  inicial.passo();
  const int64_t saldo_inicial = soma_saturada(inicial.inteiro(0), inicial.inteiro(1));

  auto periodo = db.consultar(
      "SELECT COALESCE(soma_saturada(CASE WHEN tipo = 'ENTRADA' THEN valor END), 0), "
      "COALESCE(soma_saturada(CASE WHEN tipo = 'SAIDA' THEN valor END), 0) FROM vw_fluxo "
      "WHERE anulado = 0 AND data BETWEEN ?1 AND ?2 AND (?3 IS NULL OR conta_id = ?3)",
      {in.de, in.ate, in.conta_id});
  periodo.passo();
  const int64_t entradas = periodo.inteiro(0), saidas = periodo.inteiro(1);

  // What is still open, for the whole business whatever the account asked.
  auto aberto = db.consultar(
      "SELECT COALESCE(soma_saturada(CASE WHEN t.grupo = 'VENDAS' THEN d.valor_pendente END), 0), "
      "COALESCE(soma_saturada(CASE WHEN t.grupo = 'COMPRAS' THEN d.valor_pendente END), 0) "
      "FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
      "WHERE d.estado = 'N' AND d.valor_pendente > 0");
  aberto.passo();
  const int64_t a_receber = aberto.inteiro(0), a_pagar = aberto.inteiro(1);
  // With 1000 carried in, 500 in and 200 out, saldo_final is 1300; 400 to receive and 100 to pay
  // then give a previsao of 1600.
  const int64_t saldo_final = subtracao_saturada(soma_saturada(saldo_inicial, entradas), saidas);
  return {{"movimentos", std::move(movimentos)},
          {"saldo_inicial", saldo_inicial},
          {"entradas", entradas},
          {"saidas", saidas},
          {"saldo_final", saldo_final},
          {"a_receber", a_receber},
          {"a_pagar", a_pagar},
          {"previsao", subtracao_saturada(soma_saturada(saldo_final, a_receber), a_pagar)}};
}

}  // namespace mercalo::servicos

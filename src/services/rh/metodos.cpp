/*
 * Registers the staff and payroll handlers in the RPC table, pairing each public method name with
 * a function of servicos. The wrapper has to suit the handler's parameters: sem_parametros for the
 * application state alone, com_registo for a typed input record, com_parametros for raw JSON. No
 * permission is named here, so a handler added to the table has to check its own, as those for
 * employees, fees and the map do.
 */
#include "rpc/tabela.h"
#include "services/rh/rh.h"

namespace mercalo::rpc {

void metodos_rh(Tabela& t) {
  // The text is the name callers use, so changing it breaks them although the code still compiles;
  // the function can be renamed freely.
  t.adicionar("rh.simular", com_registo(&servicos::rh_simular));
  t.adicionar("rh.processar", com_registo(&servicos::rh_processar));
  t.adicionar("rh.tabelas", sem_parametros(&servicos::rh_tabelas));
  t.adicionar("rh.configGuardar", com_registo(&servicos::rh_config_guardar));
  t.adicionar("rh.tabelaGuardar", com_registo(&servicos::rh_tabela_guardar));
  t.adicionar("rh.funcionarios", com_registo(&servicos::rh_funcionarios));
  t.adicionar("rh.funcionario", com_registo(&servicos::rh_funcionario));
  // The save works on the raw object because it tells a key left out, which leaves the column
  // alone, from a key sent as null.
  t.adicionar("rh.funcionarioGuardar", com_parametros(&servicos::rh_funcionario_guardar));
  t.adicionar("rh.agregados", sem_parametros(&servicos::rh_agregados));
  t.adicionar("rh.vendedores", sem_parametros(&servicos::rh_vendedores));
  t.adicionar("rh.alteracoes", com_registo(&servicos::rh_alteracoes));
  t.adicionar("rh.alteracaoGuardar", com_registo(&servicos::rh_alteracao_guardar));
  t.adicionar("rh.alteracaoEliminar", com_registo(&servicos::rh_alteracao_eliminar));
  t.adicionar("rh.adiantamento", com_registo(&servicos::rh_adiantamento));
  t.adicionar("rh.processamentos", sem_parametros(&servicos::rh_processamentos));
  t.adicionar("rh.recibos", com_registo(&servicos::rh_recibos));
  t.adicionar("rh.anular", com_registo(&servicos::rh_anular));
  t.adicionar("rh.pagar", com_registo(&servicos::rh_pagar));
  t.adicionar("rh.mapa", com_registo(&servicos::rh_mapa));
  t.adicionar("rh.ferias", com_registo(&servicos::rh_ferias));
  t.adicionar("rh.feriasGuardar", com_registo(&servicos::rh_ferias_guardar));
  t.adicionar("rh.prestacoes", com_registo(&servicos::rh_prestacoes));
  t.adicionar("rh.prestacaoGuardar", com_registo(&servicos::rh_prestacao_guardar));
  t.adicionar("rh.prestacaoEliminar", com_registo(&servicos::rh_prestacao_eliminar));
  t.adicionar("rh.honorarios", com_registo(&servicos::rh_honorarios));
  t.adicionar("rh.honorarioProcessar", com_registo(&servicos::rh_honorario_processar));
  t.adicionar("rh.honorarioPagar", com_registo(&servicos::rh_honorario_pagar));
  t.adicionar("rh.honorarioAnular", com_registo(&servicos::rh_honorario_anular));
}

}  // namespace mercalo::rpc

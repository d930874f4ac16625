#include "rpc/tabela.h"
#include "services/rh/rh.h"

namespace mercalo::rpc {

void metodos_rh(Tabela& t) {
  t.adicionar("rh.simular", com_registo(&servicos::rh_simular));
  t.adicionar("rh.processar", com_registo(&servicos::rh_processar));
  t.adicionar("rh.tabelas", sem_parametros(&servicos::rh_tabelas));
  t.adicionar("rh.configGuardar", com_registo(&servicos::rh_config_guardar));
  t.adicionar("rh.tabelaGuardar", com_registo(&servicos::rh_tabela_guardar));
  t.adicionar("rh.funcionarios", com_registo(&servicos::rh_funcionarios));
  t.adicionar("rh.funcionario", com_registo(&servicos::rh_funcionario));
  t.adicionar("rh.funcionarioGuardar", com_parametros(&servicos::rh_funcionario_guardar));
  t.adicionar("rh.agregados", sem_parametros(&servicos::rh_agregados));
  t.adicionar("rh.vendedores", sem_parametros(&servicos::rh_vendedores));
  t.adicionar("rh.alteracoes", com_registo(&servicos::rh_alteracoes));
  t.adicionar("rh.alteracaoGuardar", com_registo(&servicos::rh_alteracao_guardar));
  t.adicionar("rh.alteracaoEliminar", com_registo(&servicos::rh_alteracao_eliminar));
  t.adicionar("rh.adiantamento", com_registo(&servicos::rh_adiantamento));
}

}  // namespace mercalo::rpc

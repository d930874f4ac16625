/*
 * Registers the report functions and the dashboard in the rpc table under their public names,
 * using com_registo for those that take an input record and sem_parametros for those that take
 * only the application state.
 */
#include "rpc/tabela.h"
#include "services/relatorios/relatorios.h"

namespace mercalo::rpc {

void metodos_relatorios(Tabela& t) {
  t.adicionar("relatorios.vendas", com_registo(&servicos::relatorios_vendas));
  t.adicionar("relatorios.sintese", com_registo(&servicos::relatorios_sintese));
  t.adicionar("relatorios.top", com_registo(&servicos::relatorios_top));
  t.adicionar("relatorios.stock", com_registo(&servicos::relatorios_stock));
  t.adicionar("relatorios.rastreio", com_registo(&servicos::relatorios_rastreio));
  t.adicionar("relatorios.fornecedores", com_registo(&servicos::relatorios_fornecedores));
  t.adicionar("relatorios.irtC", sem_parametros(&servicos::relatorios_irt_c));
  t.adicionar("relatorios.irtCGuardar", com_registo(&servicos::relatorios_irt_c_guardar));
  t.adicionar("dashboard", sem_parametros(&servicos::dashboard));
}

}  // namespace mercalo::rpc

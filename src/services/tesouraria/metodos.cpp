/*
 * Binds the tesouraria.* method names to their service functions in the RPC table.
 */
#include "rpc/tabela.h"
#include "services/tesouraria/tesouraria.h"

namespace mercalo::rpc {

void metodos_tesouraria(Tabela& t) {
  // com_registo goes with handlers that take an input record, sem_parametros with those that take
  // only the state. No permission is named here: handlers such as tesouraria_fluxo check their
  // own, so a new one has to do the same.
  t.adicionar("tesouraria.contaGuardar", com_registo(&servicos::tesouraria_conta_guardar));
  t.adicionar("tesouraria.centros", sem_parametros(&servicos::tesouraria_centros));
  t.adicionar("tesouraria.centroGuardar", com_registo(&servicos::tesouraria_centro_guardar));
  t.adicionar("tesouraria.movimento", com_registo(&servicos::tesouraria_movimento));
  t.adicionar("tesouraria.transferencia", com_registo(&servicos::tesouraria_transferencia));
  t.adicionar("tesouraria.anular", com_registo(&servicos::tesouraria_anular));
  t.adicionar("tesouraria.contas", sem_parametros(&servicos::tesouraria_contas));
  t.adicionar("tesouraria.fluxo", com_registo(&servicos::tesouraria_fluxo));
  t.adicionar("tesouraria.resumoMensal", com_registo(&servicos::tesouraria_resumo_mensal));
  t.adicionar("tesouraria.porCentro", com_registo(&servicos::tesouraria_por_centro));
}

}  // namespace mercalo::rpc

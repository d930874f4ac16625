/*
 * Ties the method names of the accounts area to their handlers, each wrapped by com_registo. The
 * strings are what a request is matched by, so a handler can be renamed in C++ without changing
 * its entry's name here.
 */
#include "rpc/tabela.h"
#include "services/contas/contas.h"

namespace mercalo::rpc {

void metodos_contas(Tabela& t) {
  t.adicionar("contas.pendentes", com_registo(&servicos::contas_pendentes));
  t.adicionar("contas.vencidos", com_registo(&servicos::contas_vencidos));
  t.adicionar("contas.extrato", com_registo(&servicos::contas_extrato));
  t.adicionar("contas.creditos", com_registo(&servicos::contas_creditos));
  t.adicionar("contas.regularizar", com_registo(&servicos::contas_regularizar));
  t.adicionar("contas.regularizacoes", com_registo(&servicos::contas_regularizacoes));
  t.adicionar("contas.regularizacaoAnular", com_registo(&servicos::contas_regularizacao_anular));
  t.adicionar("contas.devolver", com_registo(&servicos::contas_devolver));
}

}  // namespace mercalo::rpc

/*
 * Registers the four commission services under their RPC names; the rates listing takes no
 * parameters, while the others each read a record.
 */
#include "rpc/tabela.h"
#include "services/comissoes/comissoes.h"

namespace mercalo::rpc {

void metodos_comissoes(Tabela& t) {
  t.adicionar("comissoes.relatorio", com_registo(&servicos::comissoes_relatorio));
  t.adicionar("comissoes.taxas", sem_parametros(&servicos::comissoes_taxas));
  t.adicionar("comissoes.taxaGuardar", com_registo(&servicos::comissoes_taxa_guardar));
  t.adicionar("comissoes.lancar", com_registo(&servicos::comissoes_lancar));
}

}  // namespace mercalo::rpc

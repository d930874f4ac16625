/*
 * Opens a cash session for the caller's workstation, recording who opened it, and answers with the
 * same summary the state methods give.
 */
#include "services/caixa/abertura.h"

#include "core/erro.h"
#include "core/relogio.h"
#include "rpc/tabela.h"
#include "services/caixa/estado.h"
#include "services/caixa/sessao.h"

namespace mercalo::servicos {

Json caixa_abrir(EstadoApp& estado, const rpc::caixa::AbrirIn& in) {
  Sessao s = sessao_obrigatoria(estado);
  const int64_t posto = posto_atual(estado).id;
  int64_t id = 0;
  {
    auto tx = db::iniciar_transacao(estado.pool);
    if (sessao_aberta_posto(tx, posto)) throw erro_msg("Já existe um caixa aberto neste posto.");
    id = tx.inserir("INSERT INTO caixa_sessoes (posto_id, utilizador_id, aberta_em, valor_inicial) VALUES (?, ?, ?, ?)",
                    {posto, s.id, agora_iso(), in.valor_inicial < 1 ? int64_t(0) : in.valor_inicial});
    tx.commit();
  }
  // The block above has ended the transaction, so the summary reads the committed row through its
  // own connection.
  return resumo_sessao_caixa(estado, id);
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_caixa_abertura(Tabela& t) { t.adicionar("caixa.abrir", com_registo(&servicos::caixa_abrir)); }

}  // namespace mercalo::rpc

// The issue, stage by stage. Before the transaction: the type's permission
// and, the first time, the signing key. Inside it (under the document-write
// lock): the key as stored, the request checks, the lines and totals,
// settlements, withholdings and payments, the series, then numbering,
// signature, storage and effects.
// A refusal anywhere rolls everything back: no number, stock, payment,
// balance or automatic series is left behind.
#include "services/documentos/emitir.h"

#include <optional>

#include "agt/chaves.h"
#include "core/relogio.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "services/documentos/emissao/autorizacao.h"
#include "services/documentos/emissao/cobranca.h"
#include "services/documentos/emissao/efeitos.h"
#include "services/documentos/emissao/escolha_serie.h"
#include "services/documentos/emissao/gravacao.h"
#include "services/documentos/emissao/idempotencia.h"
#include "services/documentos/emissao/linhas.h"
#include "services/documentos/emissao/liquidacoes.h"
#include "services/documentos/emissao/tempos.h"
#include "services/documentos/emissao/totais.h"
#include "services/documentos/emissao/verificacoes.h"
#include "services/documentos/anular.h"
#include "services/documentos/listar.h"
#include "services/documentos/obter.h"
#include "services/documentos/por_chave.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

void preparar_emissao(EstadoApp& estado, emissao::Emissao& e) {
  using emissao::TemposEmissao;
  e.utilizador_id = exigir_permissao(estado, emissao::permissao_de_emissao(e.pedido.tipo))->id;
  emissao::marcar_tempo_emissao(&TemposEmissao::verificacoes_ns);

  // A missing key is generated here, before any lock; a key already read is
  // taken inside the transaction, on the issuing connection.
  if (!agt::chave_assinatura_em_memoria(estado.pool)) agt::carregar_chave_assinatura(estado);
  emissao::marcar_tempo_emissao(&TemposEmissao::assinatura_ns);
}

int64_t emitir_na_transacao(EstadoApp& estado, db::Executor& tx, emissao::Emissao& e) {
  using emissao::TemposEmissao;
  const auto& in = e.pedido;
  e.posto = posto_atual(estado);
  if (auto* ctx = contexto_atual()) e.api_chave_id = ctx->api_chave_id;

  e.tipo = emissao::ler_tipo_documento(tx, in.tipo);
  // Read with the rest of the issue, on the writing connection.
  e.chave = agt::chave_assinatura_na_transacao(tx, estado.pool);
  e.versao_chave = agt::versao_chave(tx);
  e.data_hora = agora_iso();
  e.hoje = hoje_iso();
  e.armazem_id = in.armazem_id.value_or(e.posto.armazem_id);
  emissao::verificar_pedido(tx, estado, e);
  emissao::marcar_tempo_emissao(&TemposEmissao::verificacoes_ns);

  auto alteracoes = emissao::precificar_linhas(tx, e);
  emissao::autorizar_alteracoes(estado, e, alteracoes);
  emissao::ler_liquidacoes(tx, e);
  emissao::calcular_totais(e);
  emissao::verificar_limites_nota_credito(e);
  emissao::calcular_retencoes(tx, e);
  emissao::verificar_minimo_cupao(tx, e);
  emissao::cobrar(tx, estado, e);
  emissao::marcar_tempo_emissao(&TemposEmissao::totais_ns);

  emissao::escolher_serie(tx, e);
  emissao::numerar_e_gravar(tx, e);
  emissao::aplicar_efeitos(tx, e);
  emissao::marcar_tempo_emissao(&TemposEmissao::sql_ns);
  return e.documento_id;
}

RespostaJson documentos_emitir(EstadoApp& estado, const rpc::documentos::EmitirIn& in,
                               const std::optional<emissao::ChaveIdempotencia>& chave) {
  using emissao::TemposEmissao;
  emissao::Emissao e(in);
  preparar_emissao(estado, e);
  std::optional<TravaDocumentos> trava(std::in_place, estado);
  auto tx = db::iniciar_transacao(estado.pool);
  // The answer is read in the transaction that wrote the document, whose
  // pages the connection holds, before its commit: it adds no read
  // transaction of its own, and says no more than what the commit makes
  // lasting (a failed commit throws it away with the document).
  std::string r;
  // Under the writers' lock, so a repeated key waits for the first issue and
  // then finds its document (or, for a different request, its refusal).
  if (auto anterior = chave ? emissao::documento_da_chave(tx, *chave) : std::nullopt) {
    r = documento_em_texto(estado, tx, *anterior);
  } else {
    emissao::marcar_tempo_emissao(&TemposEmissao::sql_ns);
    emitir_na_transacao(estado, tx, e);
    // The key commits with its document: without its row nothing is issued.
    if (chave) emissao::guardar_chave(tx, *chave, e.documento_id);
    const DocumentoAcabadoDeEmitir novo{.com_liquidacoes = !e.liquidacoes.empty() || (e.origem && e.tipo.credito),
                                        .com_retencoes = !e.retencoes.empty(),
                                        .com_custos = !e.custos.empty(),
                                        .com_pontos = e.entidade_identificada() && e.tipo.grupo == "VENDAS"};
    r = documento_em_texto(estado, tx, e.documento_id, &novo);
    emissao::marcar_tempo_emissao(&TemposEmissao::resultado_ns);
  }
  tx.commit();
  emissao::marcar_tempo_emissao(&TemposEmissao::commit_ns);
  trava.reset();
  return RespostaJson::de_texto(std::move(r));
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_documentos(Tabela& t) {
  t.adicionar("documentos.emitir", [](EstadoApp& estado, const Json& params) {
    emissao::iniciar_tempo_emissao();
    auto in = decodificar<documentos::EmitirIn>(params);
    const auto chave = emissao::chave_da_emissao(in, params);
    emissao::marcar_tempo_emissao(&emissao::TemposEmissao::descodificar_ns);
    return servicos::documentos_emitir(estado, in, chave);
  });
  t.adicionar("documentos.obter", com_registo(&servicos::documentos_obter));
  t.adicionar("documentos.porChave", com_registo(&servicos::documentos_por_chave));
  t.adicionar("documentos.anular", com_registo(&servicos::documentos_anular));
  t.adicionar("documentos.listar", com_registo(&servicos::documentos_listar));
  t.adicionar("documentos.creditavel", com_registo(&servicos::documentos_creditavel));
  t.adicionar("documentos.auxiliares", sem_parametros(&servicos::documentos_auxiliares));
}

}  // namespace mercalo::rpc

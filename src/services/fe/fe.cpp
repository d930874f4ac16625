/*
 * Answers the program's calls about electronic invoicing: its settings, the submission queue and
 * the series held by the service. Each handler checks the caller's permission first, and
 * metodos_fe ties it to its method name. fe_guardar writes the settings the others load with
 * ler_config_fe; fe_reenviar and fe_corrigir only put rows back in the queue, and
 * processar_envios, run by fe_processar, does the sending. The two series handlers call the
 * service themselves and write to the database, if at all, only after its answer.
 */
#include "services/fe/fe.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "agt/servico_fe.h"
#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "segredos/segredos.h"
#include "services/fe/envios.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kPermissaoFe = "sistema.fe";

// Blank counts as absent, which in fe_guardar means that the stored value is kept.
bool presente_fe(const std::optional<std::string>& v) { return v && !aparar_unicode(*v).empty(); }

agt::RespostaAgt chamar_agt_no_pool(EstadoApp& estado, const agt::ConfigFe& config, const char* operacao,
                                    const Json& corpo) {
  try {
    return estado.bloqueante.correr_fora(ServicoExterno::FacturacaoElectronica, [&] { return agt::chamar_agt(config, operacao, corpo); });
  } catch (const Erro&) {
    throw;
  } catch (const std::exception& e) {
    throw erro_msg(e.what());
  }
}

// ": " and the error texts joined by "; ", or nothing.
std::string detalhe_erros_fe(const Json& resposta) {
  std::string r;
  for (const auto& t : agt::textos_erros_agt(resposta)) r += (r.empty() ? ": " : "; ") + t;
  return r;
}

// Follows the keys from object to object and gives nullptr at the first missing key or non-object.
// The pointer leads into v, which must outlive it.
const Json* membro_no_caminho(const Json& v, std::initializer_list<const char*> caminho) {
  const Json* p = &v;
  for (const char* chave : caminho) {
    if (!p->is_object()) return nullptr;
    auto it = p->find(chave);
    if (it == p->end()) return nullptr;
    p = &*it;
  }
  return p;
}

}  // namespace

Json fe_estado(EstadoApp& estado) {
  exigir_permissao(estado, kPermissaoFe);
  agt::ConfigFe c = agt::ler_config_fe(estado.pool);
  // The password and the two keys are reported only as present or not; their content stays out of
  // the answer.
  return {{"ativo", c.ativo},
          {"ambiente", c.ambiente},
          {"desde", c.desde},
          {"utilizador", c.utilizador},
          {"senha", !c.senha.empty()},
          {"numero_validacao", c.numero_validacao},
          {"produto", c.produto},
          {"versao", agt::kVersaoProduto},
          {"estabelecimento", c.estabelecimento},
          {"chave_software", c.chave_software.has_value()},
          {"chave_contribuinte", c.chave_contribuinte.has_value()},
          {"nif", c.nif},
          {"endereco", agt::endereco_padrao_fe(c.ambiente)},
          {"contagem", db::linhas_json(estado.pool, "SELECT estado, COUNT(*) AS n FROM fe_envios GROUP BY estado")},
          {"series_agt", db::linhas_json(estado.pool,
                                         "SELECT tipo_codigo, serie, ativa, padrao FROM series WHERE fe_agt = 1 "
                                         "ORDER BY tipo_codigo, serie")}};
}

// Checks the form and gathers the pairs first, then writes them in one transaction, so a refused
// form changes no setting.
Json fe_guardar(EstadoApp& estado, const rpc::fe::GuardarIn& in) {
  exigir_permissao(estado, kPermissaoFe);
  if (in.ambiente != "PROD" && in.ambiente != "HML") throw erro_msg("Ambiente inválido (homologação ou produção).");
  // The result is not used, so a bad key can be refused only by an exception, before anything is
  // written.
  if (presente_fe(in.chave_software)) agt::verificar_chave_rsa(*in.chave_software);
  if (presente_fe(in.chave_contribuinte)) agt::verificar_chave_rsa(*in.chave_contribuinte);

  std::vector<std::pair<std::string, std::string>> pares;
  pares.emplace_back("fe.ambiente", in.ambiente);
  std::string estabelecimento(aparar_unicode(in.estabelecimento));
  pares.emplace_back("fe.estabelecimento", estabelecimento.empty() ? "SEDE" : estabelecimento);
  const std::string utilizador(aparar_unicode(in.utilizador));
  pares.emplace_back("fe.utilizador", utilizador);
  const std::string numero_validacao(aparar_unicode(in.numero_validacao));
  pares.emplace_back("fe.numero_validacao", numero_validacao);
  if (presente_fe(in.produto)) pares.emplace_back("fe.produto", std::string(aparar_unicode(*in.produto)));
  // The password is not trimmed, so spaces in it count; an empty one is left out of the pairs and
  // so cannot erase the stored one.
  const bool senha_nova = in.senha && !in.senha->empty();
  if (senha_nova) pares.emplace_back("fe.senha", *in.senha);
  if (presente_fe(in.chave_software))
    pares.emplace_back("fe.chave_software", std::string(aparar_unicode(*in.chave_software)));
  if (presente_fe(in.chave_contribuinte))
    pares.emplace_back("fe.chave_contribuinte", std::string(aparar_unicode(*in.chave_contribuinte)));

  // What is stored fills the gaps of the form: to turn invoicing on, the password and both keys
  // may be sent now or already saved, but the user and the validation number must come in the form
  // itself. While invoicing is off, an incomplete form may be saved.
  const agt::ConfigFe guardada = agt::ler_config_fe(estado.pool);
  if (in.ativo) {
    if (utilizador.empty() || !(senha_nova || !guardada.senha.empty()))
      throw erro_msg("Indique o utilizador e a senha dados pela AGT ao produtor do software.");
    if (numero_validacao.empty())
      throw erro_msg("Indique o número de validação (certificação) do software para a Facturação Electrónica.");
    if (!(presente_fe(in.chave_software) || guardada.chave_software) ||
        !(presente_fe(in.chave_contribuinte) || guardada.chave_contribuinte))
      throw erro_msg("Carregue a chave do produtor do software e a chave do contribuinte emitida pela AGT.");
    // Set on the first activation and kept by later ones. After a pause, processar_envios
    // therefore also queues the documents issued during it, as their date is not before this one.
    if (guardada.desde.empty()) pares.emplace_back("fe.desde", hoje_iso());
  }
  pares.emplace_back("fe.ativo", in.ativo ? "1" : "0");

  const auto& secretas = segredos::chaves_secretas();
  auto tx = db::iniciar_transacao(estado.pool);
  for (const auto& [chave, valor] : pares) {
    // Keys listed as secret go through gravar_segredo_tx instead of the plain config upsert, so a
    // new secret setting must also enter that list.
    if (std::find(secretas.begin(), secretas.end(), chave) != secretas.end())
      segredos::gravar_segredo_tx(tx, chave, valor);
    else
      tx.executar(
          "INSERT INTO config (chave, valor) VALUES (?, ?) ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor",
          {chave, valor});
  }
  const auto linha = auditoria::linha_do_chamador(
      estado, "FE_CONFIG",
      std::string("Facturação electrónica ") + (in.ativo ? "ligada" : "desligada") + " (" + in.ambiente + ")");
  auditoria::gravar_auditoria_tx(tx, linha);
  tx.commit();
  return nullptr;
}

Json fe_envios(EstadoApp& estado, const rpc::fe::EnviosIn& in) {
  exigir_permissao(estado, "relatorios.ver");
  // Without a filter the first parameter is 0 and the condition holds for every row; with one,
  // only the comparison with f.estado decides.
  const bool filtrar = in.estado && !in.estado->empty();
  return estado.pool.obter().linhas(
      "SELECT f.*, d.numero_doc, d.data_emissao, d.entidade_nome, d.total, d.estado AS estado_doc "
      "FROM fe_envios f JOIN documentos d ON d.id = f.documento_id "
      "WHERE ? = 0 OR f.estado = ? ORDER BY f.documento_id DESC LIMIT 500",
      {filtrar, filtrar ? db::Parametro(*in.estado) : db::Parametro(nullptr)});
}

Json fe_processar(EstadoApp& estado) {
  exigir_permissao(estado, kPermissaoFe);
  // Waits if the background task is in a pass, as both go through the same lock.
  return processar_envios(estado);
}

Json fe_reenviar(EstadoApp& estado, const rpc::fe::IdIn& in) {
  exigir_permissao(estado, kPermissaoFe);
  auto tx = db::iniciar_transacao(estado.pool);
  // Clearing request_id stops the polling of the old submission. No row changed means that the
  // document is not in the queue or is in another state, such as VALIDO or INVALIDO; both cases
  // are refused.
  if (tx.executar("UPDATE fe_envios SET estado = 'PENDENTE', request_id = NULL WHERE documento_id = ? "
                  "AND estado IN ('PENDENTE', 'ENVIADO')",
                  {in.documento_id}) == 0)
    throw erro_msg(
        "Só se reenviam documentos pendentes. Um documento rejeitado corrige-se com um documento novo («Corrigir»).");
  auditar_estado_fe(tx, in.documento_id);
  tx.commit();
  return nullptr;
}

Json fe_corrigir(EstadoApp& estado, const rpc::fe::CorrigirIn& in) {
  exigir_permissao(estado, kPermissaoFe);
  auto c = estado.pool.obter();
  auto rejeitado = c.linha(
      "SELECT d.numero_doc, f.estado FROM fe_envios f JOIN documentos d ON d.id = f.documento_id "
      "WHERE f.documento_id = ?",
      {in.rejeitado_id});
  if (!rejeitado) throw Erro::nao_encontrado();
  if (texto_do_membro(*rejeitado, "estado") != "INVALIDO") throw erro_msg("Só os documentos rejeitados pela AGT se corrigem.");
  const std::string numero(aparar_unicode(in.numero_novo));
  auto novo = c.inteiro("SELECT id FROM documentos WHERE numero_doc = ?", {numero});
  if (!novo) throw erro_msg("O documento " + numero + " não existe.");
  if (*novo == in.rejeitado_id) throw erro_msg("A correcção tem de ser um documento novo, com outro número.");
  auto tx = db::iniciar_transacao(estado.pool);
  // Read before the upsert, which may overwrite it. Only an earlier INVALIDO is followed by an
  // audit row: a new row has no earlier state, and the upsert leaves the other states as they
  // were.
  const auto antes = tx.texto("SELECT estado FROM fe_envios WHERE documento_id = ?", {*novo});
  // A document already in the queue gains corrige: PENDENTE and INVALIDO end as PENDENTE, while
  // ENVIADO and VALIDO stay, so this does not send them again. The rejected number reaches
  // documento_fe in the pass that builds the document, which marks it as a correction.
  tx.executar(
      "INSERT INTO fe_envios (documento_id, corrige, ambiente) "
      "VALUES (?, ?, (SELECT valor FROM config WHERE chave = 'fe.ambiente')) "
      "ON CONFLICT(documento_id) DO UPDATE SET corrige = excluded.corrige, "
      "estado = CASE WHEN estado IN ('PENDENTE', 'INVALIDO') THEN 'PENDENTE' ELSE estado END",
      {*novo, texto_do_membro(*rejeitado, "numero_doc")});
  // A rejected correction sent again: its way back to the queue is recorded.
  if (antes == "INVALIDO") auditar_estado_fe(tx, *novo);
  tx.commit();
  return nullptr;
}

Json fe_listar_series(EstadoApp& estado) {
  exigir_permissao(estado, kPermissaoFe);
  const agt::ConfigFe config = agt::ler_config_fe(estado.pool);
  const agt::ChavesFe chaves = agt::carregar_chaves_fe(config);
  Json corpo = {{"schemaVersion", "2.0"},
                {"taxRegistrationNumber", config.nif},
                {"submissionTimeStamp", agora_utc_iso()},
                {"softwareInfo", agt::info_software_fe(config, chaves.software)},
                {"establishmentNumber", config.estabelecimento},
                {"jwsSignature", agt::assinar_jws(chaves.contribuinte, R"({"taxRegistrationNumber":)" +
                                                                            agt::texto_json(config.nif) + "}")}};
  const agt::RespostaAgt r = chamar_agt_no_pool(estado, config, "listarSeries", corpo);
  if (r.estado != 200) throw erro_msg("A AGT respondeu HTTP " + std::to_string(r.estado) + detalhe_erros_fe(r.resposta));
  // The list may sit in one of three places, the last spelt as written here; the first one found
  // wins, and none gives an empty list.
  for (auto caminho : {std::initializer_list<const char*>{"seriesListResult", "seriesInfo"}, {"seriesInfo"},
                       {"seriresInfo"}})
    if (const Json* v = membro_no_caminho(r.resposta, caminho)) return *v;
  return Json::array();
}

Json fe_solicitar_serie(EstadoApp& estado, const rpc::fe::SerieIn& in) {
  exigir_permissao(estado, kPermissaoFe);
  // The same six types as lista_tipos_fe in envios.cpp; the two lists must change together, or a
  // type could get a series without being queued.
  static const std::vector<std::string> kTiposFe = {"FT", "FR", "NC", "ND", "AF", "RC"};
  if (std::find(kTiposFe.begin(), kTiposFe.end(), in.tipo) == kTiposFe.end())
    throw erro_msg("Esse tipo de documento não é comunicado à AGT.");
  const agt::ConfigFe config = agt::ler_config_fe(estado.pool);
  const agt::ChavesFe chaves = agt::carregar_chaves_fe(config);
  const std::string assinado = R"({"taxRegistrationNumber":)" + agt::texto_json(config.nif) +
                               R"(,"establishmentNumber":)" + agt::texto_json(config.estabelecimento) +
                               R"(,"seriesYear":)" + std::to_string(in.ano) + R"(,"documentType":)" +
                               agt::texto_json(in.tipo) + "}";
  Json corpo = {{"schemaVersion", "2.0"},
                {"submissionUUID", agt::uuid_v4()},
                {"taxRegistrationNumber", config.nif},
                {"submissionTimeStamp", agora_utc_iso()},
                {"softwareInfo", agt::info_software_fe(config, chaves.software)},
                {"seriesYear", in.ano},
                {"documentType", in.tipo},
                {"establishmentNumber", config.estabelecimento},
                {"seriesContingencyIndicator", in.contingencia ? "C" : "N"},
                {"jwsSignature", agt::assinar_jws(chaves.contribuinte, assinado)}};
  // Called before the transaction opens, so none is held open during the network wait, and a
  // refusal leaves the local series as they were.
  const agt::RespostaAgt r = chamar_agt_no_pool(estado, config, "solicitarSerie", corpo);
  const Json* codigo = membro_no_caminho(r.resposta, {"seriesFEResult", "seriesCode"});
  if (r.estado != 200 || !codigo || !codigo->is_string())
    throw erro_msg("A AGT não criou a série (HTTP " + std::to_string(r.estado) + ")" + detalhe_erros_fe(r.resposta));
  const std::string serie = codigo->get<std::string>();
  const std::string ano = std::to_string(in.ano);
  auto tx = db::iniciar_transacao(estado.pool);
  // Clears the old default of this type first, so the new series ends as the only one; the shared
  // transaction keeps the type from being seen without a default in between.
  tx.executar("UPDATE series SET padrao = 0 WHERE tipo_codigo = ?", {in.tipo});
  // If the series is already stored, it becomes default, gets fe_agt and is active again, but
  // keeps its description and dates. A new one runs from the first to the last day of the
  // requested year.
  tx.executar(
      "INSERT INTO series (tipo_codigo, serie, descricao, data_inicio, data_fim, padrao, fe_agt) "
      "VALUES (?, ?, ?, ?, ?, 1, 1) "
      "ON CONFLICT(tipo_codigo, serie) DO UPDATE SET padrao = 1, fe_agt = 1, ativa = 1",
      {in.tipo, serie, "Série AGT " + ano + (in.contingencia ? " (contingência)" : ""), ano + "-01-01",
       ano + "-12-31"});
  tx.commit();
  return {{"serie", serie}, {"resultado", membro_ou_nulo(r.resposta, "seriesFEResult")}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

// The wrapper follows the handler's parameters: sem_parametros for those that take the state
// alone, com_registo for those with an input record, registo_opcional for fe.envios, whose filter
// may be absent.
void metodos_fe(Tabela& t) {
  t.adicionar("fe.estado", sem_parametros(&servicos::fe_estado));
  t.adicionar("fe.guardar", com_registo(&servicos::fe_guardar));
  t.adicionar("fe.envios", registo_opcional(&servicos::fe_envios));
  t.adicionar("fe.processar", sem_parametros(&servicos::fe_processar));
  t.adicionar("fe.reenviar", com_registo(&servicos::fe_reenviar));
  t.adicionar("fe.corrigir", com_registo(&servicos::fe_corrigir));
  t.adicionar("fe.listarSeries", sem_parametros(&servicos::fe_listar_series));
  t.adicionar("fe.solicitarSerie", com_registo(&servicos::fe_solicitar_serie));
}

}  // namespace mercalo::rpc

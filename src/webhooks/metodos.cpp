/*
 * Serves the calls that manage webhooks: listing, saving, deleting, renewing a secret, testing and
 * sending a delivery again. Each handler checks the permission before it touches the database, and
 * the table at the end binds the handlers to their call names. Secrets are stored enciphered and
 * handed back in clear to the caller. Sending again only resets rows for the background pass to
 * pick up, whereas a test makes its attempt within the call and must keep that pass away from its
 * row.
 */
#include "webhooks/metodos.h"

#include <algorithm>
#include <array>

#include "core/cripto.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "segredos/segredos.h"
#include "state/permissoes.h"
#include "webhooks/entrega.h"

namespace mercalo::webhooks {

namespace {

constexpr std::string_view kPermissaoWebhooks = "sistema.api";

struct EventoWebhook {
  const char* id;
  const char* descricao;
};
// Both the choice offered by api_webhooks and the list api_webhook_guardar checks against. The ids
// must equal the tipo of the recorded events, since distribution compares the texts exactly, and
// dados_evento_webhook needs a branch for each.
constexpr std::array<EventoWebhook, 4> kEventosWebhook = {{
    {"documento.emitido", "Documento emitido (vendas, compras, recibos, stock)"},
    {"documento.anulado", "Documento anulado"},
    {"stock.alterado", "Existências de um artigo alteradas"},
    {"artigo.alterado", "Artigo criado ou alterado (preços, descrição, activo)"},
}};

bool url_de_webhook_valida(std::string_view url) {
  std::string_view resto;
  if (url.starts_with("https://"))
    resto = url.substr(8);
  else if (url.starts_with("http://"))
    resto = url.substr(7);
  else
    return false;
  if (url.size() > 500) return false;
  for (size_t i = 0; i < url.size();) {
    size_t n = 1;
    // The decoder sets n to the length of the character read, so the loop steps by characters and
    // also finds white space outside ASCII.
    if (espaco_unicode(ler_caracter_utf8(url, i, n))) return false;
    i += n;
  }
  return !resto.empty() && resto.front() != '/';
}

void auditar_webhook(db::Executor& c, int64_t utilizador_id, const std::string& detalhe) {
  c.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'API_WEBHOOK', ?)",
             {utilizador_id, detalhe});
}

}  // namespace

std::string gerar_segredo_webhook() {
  std::string s(kPrefixoSegredoWebhook);
  texto_aleatorio(40, s);
  return s;
}

Json api_webhooks(EstadoApp& estado) {
  exigir_permissao(estado, kPermissaoWebhooks);
  auto c = estado.pool.obter();
  Json webhooks = c.linhas(
      "SELECT w.id, w.nome, w.url, w.eventos, w.segredo, w.ativo, w.criado_em, w.ultimo_envio, w.ultimo_estado, "
      "w.falhas_seguidas, "
      "(SELECT COUNT(*) FROM api_entregas e WHERE e.webhook_id = w.id AND e.estado = 'PENDENTE') AS pendentes, "
      "(SELECT COUNT(*) FROM api_entregas e WHERE e.webhook_id = w.id AND e.estado = 'FALHADA') AS falhadas "
      "FROM api_webhooks w ORDER BY w.id DESC");
  for (auto& w : webhooks) {
    // Text that does not parse becomes an empty list instead of failing the whole listing.
    Json eventos = Json::parse(w["eventos"].is_string() ? w["eventos"].get<std::string>() : "", nullptr, false);
    w["eventos"] = eventos.is_discarded() ? Json::array() : eventos;
    w["ativo"] = w["ativo"].is_number_integer() && w["ativo"].get<int64_t>() == 1;
    std::string guardado = w["segredo"].is_string() ? w["segredo"].get<std::string>() : "";
    // A secret that cannot be deciphered is shown as empty text, so one unreadable row does not
    // hide the other webhooks.
    w["segredo"] = segredos::decifrar_valor(guardado).valor.value_or("");
  }
  // Limited to the 200 newest deliveries over all webhooks, while the counts above cover the whole
  // table.
  Json entregas = c.linhas(
      "SELECT e.id, e.estado, e.tentativas, e.proxima_em, e.codigo_http, e.erro, e.entregue_em, w.nome AS webhook, "
      "v.tipo, v.objecto_id, v.criado_em FROM api_entregas e JOIN api_webhooks w ON w.id = e.webhook_id "
      "JOIN api_eventos v ON v.id = e.evento_id ORDER BY e.id DESC LIMIT 200");
  Json eventos = Json::array();
  for (const auto& e : kEventosWebhook) eventos.push_back({{"id", e.id}, {"descricao", e.descricao}});
  return {{"webhooks", std::move(webhooks)}, {"entregas", std::move(entregas)}, {"eventos", std::move(eventos)}};
}

Json api_webhook_guardar(EstadoApp& estado, const rpc::api::WebhookIn& in) {
  Sessao s = exigir_permissao(estado, kPermissaoWebhooks);
  const std::string nome(aparar_unicode(in.nome));
  // Measured after trimming and in characters, not bytes, so accented letters count once.
  if (nome.empty() || contar_caracteres(nome) > 80)
    throw erro_msg("Dê um nome ao aviso (ex.: «Loja online»), até 80 caracteres.");
  const std::string url(aparar_unicode(in.url));
  if (!url_de_webhook_valida(url)) throw erro_msg("Indique o endereço completo que recebe os avisos (https://…).");
  Json eventos = Json::array();
  // An unknown event refuses the whole request, and a repeated one is kept once in its first
  // place: a, b, a is stored as a, b. The list can therefore end up empty only when none was sent.
  for (const auto& e : in.eventos) {
    bool conhecido = std::any_of(kEventosWebhook.begin(), kEventosWebhook.end(),
                                 [&](const EventoWebhook& c) { return e == c.id; });
    if (!conhecido) throw erro_msg("Evento desconhecido: " + e);
    if (std::find(eventos.begin(), eventos.end(), Json(e)) == eventos.end()) eventos.push_back(e);
  }
  if (eventos.empty()) throw erro_msg("Escolha pelo menos um evento.");
  // Leaving ativo out means active on a change as well, so saving a switched-off webhook without
  // it switches it on again.
  const bool ativo = in.ativo.value_or(true);

  auto c = estado.pool.obter();
  int64_t id;
  // Remains null when an existing webhook is changed, because its secret is left alone; only a
  // creation returns a new one.
  Json segredo = nullptr;
  if (in.id) {
    id = *in.id;
    // No row changed means the id does not exist, so no separate lookup is needed.
    if (c.executar("UPDATE api_webhooks SET nome = ?, url = ?, eventos = ?, ativo = ? WHERE id = ?",
                   {nome, url, json_compacto(eventos), ativo, id}) == 0)
      throw Erro::nao_encontrado();
  } else {
    std::string novo = gerar_segredo_webhook();
    // The enciphered form goes to the table; the clear text is kept just for the answer.
    id = c.inserir("INSERT INTO api_webhooks (nome, url, eventos, segredo, ativo) VALUES (?, ?, ?, ?, ?)",
                   {nome, url, json_compacto(eventos), segredos::cifrar_valor(novo), ativo});
    segredo = novo;
  }
  auditar_webhook(c, s.id, std::string("Aviso automático ") + (in.id ? "alterado" : "criado") + ": " + nome + " → " + url);
  return {{"id", id}, {"segredo", segredo}};
}

Json api_webhook_apagar(EstadoApp& estado, const rpc::api::IdIn& in) {
  Sessao s = exigir_permissao(estado, kPermissaoWebhooks);
  auto c = estado.pool.obter();
  // Read before the deletion, both to detect an unknown id and because the audit entry needs the
  // name afterwards.
  auto nome = c.texto("SELECT nome FROM api_webhooks WHERE id = ?", {in.id});
  if (!nome) throw Erro::nao_encontrado();
  c.executar("DELETE FROM api_webhooks WHERE id = ?", {in.id});
  auditar_webhook(c, s.id, "Aviso automático apagado: " + *nome);
  return nullptr;
}

// The old secret is overwritten with no overlap. Rows a delivery thread has already read still
// carry it, so a few notices may be signed with the old secret after this returns.
Json api_webhook_segredo(EstadoApp& estado, const rpc::api::IdIn& in) {
  Sessao s = exigir_permissao(estado, kPermissaoWebhooks);
  std::string novo = gerar_segredo_webhook();
  auto c = estado.pool.obter();
  if (c.executar("UPDATE api_webhooks SET segredo = ? WHERE id = ?", {segredos::cifrar_valor(novo), in.id}) == 0)
    throw Erro::nao_encontrado();
  c.executar(
      "INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'API_WEBHOOK', 'Segredo de um aviso automático "
      "renovado')",
      {s.id});
  return {{"segredo", novo}};
}

Json api_webhook_testar(EstadoApp& estado, const rpc::api::IdIn& in) {
  exigir_permissao(estado, kPermissaoWebhooks);
  std::optional<LinhaEntrega> linha;
  int64_t evento = 0;
  {
    auto c = estado.pool.obter();
    if (!c.inteiro("SELECT id FROM api_webhooks WHERE id = ?", {in.id})) throw Erro::nao_encontrado();
    // Stored as already distributed, so the pass does not fan the ping out to other webhooks; the
    // one delivery is inserted by hand below. The webhook need not be active to be tested.
    evento = c.inserir("INSERT INTO api_eventos (tipo, objecto_id, distribuido) VALUES ('ping', NULL, 1)");
    // Held back from the delivery pass while this call delivers it: the pass
    // would send the same ping again and write its own outcome over this one.
    const std::string reservada_ate = local_iso_de_ms(agora_ms() + kPrazoWebhook.count() + 60000);
    // The reservation is the 10 s limit of an attempt plus 60 s, so the row falls due only 70 s
    // from now, well after the attempt should have ended.
    int64_t entrega = c.inserir("INSERT INTO api_entregas (webhook_id, evento_id, proxima_em) VALUES (?, ?, ?)",
                                {in.id, evento, reservada_ate});
    // Read back through the shared SELECT so that the test sends just what the background pass
    // would. The block then ends, and the connection is not held during the network wait.
    auto q = c.consultar(std::string(kSelectEntrega) + "WHERE e.id = ?", {entrega});
    if (!q.passo()) throw Erro::nao_encontrado();
    linha = linha_entrega(q);
  }
  ResultadoEntrega r = entregar_webhook(estado, *linha);
  auto c = estado.pool.obter();
  // A test gets a single attempt. A failure has just been recorded as PENDENTE with a retry in one
  // minute, so it is turned into FALHADA here before the pass can take it up.
  c.executar(
      "UPDATE api_entregas SET estado = CASE WHEN estado = 'ENTREGUE' THEN estado ELSE 'FALHADA' END, "
      "proxima_em = NULL WHERE id = ?",
      {linha->id});
  // The event has no pending delivery left, so it is settled at once and can be purged when old
  // enough.
  c.executar("UPDATE api_eventos SET pendente = 0 WHERE id = ?", {evento});
  // The status and error text are taken from the row, as ResultadoEntrega does not carry them.
  auto fim = c.linha("SELECT codigo_http, erro FROM api_entregas WHERE id = ?", {linha->id});
  if (!fim) throw Erro::nao_encontrado();
  return {{"aceite", r.aceite}, {"codigo_http", (*fim)["codigo_http"]}, {"erro", (*fim)["erro"]}};
}

Json api_entrega_reenviar(EstadoApp& estado, const rpc::api::IdIn& in) {
  exigir_permissao(estado, kPermissaoWebhooks);
  auto c = estado.pool.obter();
  auto evento = c.inteiro("SELECT evento_id FROM api_entregas WHERE id = ?", {in.id});
  if (!evento) throw Erro::nao_encontrado();
  // Works from whatever state the delivery is in, even ENTREGUE. The zeroed count gives it the
  // full eight attempts again, and without a proxima_em it is due in the next pass if its webhook
  // is active.
  c.executar("UPDATE api_entregas SET estado = 'PENDENTE', tentativas = 0, proxima_em = NULL WHERE id = ?", {in.id});
  // The event is reopened too, since the purge deletes old events with pendente = 0 and could
  // otherwise remove this one while its delivery waits.
  c.executar("UPDATE api_eventos SET pendente = 1 WHERE id = ?", {*evento});
  return nullptr;
}

}  // namespace mercalo::webhooks

namespace mercalo::rpc {

// The call names are what clients use, so renaming one breaks them. sem_parametros wraps the
// handler that takes only the state, com_registo those that also take an input record.
void metodos_webhooks(Tabela& t) {
  t.adicionar("api.webhooks", sem_parametros(&webhooks::api_webhooks));
  t.adicionar("api.webhookGuardar", com_registo(&webhooks::api_webhook_guardar));
  t.adicionar("api.webhookApagar", com_registo(&webhooks::api_webhook_apagar));
  t.adicionar("api.webhookSegredo", com_registo(&webhooks::api_webhook_segredo));
  t.adicionar("api.webhookTestar", com_registo(&webhooks::api_webhook_testar));
  t.adicionar("api.entregaReenviar", com_registo(&webhooks::api_entrega_reenviar));
}

}  // namespace mercalo::rpc

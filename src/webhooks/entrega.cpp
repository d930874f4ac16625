/*
 * Carries out one delivery attempt from payload to recorded outcome. entregar_webhook builds the
 * envelope from what the database holds at that moment, signs its exact bytes, posts them and
 * judges the answer by its status. Success and failure both update two rows: the delivery, with
 * its state and next time, and the webhook, with its last result and its run of failures. The
 * retry schedule lives here as well, as a table of waits indexed by the attempts already made.
 */
#include "webhooks/entrega.h"

#include <algorithm>
#include <array>

#include "core/cripto.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/trabalhadores.h"
#include "core/unicode.h"
#include "http/cliente.h"
#include "segredos/segredos.h"

namespace mercalo::webhooks {

namespace {

// Seven waits separate eight attempts, so this size and kTentativasWebhook must change together: a
// longer limit alone would leave a PENDENTE row with no proxima_em, which the delivery pass treats
// as due at once.
constexpr std::array<int, 7> kEsperasWebhookMin = {1, 5, 15, 30, 60, 180, 360};
constexpr int kTentativasWebhook = 8;
constexpr unsigned kLeituraWebhookSeg = 15;
constexpr size_t kErroWebhookCaracteres = 200;

Json documento_do_aviso(db::Executor& c, int64_t id) {
  auto doc = c.linha(
      "SELECT d.id, d.numero_doc, d.tipo_codigo, d.data_emissao, d.data_hora, d.entidade_id, d.entidade_nome, "
      "d.entidade_nif, d.total_liquido, d.total_iva, d.total, d.valor_pendente, d.estado, d.motivo_anulacao, "
      "d.referencia, d.hash_controlo, d.posto_id, d.armazem_id, d.api_chave_id, t.descricao AS tipo_descricao, "
      "t.grupo FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo WHERE d.id = ?",
      {id});
  // A document that no longer exists gives null, and the notice is still sent with null as its
  // "dados".
  if (!doc) return nullptr;
  (*doc)["linhas"] = c.linhas(
      "SELECT linha, artigo_id, referencia, descricao, quantidade, unidade, preco_unitario, desconto_pct, "
      "taxa_iva_pct, valor_liquido, valor_iva, total, lote FROM documento_linhas WHERE documento_id = ? ORDER BY linha",
      {id});
  (*doc)["url"] = "/api/v1/documentos/" + std::to_string(id);
  return std::move(*doc);
}

Json artigo_do_aviso(db::Executor& c, int64_t id) {
  // The inner join drops an article whose tax rate row is missing, which then reads as not found.
  // preco1_iva is rounded to a whole number: preco1 999 at percentagem 23 gives 1228.77, sent as
  // 1229.
  auto art = c.linha(
      "SELECT a.id, a.referencia, a.codigo_barras, a.descricao, a.tipo, a.preco1, a.preco2, a.preco3, a.preco4, "
      "a.promo_desconto, a.promo_inicio, a.promo_fim, a.alterado_em, "
      "CAST(ROUND(a.preco1 * (1 + t.percentagem / 100.0)) AS INTEGER) AS preco1_iva, t.percentagem AS taxa_iva, "
      "a.ativo FROM artigos a JOIN taxas_iva t ON t.id = a.taxa_iva_id WHERE a.id = ?",
      {id});
  if (!art) return nullptr;
  // The database's number becomes a JSON boolean: 1 is true, and null or another value is false.
  const Json& ativo = (*art)["ativo"];
  (*art)["ativo"] = ativo.is_number_integer() && ativo.get<int64_t>() == 1;
  (*art)["url"] = "/api/v1/artigos/" + std::to_string(id);
  return std::move(*art);
}

Json stock_do_aviso(db::Executor& c, int64_t id) {
  auto art = c.linha("SELECT id, referencia, codigo_barras, descricao FROM artigos WHERE id = ?", {id});
  if (!art) return nullptr;
  // Lists the warehouses that have a stock row or a reservation for the article. Reservations are
  // the line quantities of NE documents in state N, and one without a warehouse counts under
  // warehouse 1. With 10 in stock and 3 reserved, disponivel is 7; with no stock row and 2
  // reserved it is -2.
  Json armazens = c.linhas(
      "SELECT ar.id AS armazem_id, ar.nome AS armazem, COALESCE(s.quantidade, 0) AS quantidade, "
      "COALESCE(r.reservado, 0) AS reservado, COALESCE(s.quantidade, 0) - COALESCE(r.reservado, 0) AS disponivel "
      "FROM armazens ar "
      "LEFT JOIN stock s ON s.armazem_id = ar.id AND s.artigo_id = ?1 "
      "LEFT JOIN (SELECT COALESCE(d.armazem_id, 1) AS armazem_id, SUM(l.quantidade) AS reservado "
      "           FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id "
      "           WHERE l.artigo_id = ?1 AND d.tipo_codigo = 'NE' AND d.estado = 'N' "
      "           GROUP BY COALESCE(d.armazem_id, 1)) r ON r.armazem_id = ar.id "
      "WHERE s.artigo_id IS NOT NULL OR r.reservado IS NOT NULL ORDER BY ar.id",
      {id});
  double quantidade = 0, reservado = 0, disponivel = 0;
  // Values that are not numbers are skipped, so they add nothing to the totals.
  auto somar = [](double& total, const Json& v) {
    if (v.is_number()) total += v.get<double>();
  };
  for (const auto& a : armazens) {
    somar(quantidade, a.value("quantidade", Json()));
    somar(reservado, a.value("reservado", Json()));
    somar(disponivel, a.value("disponivel", Json()));
  }
  (*art)["armazens"] = std::move(armazens);
  (*art)["quantidade"] = quantidade;
  (*art)["reservado"] = reservado;
  (*art)["disponivel"] = disponivel;
  return std::move(*art);
}

// proxima_em of a failed attempt (none: the delivery fails for good).
std::optional<std::string> proxima_tentativa(int64_t tentativas_antes) {
  auto espera = espera_webhook_minutos(tentativas_antes);
  if (!espera) return std::nullopt;
  // Widened to 64 bits before multiplying, as the result is added to a time in milliseconds: a
  // wait of 360 minutes is 21600000 ms.
  return local_iso_de_ms(agora_ms() + int64_t(*espera) * 60000);
}

// The schedule is read with the count before this attempt, the limit with the count after it. A
// first failure has tentativas 0, so n is 1 and the row stays PENDENTE for one more minute; with
// tentativas 7, n is 8, there is no wait left and the row becomes FALHADA. codigo is 0 when no
// HTTP status was obtained.
void registar_falha(const db::Pool& pool, const LinhaEntrega& l, int64_t codigo, const std::string& erro) {
  const int64_t n = l.tentativas + 1;
  auto proxima = proxima_tentativa(std::max<int64_t>(l.tentativas, 0));
  auto c = pool.obter();
  c.executar(
      "UPDATE api_entregas SET estado = ?, tentativas = ?, codigo_http = ?, erro = ?, proxima_em = ? WHERE id = ?",
      {n < kTentativasWebhook ? "PENDENTE" : "FALHADA", n, codigo, erro, proxima, l.id});
  c.executar(
      "UPDATE api_webhooks SET ultimo_envio = ?, ultimo_estado = ?, falhas_seguidas = falhas_seguidas + 1 WHERE id = ?",
      {agora_iso(), codigo, l.webhook_id});
}

}  // namespace

// Reads by position, so the indexes must follow the column order of kSelectEntrega.
LinhaEntrega linha_entrega(const db::Instrucao& i) {
  LinhaEntrega l;
  l.id = i.inteiro(0);
  l.tentativas = i.inteiro(1);
  l.webhook_id = i.inteiro(2);
  l.url = i.texto(3);
  l.segredo = i.texto(4);
  l.tipo = i.texto(5);
  l.objecto_id = i.inteiro_opt(6);
  l.criado_em = i.texto(7);
  return l;
}

// A negative count is treated as 0. The result runs from 1 minute for 0 earlier attempts to 360
// for 6, and is empty from 7 on.
std::optional<int> espera_webhook_minutos(int64_t tentativas_antes) {
  int64_t n = std::max<int64_t>(tentativas_antes, 0);
  if (n >= int64_t(kEsperasWebhookMin.size())) return std::nullopt;
  return kEsperasWebhookMin[size_t(n)];
}

Json dados_evento_webhook(const db::Pool& pool, const std::string& tipo, std::optional<int64_t> objecto_id) {
  // A missing object id alone selects the test message, whatever the type; this is how a ping gets
  // its content.
  if (!objecto_id) return {{"mensagem", "Teste de ligação do Mercalo."}};
  // Unknown types leave before a connection is taken, which also lets the last return below stand
  // for both document events.
  if (tipo != "documento.emitido" && tipo != "documento.anulado" && tipo != "artigo.alterado" &&
      tipo != "stock.alterado")
    return nullptr;
  auto c = pool.obter();
  if (tipo == "artigo.alterado") return artigo_do_aviso(c, *objecto_id);
  if (tipo == "stock.alterado") return stock_do_aviso(c, *objecto_id);
  return documento_do_aviso(c, *objecto_id);
}

ResultadoEntrega entregar_webhook(EstadoApp& estado, const LinhaEntrega& l) {
  // Built anew on each attempt, so a retry carries the data as it is now and not as it was at the
  // event. The id is the delivery's and stays the same over its retries, which lets a receiver
  // recognise a repeat.
  Json envelope = {{"criado_em", l.criado_em},
                   {"dados", dados_evento_webhook(estado.pool, l.tipo, l.objecto_id)},
                   {"evento", l.tipo},
                   {"id", l.id}};
  // Serialised once: the signature covers this very string, so the same bytes must be signed and
  // sent.
  const std::string corpo = json_compacto(envelope);

  // A secret that cannot be read here is a failed attempt like any other, so
  // it never holds back the deliveries behind it.
  auto segredo = segredos::decifrar_valor(l.segredo);
  if (!segredo.valor) {
    std::string frase = "O segredo do aviso automático não pode ser lido nesta máquina (" + segredo.erro + ").";
    registar_falha(estado.pool, l, 0, frase);
    return {false, frase};
  }

  // Whole seconds, taken anew for each attempt. The signed text is the time, a dot and the body,
  // as in "1700000000.{...}"; the header repeats the time because the receiver needs it to compute
  // the same HMAC.
  const int64_t t = std::max<int64_t>(agora_ms(), 0) / 1000;
  const std::string assinado = std::to_string(t) + "." + corpo;
  CabecalhosHttp cabecalhos = {
      {"Content-Type", "application/json; charset=utf-8"},
      {"X-Mercalo-Evento", l.tipo},
      {"X-Mercalo-Entrega", std::to_string(l.id)},
      {"X-Mercalo-Assinatura", "t=" + std::to_string(t) + ",v1=" + para_hex(hmac_sha256(*segredo.valor, assinado)),
       true},
  };

  // Stays 0 if the request throws, which records a failure without an HTTP status.
  int64_t codigo = 0;
  std::string erro;
  bool aceite = false;
  try {
    // On the caller's thread (a webhook's own delivery thread, or the call
    // that tests the webhook), never on the blocking pool, so deliveries
    // never queue an e-mail test behind them; a call's worker leaves its
    // place meanwhile.
    EsperaLonga espera;
    RespostaHttp r = pedido_http("POST", l.url, cabecalhos, std::string_view(corpo), kLeituraWebhookSeg,
                                 kRespostaWebhookMaxima, kPrazoWebhook);
    codigo = r.estado;
    // Only 200 to 299 counts as accepted; a 302 or a 404 returned here is a failed attempt.
    aceite = r.estado >= 200 && r.estado <= 299;
    if (!aceite) {
      // Invalid UTF-8 is replaced first, so that counting characters works on valid text and the
      // cut falls between two characters, not inside one.
      std::string texto = utf8_substituido(r.corpo);
      erro = "HTTP " + std::to_string(r.estado) + ": " + texto.substr(0, bytes_dos_primeiros(texto, kErroWebhookCaracteres));
    }
  } catch (const Erro& e) {
    // Errors of the request end here as text for the record. The database writes come after the
    // try block, so their exceptions reach the caller.
    erro = e.mensagem();
  } catch (const std::exception& e) {
    erro = e.what();
  }

  if (!aceite) {
    registar_falha(estado.pool, l, codigo, erro);
    return {false, {}};
  }
  const std::string agora = agora_iso();
  auto c = estado.pool.obter();
  // Clears erro and proxima_em left by earlier failures, and the next statement ends the webhook's
  // run of failures.
  c.executar(
      "UPDATE api_entregas SET estado = 'ENTREGUE', tentativas = ?, codigo_http = ?, erro = NULL, proxima_em = NULL, "
      "entregue_em = ? WHERE id = ?",
      {l.tentativas + 1, codigo, agora, l.id});
  c.executar("UPDATE api_webhooks SET ultimo_envio = ?, ultimo_estado = ?, falhas_seguidas = 0 WHERE id = ?",
             {agora, codigo, l.webhook_id});
  return {true, {}};
}

}  // namespace mercalo::webhooks

/*
 * Moves documents through the submission queue. processar_envios takes a process-wide lock, queues
 * new documents and drives one PassagemFe: enviar_lote builds and submits batches, then consultar
 * asks for the outcome of stored request ids. A row goes from PENDENTE to ENVIADO and on to VALIDO
 * or INVALIDO, or back to PENDENTE when the service's result code is 9; a failed call leaves the
 * state alone, so a later pass tries again. TarefaEnviosFe repeats the pass on its own thread.
 */
#include "services/fe/envios.h"

#include <iostream>

#include "agt/servico_fe.h"
#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "services/fe/documento_fe.h"

namespace mercalo::servicos {

namespace {

// The lock that makes passes strictly sequential in the process.
std::mutex& trava_envios_fe() {
  static std::mutex m;
  return m;
}

constexpr std::string_view kSqlContagemFe = "SELECT estado, COUNT(*) AS n FROM fe_envios GROUP BY estado";

// The call of one operation on the pool for blocking work, with the
// settings read afresh; a failure of the work that is not an Erro becomes one.
agt::RespostaAgt chamar_agt_bloqueante(EstadoApp& estado, const agt::ConfigFe& config, const char* operacao,
                                       const Json& corpo) {
  try {
    return estado.bloqueante.correr_fora(ServicoExterno::FacturacaoElectronica, [config, operacao, corpo] { return agt::chamar_agt(config, operacao, corpo); });
  } catch (const Erro&) {
    throw;
  } catch (const std::exception& e) {
    // Callers catch only Erro; without this conversion another exception from the call would end
    // the whole pass instead of one batch or one query.
    throw erro_msg(e.what());
  }
}

// ": <what the answer says>", or nothing when it says nothing readable (never its raw JSON).
std::string com_motivo(const Json& resposta) {
  const std::string m = agt::motivo_agt(resposta);
  return m.empty() ? std::string() : ": " + m;
}

Json lista_de_textos(const std::vector<std::string>& textos) {
  Json r = Json::array();
  for (const auto& t : textos) r.push_back(t);
  return r;
}

// resultCode as an integer: a JSON integer, or decimal digits with an
// optional sign; anything else gives none.
std::optional<int64_t> codigo_resultado_fe(const Json& resposta) {
  const Json v = membro_ou_nulo(resposta, "resultCode");
  if (v.is_number_integer()) return v.get<int64_t>();
  if (!v.is_string()) return std::nullopt;
  std::string t = v.get<std::string>();
  std::string_view digitos = t;
  if (!digitos.empty() && (digitos[0] == '+' || digitos[0] == '-')) digitos.remove_prefix(1);
  // At most 18 digits, so the value stays below 10^18 and stoll cannot overflow an int64_t. The
  // sign is left in t because stoll reads it: "+9" gives 9.
  if (!so_digitos(digitos) || digitos.size() > 18) return std::nullopt;
  return std::stoll(t);
}

// The request id of an accepted submission: a non-empty string or an integer.
std::optional<std::string> id_do_pedido_fe(const Json& resposta) {
  const Json v = membro_ou_nulo(resposta, "requestID");
  if (v.is_string() && !v.get<std::string>().empty()) return v.get<std::string>();
  if (v.is_number_integer()) return v.dump();
  return std::nullopt;
}

struct PassagemFe {
  EstadoApp& estado;
  agt::ConfigFe config;
  agt::ChavesFe chaves;
  Json avisos = Json::array();
  int64_t enviados = 0;
  int64_t validados = 0;

  struct Construido {
    int64_t documento_id;
    std::string numero_doc;
  };

  Json pedido_base() {
    return {{"schemaVersion", "2.0"},
            {"softwareInfo", agt::info_software_fe(config, chaves.software)},
            {"submissionTimeStamp", agora_utc_iso()},
            {"submissionUUID", agt::uuid_v4()},
            {"taxRegistrationNumber", config.nif}};
  }

  // Records the error without touching estado, so the documents stay PENDENTE for a later pass and
  // no audit row is due. The whole batch adds a single warning.
  void marcar_falha(const std::vector<Construido>& lote, const std::string& mensagem) {
    auto c = estado.pool.obter();
    for (const auto& d : lote)
      c.executar("UPDATE fe_envios SET erros = ?, tentativas = tentativas + 1 WHERE documento_id = ?",
                 {json_compacto(Json::array({mensagem})), d.documento_id});
    avisos.push_back(mensagem);
  }

  // One batch; false when sending must stop for this pass (nothing pending,
  // or a failure that would repeat).
  bool enviar_lote() {
    // Rows still PENDENTE come back first in this order, so calling again after a failure would
    // pick the same documents; that is why failures return false.
    Json pendentes = estado.pool.obter().linhas(
        "SELECT documento_id, corrige FROM fe_envios WHERE estado = 'PENDENTE' ORDER BY documento_id LIMIT ?",
        {kDocumentosPorLoteFe});
    if (pendentes.empty()) return false;
    std::vector<Construido> lote;
    Json documentos = Json::array();
    for (const Json& p : pendentes) {
      const int64_t id = p["documento_id"].get<int64_t>();
      try {
        DocumentoFe d = documento_fe(estado.pool, config, chaves, id, texto_do_membro(p, "corrige"));
        lote.push_back({id, d.numero_doc});
        documentos.push_back(std::move(d.documento));
      } catch (const Erro& e) {
        // A document that cannot be built becomes INVALIDO by itself and the others go on.
        // tentativas is not raised, since nothing was sent.
        auto tx = db::iniciar_transacao(estado.pool);
        tx.executar("UPDATE fe_envios SET estado = 'INVALIDO', erros = ? WHERE documento_id = ?",
                    {json_compacto(Json::array({"Local: " + e.mensagem()})), id});
        auditar_estado_fe(tx, id);
        tx.commit();
      }
    }
    // Every document read was marked INVALIDO and left the queue, so the next batch differs and
    // the pass may go on.
    if (lote.empty()) return true;

    Json pedido = pedido_base();
    pedido["documents"] = std::move(documentos);
    pedido["numberOfEntries"] = lote.size();
    // The call uses the settings as stored now, while the body keeps the ones read when the pass
    // began.
    agt::ConfigFe atual = agt::ler_config_fe(estado.pool);
    agt::RespostaAgt r;
    try {
      r = chamar_agt_bloqueante(estado, atual, "registarFactura", pedido);
    } catch (const Erro& e) {
      marcar_falha(lote, e.mensagem());
      return false;
    }
    if (r.estado == 200) {
      auto id_pedido = r.resposta.is_object() ? id_do_pedido_fe(r.resposta) : std::nullopt;
      // Without a request id the outcome could not be asked for, so the batch stays PENDENTE even
      // though the status was 200.
      if (!id_pedido) {
        const std::string m = com_motivo(r.resposta);
        marcar_falha(lote, "A AGT respondeu sem n.º de pedido" + (m.empty() ? std::string(".") : m));
        return false;
      }
      // The whole batch takes the same request id in one transaction, and enviados is raised only
      // after the commit.
      auto tx = db::iniciar_transacao(estado.pool);
      for (const auto& d : lote) {
        tx.executar(
            "UPDATE fe_envios SET estado = 'ENVIADO', request_id = ?, enviado_em = ?, tentativas = tentativas + 1, "
            "erros = NULL WHERE documento_id = ?",
            {*id_pedido, agora_iso(), d.documento_id});
        auditar_estado_fe(tx, d.documento_id);
      }
      tx.commit();
      enviados += int64_t(lote.size());
      return true;
    }
    return tratar_recusa(lote, r);
  }

  static std::string recusa_sem_lista(const agt::RespostaAgt& r) {
    const std::string m = com_motivo(r.resposta);
    return "A AGT recusou o envio (HTTP " + std::to_string(r.estado) + ")" + (m.empty() ? " sem indicar o motivo." : m);
  }

  // Splits a refusal by document. Errors that name a document of the batch make it INVALIDO; the
  // others stay PENDENTE with the general errors. Returns true only if a document was rejected:
  // with 2 of 30 rejected, the next batch resends the other 28, whereas with none it would repeat
  // the same request.
  bool tratar_recusa(const std::vector<Construido>& lote, const agt::RespostaAgt& r) {
    const auto erros = agt::erros_agt(r.resposta);
    std::vector<std::string> gerais;
    for (const auto& e : erros)
      if (!e.documento) gerais.push_back(e.texto);
    bool rejeitado = false;
    auto c = db::iniciar_transacao(estado.pool);
    for (const auto& d : lote) {
      std::vector<std::string> proprios;
      for (const auto& e : erros)
        if (e.documento == d.numero_doc) proprios.push_back(e.texto);
      if (!proprios.empty()) {
        rejeitado = true;
        c.executar(
            "UPDATE fe_envios SET estado = 'INVALIDO', erros = ?, tentativas = tentativas + 1 WHERE documento_id = ?",
            {json_compacto(lista_de_textos(proprios)), d.documento_id});
        auditar_estado_fe(c, d.documento_id);
      } else {
        Json textos = gerais.empty() ? Json::array({recusa_sem_lista(r)})
                                     : lista_de_textos(gerais);
        c.executar("UPDATE fe_envios SET erros = ?, tentativas = tentativas + 1 WHERE documento_id = ?",
                   {json_compacto(textos), d.documento_id});
      }
    }
    c.commit();
    std::string detalhe =
        !gerais.empty() ? ": " + gerais.front() : !erros.empty() ? ": " + erros.front().texto : com_motivo(r.resposta);
    avisos.push_back("A AGT recusou o pedido (HTTP " + std::to_string(r.estado) + ")" + detalhe);
    return rejeitado;
  }

  void consultar(const std::string& id_pedido) {
    std::string assinado = R"({"taxRegistrationNumber":)" + agt::texto_json(config.nif) + R"(,"requestID":)" +
                           agt::texto_json(id_pedido) + "}";
    Json pedido = pedido_base();
    pedido["jwsSignature"] = agt::assinar_jws(chaves.contribuinte, assinado);
    pedido["requestID"] = id_pedido;
    agt::ConfigFe atual = agt::ler_config_fe(estado.pool);
    agt::RespostaAgt r;
    try {
      r = chamar_agt_bloqueante(estado, atual, "obterEstado", pedido);
    } catch (const Erro&) {
      return;  // polled again in a later pass
    }
    // The rows stay ENVIADO, so the request can be polled again.
    if (r.estado != 200 || !r.resposta.is_object()) return;
    auto codigo = codigo_resultado_fe(r.resposta);
    if (!codigo) return;
    auto c = db::iniciar_transacao(estado.pool);
    if (*codigo == 9) {
      std::vector<int64_t> ids;
      // The ids are gathered before the update, which clears the request_id this query filters on;
      // the audit loop needs them afterwards.
      auto st = c.consultar("SELECT documento_id FROM fe_envios WHERE request_id = ?", {id_pedido});
      while (st.passo()) ids.push_back(st.inteiro(0));
      c.executar("UPDATE fe_envios SET estado = 'PENDENTE', request_id = NULL WHERE request_id = ?", {id_pedido});
      for (const int64_t id : ids) auditar_estado_fe(c, id);
      c.commit();
      return;
    }
    // Only codes 0 to 2 are read further; for others nothing has been written yet and the
    // documents stay ENVIADO.
    if (*codigo < 0 || *codigo > 2) return;
    const Json lista = membro_ou_nulo(r.resposta, "documentStatusList");
    if (!lista.is_array()) return;
    for (const Json& e : lista) {
      const std::string numero = texto_do_membro(e, "documentNo").value_or("");
      const auto textos = agt::textos_erros_agt(e);
      bool e09 = false;
      for (const auto& t : textos) e09 = e09 || t.starts_with("E09");
      // A text starting with E09 makes the document VALIDO whatever its status, and its texts are
      // dropped. With status V and other texts, the document is VALIDO and the texts are kept.
      const bool aceite = membro_ou_nulo(e, "documentStatus") == Json("V") || e09;
      Json guardar = e09 || textos.empty() ? Json(nullptr) : Json(json_compacto(lista_de_textos(textos)));
      // Both the request and the number must match, so a late answer cannot change a document
      // since sent under another request.
      const auto id = c.inteiro("SELECT documento_id FROM fe_envios WHERE request_id = ? AND documento_id = "
                                "(SELECT id FROM documentos WHERE numero_doc = ?)",
                                {id_pedido, numero});
      if (id) {
        c.executar("UPDATE fe_envios SET estado = ?, erros = ?, verificado_em = ? WHERE documento_id = ?",
                   {aceite ? "VALIDO" : "INVALIDO",
                    guardar.is_null() ? db::Parametro(nullptr) : db::Parametro(guardar.get<std::string>()), agora_iso(),
                    *id});
        auditar_estado_fe(c, *id);
      }
      if (aceite) ++validados;
    }
    c.commit();
  }
};

std::string lista_tipos_fe() {
  std::string r;
  for (const char* t : {"FT", "FR", "NC", "ND", "AF", "RC"}) r += (r.empty() ? "'" : ",'") + std::string(t) + "'";
  return r;
}

}  // namespace

void auditar_estado_fe(db::Executor& c, int64_t documento_id) {
  // Reads the row back through the caller's executor, so it must run after the UPDATE and before
  // the commit; with no queue row it writes nothing.
  auto st = c.consultar(
      "SELECT d.numero_doc, f.estado, f.request_id FROM fe_envios f JOIN documentos d ON d.id = f.documento_id "
      "WHERE f.documento_id = ?",
      {documento_id});
  if (!st.passo()) return;
  auditoria::LinhaAuditoria linha;
  linha.acao = std::string(kAcaoEstadoFe);
  linha.detalhe = st.texto(0);
  linha.entidade = "fe_envios";
  linha.registo_id = std::to_string(documento_id);
  linha.depois = Json{{"estado", st.texto(1)}, {"request_id", st.nulo(2) ? Json(nullptr) : Json(st.texto(2))}};
  auditoria::gravar_auditoria_tx(c, linha);
}

Json processar_envios(EstadoApp& estado) {
  // Held for the whole pass, network calls included.
  std::lock_guard trava(trava_envios_fe());
  agt::ConfigFe config = agt::ler_config_fe(estado.pool);
  if (!config.ativo) return {{"ativo", false}};
  // With no start date nothing new is queued, but rows already in the queue are still sent and
  // polled.
  if (!config.desde.empty())
    estado.pool.obter().executar(
        "INSERT OR IGNORE INTO fe_envios (documento_id, ambiente)\n"
        "             SELECT d.id, ? FROM documentos d\n"
        "             WHERE d.tipo_codigo IN (" +
            lista_tipos_fe() +
            ") AND d.importado = 0 AND d.data_emissao >= ?\n"
            "               AND NOT EXISTS (SELECT 1 FROM fe_envios f WHERE f.documento_id = d.id)",
        {config.ambiente, config.desde});
  // The keys are loaded before config is moved into the pass; the other order would read a
  // moved-from object.
  agt::ChavesFe chaves = agt::carregar_chaves_fe(config);
  PassagemFe p{estado, std::move(config), std::move(chaves)};
  // At most 20 batches of 30, so 600 documents in one pass.
  for (int i = 0; i < kLotesPorPassagemFe; ++i)
    if (!p.enviar_lote()) break;

  // Read after the sending, so batches sent in this pass can be polled in it too.
  Json ids = estado.pool.obter().linhas(
      "SELECT DISTINCT request_id FROM fe_envios WHERE estado = 'ENVIADO' AND request_id IS NOT NULL AND "
      "request_id <> '' LIMIT ?",
      {kConsultasPorPassagemFe});
  for (const Json& l : ids)
    if (auto id = texto_do_membro(l, "request_id")) p.consultar(*id);

  return {{"ativo", true},
          {"avisos", std::move(p.avisos)},
          {"contagem", db::linhas_json(estado.pool, kSqlContagemFe)},
          {"enviados", p.enviados},
          {"validados", p.validados}};
}

// fio_ is declared last in the class, so the thread starts when the mutex, the condition variable
// and parar_ already exist; the members must keep that order.
TarefaEnviosFe::TarefaEnviosFe(EstadoApp& estado, std::chrono::milliseconds periodo, std::function<bool()> saltar)
    : estado_(estado), periodo_(periodo), saltar_(std::move(saltar)), fio_([this] { correr(); }) {}

TarefaEnviosFe::~TarefaEnviosFe() {
  {
    // The flag is set under the lock so the change cannot fall between the thread's check and its
    // wait and be missed. The join below then waits for a pass in progress.
    std::lock_guard t(trinco_);
    parar_ = true;
  }
  aviso_.notify_all();
  fio_.join();
}

void TarefaEnviosFe::correr() {
  std::unique_lock t(trinco_);
  // wait_for returns false when the period runs out, which runs a pass, and true once parar_ is
  // set, which ends the loop. The first pass therefore comes one period after the start.
  while (!aviso_.wait_for(t, periodo_, [this] { return parar_; })) {
    // Released during the pass, so the destructor can set parar_ meanwhile.
    t.unlock();
    if (!saltar_ || !saltar_()) {
      // An exception leaving the thread's function would terminate the program, so a failed pass
      // ends here and the next period tries again.
      try {
        processar_envios(estado_);
      } catch (const Erro& e) {
        std::cerr << "Facturação electrónica: " << e.mensagem() << "\n" << std::flush;
      } catch (const std::exception& e) {
        std::cerr << "Facturação electrónica: " << e.what() << "\n" << std::flush;
      }
    }
    t.lock();
  }
}

}  // namespace mercalo::servicos

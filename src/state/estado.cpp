/*
 * Holds the state shared by all threads and answers who the current caller is. The free functions
 * that read the session or workstation look at the thread's call context first and fall back to
 * the desktop window's values in EstadoApp. Sessions are replaced as whole records under a mutex,
 * while the workstation has a shared lock and a replacement count. Code that needs both session
 * locks takes m_sessao_ before m_desde_.
 */
#include "state/estado.h"

#include "core/erro.h"
#include "core/relogio.h"

namespace mercalo {

EstadoApp::EstadoApp(db::Pool p) : pool(std::move(p)) {}

TravaDocumentos::TravaDocumentos(EstadoApp& estado) {
  db::TransacaoDaChamada* chamada = db::TransacaoDaChamada::atual(estado.pool);
  // The mutex is not recursive, so a lock the transaction already holds must not be taken again;
  // trava_ then stays empty and this object releases nothing.
  if (chamada && chamada->mantem(estado.trava_documentos)) return;
  if (db::escrita_aberta_nesta_thread(estado.pool))
    throw erro_msg("Erro interno: a escrita de documentos tem de começar antes da transacção da base de dados.");
  std::unique_lock trava(estado.trava_documentos);
  if (chamada)
    chamada->manter_ate_ao_fim(std::move(trava));
  else
    trava_ = std::move(trava);
}

std::optional<Sessao> EstadoApp::sessao() const {
  auto s = sessao_partilhada();  // the record is copied outside the lock
  return s ? std::optional<Sessao>(*s) : std::nullopt;
}

std::shared_ptr<const Sessao> EstadoApp::sessao_partilhada() const {
  std::lock_guard lk(m_sessao_);
  return sessao_;
}

std::optional<std::string> EstadoApp::sessao_desde() const {
  std::lock_guard lk(m_desde_);
  return sessao_desde_;
}

void EstadoApp::definir_sessao_janela(std::optional<Sessao> nova) {
  // A new record, never a change of the shared one: a call holding the old
  // record keeps reading it whole. The old one is freed outside the lock.
  std::shared_ptr<const Sessao> registo = nova ? std::make_shared<const Sessao>(std::move(*nova)) : nullptr;
  std::lock_guard lk(m_sessao_);
  // A new record with the same user id keeps the time in sessao_desde_; signing in, signing out or
  // changing user resets it.
  bool muda = bool(sessao_) != bool(registo) || (sessao_ && registo && sessao_->id != registo->id);
  if (muda) {
    std::lock_guard lk2(m_desde_);
    sessao_desde_ = registo ? std::optional<std::string>(agora_iso()) : std::nullopt;
  }
  // After the swap registo owns the old record; being declared before the lock, it is destroyed
  // after the unlock.
  sessao_.swap(registo);
}

bool EstadoApp::terminar_sessao_janela_de(int64_t utilizador_id) {
  std::lock_guard lk(m_sessao_);
  if (!sessao_ || sessao_->id != utilizador_id) return false;
  sessao_.reset();
  std::lock_guard lk2(m_desde_);
  sessao_desde_.reset();
  return true;
}

Posto EstadoApp::posto() const {
  std::shared_lock lk(m_posto_);
  return posto_;
}

void EstadoApp::definir_posto(Posto p) {
  std::unique_lock lk(m_posto_);
  posto_ = std::move(p);
  ++versao_posto_;
}

std::pair<Posto, uint64_t> EstadoApp::posto_com_versao() const {
  std::shared_lock lk(m_posto_);
  return {posto_, versao_posto_};
}

bool EstadoApp::definir_posto_se(uint64_t versao, Posto p) {
  std::unique_lock lk(m_posto_);
  // If a caller read version 4 and definir_posto has since made it 5, the late replacement is
  // dropped.
  if (versao != versao_posto_) return false;
  posto_ = std::move(p);
  ++versao_posto_;
  return true;
}

std::optional<Sessao> sessao_atual(const EstadoApp& estado) {
  if (auto* ctx = contexto_atual()) return ctx->sessao->copiar();
  return estado.sessao();
}

std::shared_ptr<const Sessao> sessao_partilhada(const EstadoApp& estado) {
  if (auto* ctx = contexto_atual()) return ctx->sessao->partilhada();
  return estado.sessao_partilhada();
}

SessaoVerificada sessao_obrigatoria(const EstadoApp& estado) {
  auto s = sessao_partilhada(estado);
  if (!s) throw Erro::nao_autenticado();
  return SessaoVerificada(std::move(s));
}

Posto posto_atual(const EstadoApp& estado) {
  if (auto* ctx = contexto_atual()) return ctx->posto;
  return estado.posto();
}

std::string origem_atual() {
  auto* ctx = contexto_atual();
  if (!ctx) return "local";
  if (ctx->tipo == ContextoChamada::Tipo::Api) return "api";
  return ctx->internet ? "internet" : "rede";
}

// A context without a token, as for an Api call, also gives "local".
std::string token_sessao_atual() {
  auto* ctx = contexto_atual();
  if (ctx && ctx->token) return *ctx->token;
  return "local";
}

void definir_sessao(EstadoApp& estado, std::optional<Sessao> nova) {
  // Inside a remote call only that caller's slot changes; the window's session stays as it was.
  if (auto* ctx = contexto_atual()) {
    ctx->sessao->substituir(std::move(nova));
    return;
  }
  estado.definir_sessao_janela(std::move(nova));
}

void definir_posto(EstadoApp& estado, Posto p) { estado.definir_posto(std::move(p)); }

}  // namespace mercalo

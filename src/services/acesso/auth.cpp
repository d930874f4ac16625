/*
 * Implements sign-in by password or PIN, approval by PIN, locking and resuming a session, sign-out
 * and password change. The sign-in paths run their checks in a fixed order and reach
 * concluir_login only when all have passed. The methods on an open session work on a local copy of
 * it, so a change takes effect only through definir_sessao. Outcomes go to the access log, and
 * wrong credentials pass through the shared failure functions, which supply the error to throw and
 * may lock the account.
 */
#include "services/acesso/auth.h"

#include <cmath>

#include "acesso/bloqueio.h"
#include "acesso/entrada.h"
#include "acesso/pin.h"
#include "acesso/politica.h"
#include "acesso/registo_acessos.h"
#include "acesso/senhas.h"
#include "acesso/sessoes.h"
#include "acesso/verificacoes_entrada.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "rpc/tabela.h"

namespace mercalo::servicos {

Json auth_login(EstadoApp& estado, const rpc::auth::LoginIn& in) {
  acesso::verificar_humano(estado, in.humano);
  auto politica = acesso::ler_politica(estado);
  // Spaces around the login are dropped, but the password is checked exactly as typed.
  const std::string login(aparar_unicode(in.login));
  auto u = estado.pool.obter().linha("SELECT * FROM utilizadores WHERE login = ?", {login});
  if (!u) {
    // The same slow check as for a wrong password, so the time taken does not tell which logins exist.
    acesso::verificar_sem_conta(in.senha);
    acesso::registar_acesso(estado, std::nullopt, login, "FALHA", "utilizador inexistente");
    throw erro_msg("Utilizador ou senha incorrectos.");
  }
  const int64_t id = u->at("id").get<int64_t>();
  // Tested before the password, so even the right password is refused while the lock lasts.
  if (auto ate = acesso::ler_bloqueio(*u)) {
    acesso::registar_acesso(estado, id, login, "FALHA", "conta bloqueada");
    throw erro_msg(acesso::mensagem_bloqueio_em_curso(*ate));
  }
  // An account without a stored hash is checked against an empty text, so it takes the same
  // failure path as a wrong password.
  if (!acesso::verificar_senha(in.senha, texto_do_membro(*u, "senha_hash").value_or("")))
    throw acesso::registar_falha_login(estado, politica, login, "senha errada", id).erro;
  // Comes after the password check, so only someone who knows the password learns that the account
  // is disabled.
  if ((*u)["ativo"] != 1) {
    acesso::registar_acesso(estado, id, login, "FALHA", "conta desactivada");
    throw erro_msg("Esta conta está desactivada. Fale com o administrador.");
  }
  acesso::registar_conta_trocada(estado, id, login, in.trocar);
  // The second step runs only after the password was accepted. A missing code is not a failure,
  // but a wrong one is recorded through the same function as a wrong password.
  switch (acesso::verificar_dois_passos_entrada(estado, *u, in.codigo)) {
    case acesso::PassoEntrada::Seguir:
      break;
    case acesso::PassoEntrada::PedirCodigo:
      // No session is opened here: the caller has to send the login again, this time with the
      // code.
      return {{"dois_passos", true}};
    case acesso::PassoEntrada::CodigoErrado:
      throw acesso::registar_falha_login(estado, politica, login, "código de dois passos errado", id).erro;
  }
  // The last argument records how the user came in, and tells an Internet sign-in from a local
  // one.
  return acesso::concluir_login(estado, *u, acesso::pela_internet() ? "senha (Internet)" : "senha");
}

Json auth_login_pin(EstadoApp& estado, const rpc::auth::PinIn& in) {
  if (!acesso::ler_politica(estado).login_pin) throw erro_msg("A entrada por PIN não está activada.");
  if (acesso::pela_internet())
    throw erro_msg("A entrada só com o PIN não se usa pela Internet. Entre com o utilizador e a senha.");
  // The attempt is reserved for this workstation before the PIN is looked at. A PIN names no
  // account in advance, so wrong guesses are counted against the workstation.
  acesso::ReservaPin tentativa(acesso::tentativas_pin_posto(), posto_atual(estado).id);
  if (!tentativa.concedida())
    throw erro_msg("Demasiadas tentativas com PIN neste posto. Aguarde 5 minutos ou entre com a senha.");
  // The PIN alone finds the user; no login is sent with it.
  auto u = acesso::utilizador_do_pin(estado, std::string(aparar_unicode(in.pin)));
  if (!u) {
    tentativa.falhou();
    // Logged without a user id and with an empty login, since a wrong PIN points to no account.
    acesso::registar_acesso(estado, std::nullopt, "", "FALHA", "PIN errado");
    throw erro_msg("PIN incorrecto.");
  }
  // A locked account: the attempt is given back, uncounted.
  if (auto ate = acesso::ler_bloqueio(*u))
    throw erro_msg("Conta bloqueada por tentativas falhadas até às " + acesso::hora_minuto(*ate) + ".");
  // Reached only with a known PIN on an unlocked account; the lock test above leaves without
  // reporting either outcome.
  tentativa.acertou();
  acesso::registar_conta_trocada(estado, u->at("id").get<int64_t>(), texto_do_membro(*u, "login").value_or(""),
                                 in.trocar);
  return acesso::concluir_login(estado, *u, "PIN");
}

// Lets another user approve one permission or discount by PIN. The open session stays as it is,
// and the answer says who approved.
Json auth_autorizar(EstadoApp& estado, const rpc::auth::AutorizarIn& in) {
  sessao_obrigatoria(estado);
  auto a = acesso::autorizar_por_pin(estado, in.pin, {in.permissao}, in.desconto);
  if (!a) throw erro_msg("PIN inválido.");
  // JSON has no infinity, so a limit that is not finite is sent as null; a limit of 10 goes out as
  // 10.
  return {{"id", a->id},
          {"nome", a->nome},
          {"limite_desconto", std::isfinite(a->limite_desconto) ? Json(a->limite_desconto) : Json(nullptr)}};
}

Json auth_bloquear(EstadoApp& estado) {
  Sessao s = sessao_obrigatoria(estado);
  // Locking twice changes nothing and adds no second log entry.
  if (s.bloqueada) return sessao_para_json(s);
  s.bloqueada = true;
  acesso::registar_acesso(estado, s.id, s.login, "SESSAO_BLOQUEADA", std::nullopt);
  definir_sessao(estado, s);
  return sessao_para_json(s);
}

Json auth_desbloquear(EstadoApp& estado, const rpc::auth::RetomarIn& in) {
  Sessao s = sessao_obrigatoria(estado);
  auto politica = acesso::ler_politica(estado);
  Json u = acesso::linha_utilizador(estado, s.id);
  bool certo = false;
  // A password that is not empty takes precedence and the PIN is then ignored. With an empty
  // password and the PIN " 1234 ", the trimmed "1234" is checked.
  if (in.senha && !in.senha->empty()) {
    certo = acesso::verificar_senha(*in.senha, texto_do_membro(u, "senha_hash").value_or(""));
  } else if (in.pin) {
    std::string pin(aparar_unicode(*in.pin));
    // An empty PIN or an account with no stored PIN fails before any hash is compared.
    certo = !pin.empty() && u["pin_hash"].is_string() &&
            acesso::verificar_senha(pin, texto_do_membro(u, "pin_hash").value_or(""));
  }
  if (!certo) {
    auto falha = acesso::registar_falha_login(estado, politica, s.login, "retomar sessão", s.id);
    // An account that is locked now takes the caller's session with it.
    if (falha.bloqueada) definir_sessao(estado, std::nullopt);
    throw falha.erro;
  }
  // A successful return clears the failure count, so earlier slips do not add up towards a lock.
  estado.pool.obter().executar("UPDATE utilizadores SET tentativas = 0 WHERE id = ?", {s.id});
  s.bloqueada = false;
  acesso::registar_acesso(estado, s.id, s.login, "SESSAO_RETOMADA", std::nullopt);
  definir_sessao(estado, s);
  return sessao_para_json(s);
}

Json auth_logout(EstadoApp& estado) {
  // Signing out without a session is not an error: nothing is logged and the answer is still null.
  if (auto s = sessao_atual(estado)) acesso::registar_acesso(estado, s->id, s->login, "LOGOUT", std::nullopt);
  definir_sessao(estado, std::nullopt);
  return nullptr;
}

Json auth_alterar_senha(EstadoApp& estado, const rpc::auth::SenhaIn& in) {
  Sessao s = sessao_obrigatoria(estado);
  auto politica = acesso::ler_politica(estado);
  auto hash = estado.pool.obter().texto("SELECT senha_hash FROM utilizadores WHERE id = ?", {s.id});
  if (!hash) throw Erro::db("Query returned no rows");
  // A wrong current password is a guess at the password like any other.
  if (!acesso::verificar_senha(in.atual, *hash))
    throw acesso::falha_na_sessao(estado, politica, s, "senha actual errada", "A senha actual está incorrecta.");
  // The result is not used, so a refusal can reach the caller only as an exception; it must run
  // before the new hash is stored.
  acesso::senha_fraca(in.nova, politica.senha_min);
  // The current password was verified above, so comparing the two typed texts is enough.
  if (in.nova == in.atual) throw erro_msg("A nova senha tem de ser diferente da actual.");
  std::string novo_hash = acesso::hash_senha(in.nova);
  // Hash, forced-change flag and time of change go in one UPDATE, so they cannot disagree.
  estado.pool.obter().executar(
      "UPDATE utilizadores SET senha_hash = ?, mudar_senha = 0, senha_alterada_em = ? WHERE id = ?",
      {novo_hash, agora_iso(), s.id});
  // Passes the caller's own token along, and the count logged below is of the other sessions; this
  // one continues.
  int64_t n = acesso::terminar_sessoes_utilizador(estado, s.id, token_sessao_atual());
  acesso::registar_acesso(estado, s.id, s.login, "SENHA",
                          "alterada pelo próprio; " + std::to_string(n) + " outra(s) sessão(ões) terminada(s)");
  // Brings the open session in line with the flag just cleared in the database; without it the
  // session would still ask for a change.
  s.mudar_senha = false;
  definir_sessao(estado, s);
  return sessao_para_json(s);
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

// Methods added with com_registo decode their params before the service runs, so bad params fail
// first; those added with sem_parametros ignore whatever was sent.
void metodos_auth(Tabela& t) {
  t.adicionar("auth.login", com_registo(&servicos::auth_login));
  t.adicionar("auth.loginPin", com_registo(&servicos::auth_login_pin));
  t.adicionar("auth.autorizar", com_registo(&servicos::auth_autorizar));
  t.adicionar("auth.bloquear", sem_parametros(&servicos::auth_bloquear));
  t.adicionar("auth.desbloquear", com_registo(&servicos::auth_desbloquear));
  t.adicionar("auth.logout", sem_parametros(&servicos::auth_logout));
  t.adicionar("auth.alterarSenha", com_registo(&servicos::auth_alterar_senha));
}

}  // namespace mercalo::rpc

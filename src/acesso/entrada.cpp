/*
 * Turns a user's row, once the credentials have been checked elsewhere, into the session of the
 * calling device. The store check comes first and throws before anything is written. Then the
 * lockout counters are cleared, the permissions are worked out from the profile and the row's own
 * text, the audit and access rows are written, and the session is stored last. The account-switch
 * check reads the session still in place, so it has to run before the new one replaces it.
 */
#include "acesso/entrada.h"

#include "acesso/registo_acessos.h"
#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "state/permissoes.h"

namespace mercalo::acesso {

// A call with no context, as from the desktop window, counts as local.
bool pela_internet() {
  auto* ctx = contexto_atual();
  return ctx && ctx->tipo == ContextoChamada::Tipo::Rede && ctx->internet;
}

Json linha_utilizador(const EstadoApp& estado, int64_t id) {
  auto u = estado.pool.obter().linha("SELECT * FROM utilizadores WHERE id = ?", {id});
  if (!u) throw Erro::db("Query returned no rows");
  return std::move(*u);
}

Json concluir_login(EstadoApp& estado, const Json& u, const std::string& metodo) {
  const int64_t id = u.at("id").get<int64_t>();
  const std::string login = texto_do_membro(u, "login").value_or("");
  const auto armazem = inteiro_do_membro(u, "armazem_id");
  // A row without a store may enter at any workstation; one with a store only where the
  // workstation belongs to it.
  if (armazem && *armazem != posto_atual(estado).armazem_id) {
    std::string nome = estado.pool.obter().texto("SELECT nome FROM armazens WHERE id = ?", {*armazem}).value_or("");
    throw erro_msg("Este utilizador é da loja «" + nome + "»: entre num posto dessa loja.");
  }
  estado.pool.obter().executar("UPDATE utilizadores SET tentativas = 0, bloqueado_ate = NULL, ultimo_acesso = ? WHERE id = ?",
                               {agora_iso(), id});

  Sessao s;
  s.id = id;
  s.login = login;
  s.perfil = texto_do_membro(u, "perfil").value_or("");
  auto pp = permissoes_do_perfil(estado.pool, s.perfil, texto_do_membro(u, "permissoes"));
  s.nivel = pp.nivel;
  s.permissoes = std::move(pp.permissoes);
  // The description is not needed to sign in, so a failed read leaves it empty instead of stopping
  // the operation.
  try {
    s.perfil_descricao = estado.pool.obter().texto("SELECT descricao FROM perfis WHERE codigo = ?", {s.perfil});
  } catch (const Erro&) {
    s.perfil_descricao = std::nullopt;
  }
  s.nome = texto_do_membro(u, "nome").value_or("");
  if (auto it = u.find("limite_desconto"); it != u.end() && it->is_number()) s.limite_desconto = it->get<double>();
  s.mudar_senha = inteiro_do_membro(u, "mudar_senha") == 1;
  s.armazem_id = armazem;

  auditoria::LinhaAuditoria linha;
  linha.utilizador_id = id;
  linha.acao = "LOGIN";
  linha.posto_id = posto_atual(estado).id;
  linha.origem = origem_atual();
  {
    auto c = estado.pool.obter();
    auditoria::gravar_auditoria_tx(c, linha);
  }
  registar_acesso(estado, id, login, "LOGIN", metodo);

  // Stored after the audit row, so an exception while writing that row leaves the caller without
  // the new session.
  definir_sessao(estado, s);
  return sessao_para_json(s);
}

void registar_conta_trocada(const EstadoApp& estado, int64_t id, const std::string& login, bool trocar) {
  if (!contexto_atual()) return;  // the desktop window simply replaces its session
  auto atual = sessao_atual(estado);
  // With no session held, or one of the same account, there is no switch to confirm or to log.
  if (!atual || atual->id == id) return;
  if (!trocar) throw erro_msg("Conta diferente: este aparelho tem a sessão de " + atual->nome + ".");
  registar_acesso(estado, id, login, "CONTA_TROCADA",
                  "saiu " + atual->nome + " (" + atual->login + ") deste aparelho");
}

}  // namespace mercalo::acesso

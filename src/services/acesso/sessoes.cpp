/*
 * Lists the open sessions and ends them, joining two sources: the remote sessions held by the rede
 * module and the single session of the program's own window, which goes by the id "local". Users
 * see and end their own; the permission over users is needed for those of others. The caller's own
 * session is recognised by comparing ids with token_sessao_atual.
 */
#include "services/acesso/sessoes.h"

#include <algorithm>

#include "acesso/registo_acessos.h"
#include "acesso/sessoes.h"
#include "core/erro.h"
#include "rede/sessoes_remotas.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

Json opcional(const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); }

}  // namespace

Json auth_sessoes(EstadoApp& estado, const rpc::auth::SessoesIn& in) {
  const bool todos = in.todos.value_or(false);
  Sessao s = todos ? exigir_permissao(estado, "sistema.utilizadores") : sessao_obrigatoria(estado);
  const std::string chave = token_sessao_atual();

  std::vector<Json> lista;
  for (const auto& r : rede::sessoes_remotas()) {
    if (!todos && r.utilizador_id != s.id) continue;
    lista.push_back({{"id", r.id},
                     {"utilizador_id", r.utilizador_id},
                     {"utilizador", r.utilizador},
                     {"aparelho", r.aparelho},
                     {"posto", r.posto},
                     {"local", r.local},
                     {"endereco", r.endereco},
                     {"entrada", opcional(r.entrada)},
                     {"ultimo", r.ultimo},
                     {"pela_internet", r.pela_internet},
                     {"actual", r.id == chave}});
  }
  // The window has no time of last call, so "ultimo" is null and the sort puts it after the remote
  // sessions that have one, unless it is the caller's own.
  if (auto janela = estado.sessao(); janela && (todos || janela->id == s.id)) {
    lista.push_back({{"id", "local"},
                     {"utilizador_id", janela->id},
                     {"utilizador", janela->nome},
                     {"aparelho", "Este computador (servidor)"},
                     {"posto", ""},
                     {"local", "No próprio computador"},
                     {"endereco", ""},
                     {"entrada", opcional(estado.sessao_desde())},
                     {"ultimo", nullptr},
                     {"pela_internet", false},
                     {"actual", chave == "local"}});
  }
  // The caller's own first; then the latest last call first; sessions
  // without a last call after all that have one.
  std::stable_sort(lista.begin(), lista.end(), [](const Json& a, const Json& b) {
    bool aa = a["actual"].get<bool>(), ab = b["actual"].get<bool>();
    if (aa != ab) return aa;
    const Json &ua = a["ultimo"], &ub = b["ultimo"];
    // Two nulls compare as equal, as a strict ordering requires, and the stable sort keeps their
    // order. With last calls at 10:05, none and 10:20 plus the caller's own, the result is own,
    // 10:20, 10:05, none.
    if (ua.is_null() || ub.is_null()) return !ua.is_null() && ub.is_null();
    // Compared as text, so the latest comes first only if the times share one fixed layout.
    return ua.get_ref<const std::string&>() > ub.get_ref<const std::string&>();
  });
  return {{"sessoes", Json(lista)}};
}

Json auth_terminar_sessao(EstadoApp& estado, const rpc::auth::TerminarSessaoIn& in) {
  Sessao s = sessao_obrigatoria(estado);
  // The owner must be found before the session ends, since both the permission check and the
  // access record need it. It stays empty if nobody is signed in at the window or the id is not
  // among the remote sessions.
  std::optional<int64_t> dono;
  if (in.id == "local") {
    if (auto janela = estado.sessao()) dono = janela->id;
  } else {
    for (const auto& r : rede::sessoes_remotas())
      if (r.id == in.id) dono = r.utilizador_id;
  }
  if (!dono) throw erro_msg("Esta sessão já terminou.");
  if (*dono != s.id) exigir_permissao(estado, "sistema.utilizadores");
  if (in.id == "local")
    estado.definir_sessao_janela(std::nullopt);
  else
    rede::terminar_sessao_remota(in.id);
  acesso::registar_acesso(estado, *dono, s.login, "SESSAO_TERMINADA",
                          "aparelho " + in.id + " terminado por " + s.nome);
  // Tells the caller whether the session just ended was its own.
  return {{"actual", in.id == token_sessao_atual()}};
}

Json auth_terminar_outras(EstadoApp& estado) {
  Sessao s = sessao_obrigatoria(estado);
  // The caller's token is passed as the session to keep. When nothing else was open, n is 0 and no
  // access record is written.
  int64_t n = acesso::terminar_sessoes_utilizador(estado, s.id, token_sessao_atual());
  if (n > 0) acesso::registar_acesso(estado, s.id, s.login, "SESSOES_TERMINADAS", std::to_string(n) + " aparelho(s)");
  return {{"terminadas", n}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_sessoes(Tabela& t) {
  t.adicionar("auth.sessoes", registo_opcional(&servicos::auth_sessoes));
  t.adicionar("auth.terminarSessao", com_registo(&servicos::auth_terminar_sessao));
  t.adicionar("auth.terminarOutras", sem_parametros(&servicos::auth_terminar_outras));
}

}  // namespace mercalo::rpc

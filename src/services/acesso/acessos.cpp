/*
 * Lists the log of sign-in and session events for users who hold the audit permission, and
 * registers that method. Rows come newest first, at most 2000, so a long period may lose its
 * oldest entries.
 */
#include "services/acesso/acessos.h"

#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json acessos_listar(EstadoApp& estado, const rpc::acessos::RegistoIn& in) {
  exigir_permissao(estado, "sistema.auditoria");
  std::optional<std::string> evento;
  // An empty text becomes null, which switches the event filter off in the query; otherwise it
  // would match only empty events.
  if (in.evento && !in.evento->empty()) evento = in.evento;
  return estado.pool.obter().linhas(
      "SELECT a.id, a.data_hora, a.evento, a.detalhe, COALESCE(u.nome, a.login) AS utilizador, a.login, "
      "p.descricao AS posto FROM acessos a LEFT JOIN utilizadores u ON u.id = a.utilizador_id "
      "LEFT JOIN postos p ON p.id = a.posto_id WHERE substr(a.data_hora, 1, 10) BETWEEN ?1 AND ?2 "
      "AND (?3 IS NULL OR a.utilizador_id = ?3) AND (?4 IS NULL OR a.evento = ?4) ORDER BY a.id DESC LIMIT 2000",
      {in.de, in.ate, in.utilizador_id, evento});
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_acessos(Tabela& t) { t.adicionar("acessos.listar", com_registo(&servicos::acessos_listar)); }

}  // namespace mercalo::rpc

/*
 * Lists the cost centres and creates or edits one. Listing only asks for a session, while saving
 * needs the tesouraria.fluxo permission, a description that is not blank once trimmed, and DESPESA
 * or RECEITA as its type. An id in the input selects the update; without one a row is inserted.
 */
#include "core/erro.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/tesouraria/tesouraria.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json tesouraria_centros(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  return db::linhas_json(estado.pool, "SELECT * FROM centros_custo ORDER BY tipo, descricao");
}

Json tesouraria_centro_guardar(EstadoApp& estado, const rpc::tesouraria::CentroIn& in) {
  exigir_permissao(estado, "tesouraria.fluxo");
  const std::string_view descricao = aparar_unicode(in.descricao);
  if (descricao.empty() || (in.tipo != "DESPESA" && in.tipo != "RECEITA"))
    throw erro_msg("Indique a descrição e o tipo.");
  auto db = estado.pool.obter();
  // A new centre is always active.
  if (!in.id)
    return {{"id", db.inserir("INSERT INTO centros_custo (descricao, tipo) VALUES (?, ?)", {descricao, in.tipo})}};
  // An omitted ativo is written as true, so an edit that leaves it out also reactivates the
  // centre. Zero rows changed means the id names no centre.
  if (db.executar("UPDATE centros_custo SET descricao = ?, tipo = ?, ativo = ? WHERE id = ?",
                  {descricao, in.tipo, in.ativo.value_or(true), *in.id}) == 0)
    throw Erro::nao_encontrado();
  return {{"id", *in.id}};
}

}  // namespace mercalo::servicos

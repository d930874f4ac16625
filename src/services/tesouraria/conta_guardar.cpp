/*
 * Creates a money account, or rewrites the one whose id is given, and answers with the id. The
 * permission and the input are checked before a connection is taken from the pool, so a refused
 * request never reaches the database.
 */
#include "core/erro.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/tesouraria/tesouraria.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json tesouraria_conta_guardar(EstadoApp& estado, const rpc::tesouraria::ContaIn& in) {
  exigir_permissao(estado, "tesouraria.fluxo");
  const std::string_view descricao = aparar_unicode(in.descricao);
  if (descricao.empty() || (in.tipo != "CAIXA" && in.tipo != "BANCO"))
    throw erro_msg("Indique a descrição e o tipo da conta.");
  // The order here is the placeholder order ?1 to ?8 of both statements; the update appends the id
  // as ?9. An omitted opening balance becomes 0 and an omitted ativo true, on updates as well.
  const std::vector<db::Parametro> valores = {
      descricao, in.tipo, in.banco, in.agencia, in.numero, in.iban, in.saldo_inicial.value_or(0),
      in.ativo.value_or(true)};
  auto db = estado.pool.obter();
  if (!in.id)
    return {{"id", db.inserir("INSERT INTO contas (descricao, tipo, banco, agencia, numero, iban, saldo_inicial, "
                              "ativo) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                              valores)}};
  auto com_id = valores;
  com_id.emplace_back(*in.id);
  // An id that names no account is refused: nothing is written.
  if (db.executar("UPDATE contas SET descricao=?1, tipo=?2, banco=?3, agencia=?4, numero=?5, iban=?6, "
                  "saldo_inicial=?7, ativo=?8 WHERE id=?9",
                  com_id) == 0)
    throw Erro::nao_encontrado();
  return {{"id", *in.id}};
}

}  // namespace mercalo::servicos

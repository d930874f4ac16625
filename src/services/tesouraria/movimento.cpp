/*
 * Records one movement of money in or out of an account, entered by hand, and answers with its id.
 * The input is checked first, then blanks are turned into a default date or a null document, and a
 * single insert stores the row with the session's user.
 */
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/tesouraria/tesouraria.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json tesouraria_movimento(EstadoApp& estado, const rpc::tesouraria::MovimentoIn& in) {
  const Sessao sessao = exigir_permissao(estado, "tesouraria.fluxo");
  if (in.tipo != "ENTRADA" && in.tipo != "SAIDA") throw erro_msg("Tipo de movimento inválido.");
  const std::string_view descricao = aparar_unicode(in.descricao);
  // The amount is positive for both types: the direction lives in tipo alone, and the reports give
  // SAIDA its minus sign.
  if (in.valor <= 0 || descricao.empty()) throw erro_msg("Indique o valor e a descrição.");
  // The record lets only a real date or a blank through: a blank means today.
  const std::string data = texto_opcional(in.data).value_or(hoje_iso());
  std::optional<std::string> documento;
  // A document reference made only of spaces is stored as null, not as empty text.
  if (in.documento)
    if (const std::string_view d = aparar_unicode(*in.documento); !d.empty()) documento = std::string(d);
  const int64_t id = estado.pool.obter().inserir(
      "INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, centro_custo_id, "
      "entidade_id, documento, utilizador_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {data, agora_iso(), in.conta_id, in.tipo, in.valor, descricao, in.centro_custo_id, in.entidade_id, documento,
       sessao.id});
  return {{"id", id}};
}

}  // namespace mercalo::servicos

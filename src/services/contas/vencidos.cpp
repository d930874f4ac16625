/*
 * Prepares the data of an overdue notice: the documents past their due date on one side, grouped
 * by entity with the contact details and a total for each. One query returns flat rows that repeat
 * the entity's columns. The loop then folds them into groups, splitting every row between the two
 * column lists below. The groups come out in order of entity name.
 */
#include "core/relogio.h"
#include "db/pool.h"
#include "services/contas/contas.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json contas_vencidos(EstadoApp& estado, const rpc::contas::VencidosIn& in) {
  sessao_obrigatoria(estado);
  // Used both to cap the upper limit and to count the days overdue. An upper limit that is absent,
  // empty, today or later is replaced by yesterday; the text comparison works because ISO dates
  // sort as dates.
  const std::string hoje = hoje_iso();
  const std::string grupo = grupo_do_tipo(in.tipo);
  // The notice never lists what falls due today or later.
  const std::string ate = in.ate && !in.ate->empty() && *in.ate < hoje ? *in.ate : ontem_iso();
  const std::optional<std::string> de = in.de && !in.de->empty() ? in.de : std::nullopt;

  // Name and contacts come from the entity's present record rather than from the document, and the
  // inner join leaves out a document whose entity does not exist.
  const Json linhas = estado.pool.obter().linhas(
      "SELECT d.id, d.numero_doc, t.descricao AS tipo_desc, d.data_emissao, "
      "COALESCE(d.data_vencimento, d.data_emissao) AS vencimento, d.total, d.valor_pendente, "
      "CAST(julianday(?1) - julianday(COALESCE(d.data_vencimento, d.data_emissao)) AS INTEGER) AS dias_atraso, "
      "d.doc_externo, d.entidade_id, e.nome, e.nif, e.endereco, e.localidade, e.telefone, e.email "
      "FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo JOIN entidades e ON e.id = d.entidade_id "
      "WHERE d.estado = 'N' AND d.valor_pendente > 0 AND t.grupo = ?2 "
      "AND COALESCE(d.data_vencimento, d.data_emissao) <= ?3 "
      "AND (?4 IS NULL OR COALESCE(d.data_vencimento, d.data_emissao) >= ?4) "
      "AND (?5 IS NULL OR d.entidade_id = ?5) "
      "ORDER BY e.nome, COALESCE(d.data_vencimento, d.data_emissao), d.id",
      {hoje, grupo, ate, de, in.entidade_id});

  // Each name here and in kDaEntidade must also be a column or alias of the query, since rows are
  // read by these keys.
  static constexpr const char* kDoDocumento[] = {"id",    "numero_doc",     "tipo_desc",   "data_emissao", "vencimento",
                                                 "total", "valor_pendente", "dias_atraso", "doc_externo"};
  static constexpr const char* kDaEntidade[] = {"entidade_id", "nome",     "nif",  "endereco",
                                                "localidade",  "telefone", "email"};
  Json grupos = Json::array();
  // Rows of entity 7 with 100, entity 7 with 50 and entity 9 with 30 give two groups: one of 150
  // with two documents and one of 30 with one.
  for (const auto& l : linhas) {
    Json documento = Json::object();
    for (const char* k : kDoDocumento) documento[k] = l[k];
    // Groups are runs of consecutive rows of one entity.
    if (!grupos.empty() && grupos.back()["entidade_id"] == l["entidade_id"]) {
      grupos.back()["total"] = grupos.back()["total"].get<int64_t>() + l["valor_pendente"].get<int64_t>();
      grupos.back()["documentos"].push_back(std::move(documento));
      continue;
    }
    Json g = Json::object();
    for (const char* k : kDaEntidade) g[k] = l[k];
    // The first row opens the group with its own pending amount; later rows add to it above.
    g["total"] = l["valor_pendente"];
    g["documentos"] = Json::array({std::move(documento)});
    grupos.push_back(std::move(g));
  }
  return {{"data", hoje}, {"entidades", std::move(grupos)}};
}

}  // namespace mercalo::servicos

/*
 * Works out what each seller earned in commission over a period, from document lines grouped by
 * seller and article family. The stored rates are read first, then one query gives a base per
 * group, and a loop turns each base into a commission and folds it into its seller's entry. The
 * sellers are summed last into the grand totals. Nothing is written to the database, so both the
 * report and the payroll posting can call it.
 */
#include <map>
#include <unordered_map>

#include "core/dinheiro.h"
#include "services/comissoes/comissoes.h"

namespace mercalo::servicos {

Json calcular_comissoes(const db::Pool& pool, const std::string& de, const std::string& ate) {
  auto db = pool.obter();
  std::unordered_map<int64_t, double> do_vendedor, da_familia;
  {
    auto q = db.consultar("SELECT tipo, ref_id, pct FROM comissao_taxas");
    while (q.passo()) (q.texto(0) == "VENDEDOR" ? do_vendedor : da_familia)[q.inteiro(1)] = q.real(2);
  }
  // A document without its own seller counts for the seller of its origin;
  // credit notes subtract.
  const Json grupos = db.linhas(
      "SELECT v.id AS vendedor_id, v.nome AS vendedor, a.familia_id, "
      "COALESCE(fa.descricao, '(sem família)') AS familia, COUNT(DISTINCT d.id) AS documentos, "
      "SUM(CASE WHEN d.tipo_codigo = 'NC' THEN -l.valor_liquido ELSE l.valor_liquido END) AS base "
      "FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id "
      "LEFT JOIN documentos o ON o.id = d.doc_origem_id "
      "JOIN funcionarios v ON v.id = COALESCE(d.vendedor_id, o.vendedor_id) "
      "LEFT JOIN artigos a ON a.id = l.artigo_id LEFT JOIN familias fa ON fa.id = a.familia_id "
      "WHERE d.tipo_codigo IN ('FT', 'FR', 'ND', 'NC') AND d.estado <> 'A' AND d.importado = 0 "
      "AND d.data_emissao BETWEEN ? AND ? "
      "GROUP BY v.id, a.familia_id ORDER BY v.nome, familia",
      {de, ate});

  // The key pairs the name with the id: the list comes out in byte order of the name, and two
  // sellers of the same name stay apart.
  std::map<std::pair<std::string, int64_t>, Json> vendedores;
  for (const auto& g : grupos) {
    const int64_t id = g["vendedor_id"].get<int64_t>();
    const auto proprio = do_vendedor.find(id);
    const double pct_vendedor = proprio == do_vendedor.end() ? 0.0 : proprio->second;
    // A family's rate replaces the seller's only for sellers with a rate.
    double pct = 0.0;
    // With a seller rate of 3 and a family rate of 5 the line pays 5; a family rate of 0 pays
    // nothing. A seller without a rate gets 0 even where the family has 5. Lines with no family
    // keep the seller's rate.
    if (pct_vendedor > 0) {
      pct = pct_vendedor;
      if (g["familia_id"].is_number())
        if (auto f = da_familia.find(g["familia_id"].get<int64_t>()); f != da_familia.end()) pct = f->second;
    }
    // SUM gives NULL when every value in the group is null, which counts here as 0.
    const int64_t base = g["base"].is_number() ? g["base"].get<int64_t>() : 0;
    // Rounded per family, so the seller's figure is the exact sum of the lines shown: a base of
    // 150000 at 2.5 gives 3750. A group where credit notes outweigh sales has a negative base and
    // lowers the seller's total.
    const int64_t comissao = arredondar_centimos(double(base) * pct / 100.0);

    Json& v = vendedores[{g["vendedor"].get<std::string>(), id}];
    // The lookup above creates a null entry for a seller seen for the first time; it must become
    // an object before the sums below read its members.
    if (v.is_null())
      v = {{"vendedor_id", id}, {"vendedor", g["vendedor"]}, {"pct", pct_vendedor}, {"base", 0},
           {"comissao", 0},     {"documentos", 0},           {"familias", Json::array()}};
    v["base"] = v["base"].get<int64_t>() + base;
    v["comissao"] = v["comissao"].get<int64_t>() + comissao;
    v["documentos"] = v["documentos"].get<int64_t>() + g["documentos"].get<int64_t>();
    v["familias"].push_back({{"familia_id", g["familia_id"]},
                             {"familia", g["familia"]},
                             {"base", base},
                             {"pct", pct},
                             {"comissao", comissao}});
  }
  Json lista = Json::array();
  int64_t base_total = 0, total = 0;
  for (auto& [chave, v] : vendedores) {
    base_total += v["base"].get<int64_t>();
    total += v["comissao"].get<int64_t>();
    lista.push_back(std::move(v));
  }
  return {{"de", de}, {"ate", ate}, {"vendedores", std::move(lista)}, {"base", base_total}, {"total", total}};
}

}  // namespace mercalo::servicos

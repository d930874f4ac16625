/*
 * Reads and saves the tables behind the payroll: settings, IRT brackets, rubric incidence, and the
 * departments, functions and categories. Reading gathers them into one object for any open
 * session, while each kind of save asks for its own permission. The settings go as text into
 * `config` under `rh.` keys, from which the engine takes its parameters.
 */
#include <algorithm>

#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "db/pool.h"
#include "services/rh/motor.h"
#include "services/rh/rh.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

Json rh_tabelas(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  Json r = Json::object();
  r["departamentos"] = db::linhas_json(estado.pool, "SELECT * FROM rh_departamentos ORDER BY descricao");
  r["funcoes"] = db::linhas_json(estado.pool, "SELECT * FROM rh_funcoes ORDER BY descricao");
  r["categorias"] = db::linhas_json(estado.pool, "SELECT * FROM rh_categorias ORDER BY descricao");
  r["rubricas"] = db::linhas_json(estado.pool, "SELECT * FROM rh_rubricas ORDER BY ordem");
  r["escaloes"] = db::linhas_json(estado.pool, "SELECT * FROM rh_irt_escaloes ORDER BY de");
  Json parametros = Json::object();
  // Each setting is looked up with the `rh.` prefix and returned under its bare name. The value
  // stays the stored text, not a number, and null tells a missing setting from one saved as "0".
  for (const char* chave :
       {"inss_trabalhador", "inss_empregador", "dias_uteis", "horas_dia", "acrescimo_horas_extra", "irt_independentes"}) {
    const auto v = ler_config_rh(estado.pool, std::string("rh.") + chave);
    parametros[chave] = v ? Json(*v) : Json(nullptr);
  }
  // Compares two optionals, so a missing key gives false just as "0" does; only the exact text "1"
  // gives true.
  parametros["tabela_confirmada"] = ler_config_rh(estado.pool, "rh.tabela_confirmada") == std::optional<std::string>("1");
  r["parametros"] = std::move(parametros);
  return r;
}

// Settings, brackets and rubric incidence change together: readers on other
// connections see the old table or the new one, never an emptied one.
Json rh_config_guardar(EstadoApp& estado, const rpc::rh::ConfigIn& in) {
  exigir_permissao(estado, "rh.configuracao");
  // The negated comparisons also refuse NaN, which a test for `<= 0` would let through.
  if (in.escaloes.empty() || !(in.dias_uteis > 0) || !(in.horas_dia > 0)) throw erro_msg("Parâmetros inválidos.");
  auto tx = db::iniciar_transacao(estado.pool);
  db::gravar_config(tx, "rh.inss_trabalhador", decimal_curto(in.inss_trabalhador));
  db::gravar_config(tx, "rh.inss_empregador", decimal_curto(in.inss_empregador));
  db::gravar_config(tx, "rh.dias_uteis", decimal_curto(in.dias_uteis));
  db::gravar_config(tx, "rh.horas_dia", decimal_curto(in.horas_dia));
  db::gravar_config(tx, "rh.acrescimo_horas_extra", decimal_curto(in.acrescimo_horas_extra));
  db::gravar_config(tx, "rh.tabela_confirmada", in.tabela_confirmada ? "1" : "0");
  // A rate that is absent or outside 0 to 100 leaves the stored one as it was, and the rest of the
  // save goes on.
  if (in.irt_independentes && *in.irt_independentes >= 0 && *in.irt_independentes <= 100)
    db::gravar_config(tx, "rh.irt_independentes", decimal_curto(*in.irt_independentes));
  // The list replaces the whole table, so a bracket left out of it is gone. The check for an empty
  // list above keeps the table from ending without brackets.
  tx.executar("DELETE FROM rh_irt_escaloes");
  for (const auto& e : in.escaloes)
    tx.executar("INSERT INTO rh_irt_escaloes (de, ate, parcela_fixa, taxa, excesso) VALUES (?, ?, ?, ?, ?)",
                {e.de, e.ate, e.parcela_fixa, e.taxa, e.excesso});
  // Rubrics are updated by code, never added or removed: one that is not in the list keeps its
  // values. A negative exemption is stored as 0, so -500 becomes 0.
  for (const auto& r : in.rubricas)
    tx.executar("UPDATE rh_rubricas SET incide_inss = ?, incide_irt = ?, isento_irt_ate = ? WHERE codigo = ?",
                {r.incide_inss, r.incide_irt, std::max<int64_t>(0, r.isento_irt_ate), r.codigo});
  tx.commit();
  return nullptr;
}

Json rh_tabela_guardar(EstadoApp& estado, const rpc::rh::TabelaIn& in) {
  exigir_permissao(estado, "rh.funcionarios");
  // Any other name leaves the pointer null and is refused before SQL is built; the name has to be
  // joined into the text because a `?` cannot stand for a table.
  const char* tabela = in.tabela == "departamentos" ? "rh_departamentos"
                       : in.tabela == "funcoes"     ? "rh_funcoes"
                       : in.tabela == "categorias"  ? "rh_categorias"
                                                    : nullptr;
  if (!tabela) throw erro_msg("Tabela inválida.");
  const std::string_view descricao = aparar_unicode(in.descricao);
  // Tested after trimming, so a description made only of blanks is refused too.
  if (descricao.empty()) throw erro_msg("Indique a descrição.");
  auto c = estado.pool.obter();
  // The table name comes from the three fixed names above, never from the caller.
  if (in.id) {
    c.executar(std::string("UPDATE ") + tabela + " SET descricao = ? WHERE id = ?", {descricao, *in.id});
    return {{"id", *in.id}};
  }
  return {{"id", c.inserir(std::string("INSERT INTO ") + tabela + " (descricao) VALUES (?)", {descricao})}};
}

}  // namespace mercalo::servicos

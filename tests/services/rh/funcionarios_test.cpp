// The employee file and the HR settings: conversions of the saved values,
// refusals that write nothing, the household and the lookup tables.
#include <gtest/gtest.h>

#include <cstdint>

#include "apoio/rh_de_teste.h"
#include "db/recusas.h"

namespace mercalo {
namespace {

using teste::LojaRh;

// A null ate leaves the bracket without an upper limit, as the last one in these tables is.
Json escalao_rh(int64_t de, Json ate, int64_t parcela, double taxa, int64_t excesso) {
  return {{"de", de}, {"ate", ate}, {"parcela_fixa", parcela}, {"taxa", taxa}, {"excesso", excesso}};
}

// A payload that is valid if its brackets are. irt_independentes and rubricas are left out on
// purpose, so that a test can add them or check what happens without them.
Json config_rh(Json escaloes) {
  return {{"inss_trabalhador", 3.5}, {"inss_empregador", 8}, {"dias_uteis", 22}, {"horas_dia", 8},
          {"acrescimo_horas_extra", 50}, {"tabela_confirmada", true}, {"escaloes", std::move(escaloes)}};
}

TEST(RhTabelas, ConfigGuardarRecusasEGravacao) {
  LojaRh rh;
  // A table without brackets is refused even though every other setting is valid.
  EXPECT_EQ(rh.loja.erro("rh.configGuardar", config_rh(Json::array())), "Parâmetros inválidos.");
  Json c = config_rh({escalao_rh(0, nullptr, 0, 0, 0)});
  c["dias_uteis"] = 0;
  EXPECT_EQ(rh.loja.erro("rh.configGuardar", c), "Parâmetros inválidos.");
  // The first fault is put back before the next is made, so that the negative hours alone explain
  // the second refusal.
  c["dias_uteis"] = 22;
  c["horas_dia"] = -1;
  EXPECT_EQ(rh.loja.erro("rh.configGuardar", c), "Parâmetros inválidos.");
  // The refused calls leave all 11 brackets in place, and the confirmation stays false although
  // each payload sent true.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_irt_escaloes"), 11);
  EXPECT_EQ(rh.loja.chamar("rh.tabelas")["parametros"]["tabela_confirmada"], false);

  // The second bracket starts one unit after the first ends.
  c = config_rh({escalao_rh(0, 100, 0, 0, 0), escalao_rh(101, nullptr, 5, 10.5, 100)});
  // Two values that are passed over without refusing the save: a rate of 150, which leaves the
  // stored 6.5 as it was, and the unknown code 999, which adds no row.
  c["irt_independentes"] = 150;
  c["rubricas"] = {{{"codigo", "002"}, {"incide_inss", false}, {"incide_irt", true}, {"isento_irt_ate", -5}},
                   {{"codigo", "999"}, {"incide_inss", true}, {"incide_irt", true}, {"isento_irt_ate", 1}}};
  EXPECT_EQ(rh.loja.chamar("rh.configGuardar", c), nullptr);
  const Json t = rh.loja.chamar("rh.tabelas");
  // The numbers come back as text, without needless decimals: 8 is "8" and 3.5 is "3.5". Only
  // tabela_confirmada is a real boolean.
  EXPECT_EQ(t["parametros"], (Json{{"inss_trabalhador", "3.5"}, {"inss_empregador", "8"}, {"dias_uteis", "22"},
                                  {"horas_dia", "8"}, {"acrescimo_horas_extra", "50"}, {"irt_independentes", "6.5"},
                                  {"tabela_confirmada", true}}));
  // Saving replaces the whole table: the 11 brackets give way to these two.
  ASSERT_EQ(t["escaloes"].size(), 2u);
  EXPECT_EQ(t["escaloes"][1]["ate"], nullptr);
  EXPECT_EQ(t["escaloes"][1]["taxa"], 10.5);
  EXPECT_EQ(t["rubricas"][1]["codigo"], "002");
  // The negative exemption limit of -5 is stored as 0, and false reads back as 0.
  EXPECT_EQ((Json{t["rubricas"][1]["incide_inss"], t["rubricas"][1]["isento_irt_ate"]}), (Json{0, 0}));
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_rubricas"), 23);
  EXPECT_EQ(t["funcoes"][0]["descricao"], "Fiel de armazém");  // ordered by description

  // Zero is a valid rate, unlike 150, and must be stored as "0" rather than be taken for a missing
  // value.
  c["irt_independentes"] = 0;
  c["tabela_confirmada"] = false;
  // Without the key the codes keep what was saved before, so 002 still has incide_inss at 0
  // further down.
  c.erase("rubricas");
  rh.loja.chamar("rh.configGuardar", c);
  const Json p = rh.loja.chamar("rh.tabelas")["parametros"];
  EXPECT_EQ((Json{p["irt_independentes"], p["tabela_confirmada"]}), (Json{"0", false}));
  EXPECT_EQ(rh.contar("SELECT incide_inss FROM rh_rubricas WHERE codigo = '002'"), 0);
  // With its row removed the rate reads as null: rh.tabelas supplies no default of its own.
  rh.executar("DELETE FROM config WHERE chave = 'rh.irt_independentes'");
  EXPECT_EQ(rh.loja.chamar("rh.tabelas")["parametros"]["irt_independentes"], nullptr);
}

TEST(RhTabelas, TabelaGuardar) {
  LojaRh rh;
  // The table name must match exactly, capitals included.
  EXPECT_EQ(rh.loja.erro("rh.tabelaGuardar", {{"tabela", "Funcoes"}, {"descricao", "Caixa"}}), "Tabela inválida.");
  EXPECT_EQ(rh.loja.erro("rh.tabelaGuardar", {{"tabela", "funcoes"}, {"descricao", "  \t"}}), "Indique a descrição.");
  // Without an id a row is added. The 7 follows the functions a new database already holds, so a
  // change to that initial list changes this number.
  EXPECT_EQ(rh.loja.chamar("rh.tabelaGuardar", {{"tabela", "funcoes"}, {"descricao", " Cozinheiro "}}), (Json{{"id", 7}}));
  // With an id the existing row is renamed and the same id is returned.
  EXPECT_EQ(rh.loja.chamar("rh.tabelaGuardar", {{"tabela", "categorias"}, {"id", 2}, {"descricao", "Médio"}}),
            (Json{{"id", 2}}));
  EXPECT_EQ(*rh.loja.pool().obter().texto("SELECT descricao FROM rh_funcoes WHERE id = 7"), "Cozinheiro");
  EXPECT_EQ(*rh.loja.pool().obter().texto("SELECT descricao FROM rh_categorias WHERE id = 2"), "Médio");
}

TEST(RhFuncionarios, GuardarConverteOsValores) {
  LojaRh rh;
  EXPECT_EQ(rh.loja.erro("rh.funcionarioGuardar", {{"nome", "   "}}), "O nome do funcionário é obrigatório.");
  // An array in place of an object counts as having no name, so the user sees this message and not
  // one about the format.
  EXPECT_EQ(rh.loja.erro("rh.funcionarioGuardar", Json::array({"Ana"})), "O nome do funcionário é obrigatório.");

  const int64_t id = rh.funcionario({{"nome", "  Ana Exemplo "}});
  Json f = rh.loja.chamar("rh.funcionario", {{"id", id}});
  // A name alone is enough to create an employee, and these are the defaults it gets. The
  // household is an empty array, not null.
  EXPECT_EQ((Json{f["nome"], f["nacionalidade"], f["tipo_contrato"], f["desconta_inss"], f["ativo"], f["agregado"]}),
            (Json{"Ana Exemplo", "Angolana", "INDETERMINADO", 1, 1, Json::array()}));

  rh.loja.chamar("rh.funcionarioGuardar",
                 {{"id", id}, {"nome", "Ana Exemplo"}, {"salario_base", 100.5}, {"sub_turno", -0.5}, {"ativo", false},
                  {"desconto_sindicato", "2"}, {"email", " "}, {"numero", 50}, {"id_origem", "X"}, {"criado_em", "ontem"},
                  {"honorario", 1e30}, {"departamento", "Comercial"}});
  f = rh.loja.chamar("rh.funcionario", {{"id", id}});
  // Halves round away from zero: 100.5 gives 101 and -0.5 gives -1. The text "2" for a percentage
  // becomes 0.0. A blank email, a number where text belongs and text where an id belongs all
  // become null. 1e30 is too big for the integer and stops at INT64_MAX.
  EXPECT_EQ((Json{f["salario_base"], f["sub_turno"], f["ativo"], f["desconto_sindicato"], f["email"], f["numero"],
                  f["id_origem"], f["honorario"]}),
            (Json{101, -1, 0, 0.0, nullptr, nullptr, nullptr, INT64_MAX}));
  // The creation time is not taken from the caller.
  EXPECT_NE(f["criado_em"], "ontem");

  // A text id is no id: it creates another employee.
  const int64_t outro = rh.funcionario({{"id", std::to_string(id)}, {"nome", "Outro"}});
  EXPECT_NE(outro, id);
  // A numeric id is always an update, so one that matches no row is refused and creates nobody.
  EXPECT_EQ(rh.loja.erro("rh.funcionarioGuardar", {{"id", 999}, {"nome", "Ninguém"}}), "Registo não encontrado.");
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM funcionarios"), 2);
}

TEST(RhFuncionarios, ValorNuloFalhaSemGravarNada) {
  LojaRh rh;
  // Each refusal names the field in Portuguese, never in SQLite's words.
  const std::pair<Json, std::string> recusas[] = {
      {{{"nome", "Ana"}, {"salario_base", nullptr}},
       "Falta o valor do campo «salario_base» (funcionarios): vazio ou de tipo errado."},
      {{{"nome", "Ana"}, {"salario_base", "cem mil"}},
       "O campo «salario_base» do funcionário tem de ser um número (recebido: \"cem mil\")."},
      {{{"nome", "Ana"}, {"funcao_id", {{"id", 1}}}},
       "O campo «funcao_id» do funcionário tem de ser um número (recebido: {\"id\":1})."},
  };
  // A null is reported as a missing value, while text and objects are quoted in the message as
  // JSON, quotation marks and braces included.
  for (const auto& [params, frase] : recusas) EXPECT_EQ(rh.loja.erro("rh.funcionarioGuardar", params), frase);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM funcionarios"), 0);

  // One household member sets dependentes to 1, which the failed update below would have cleared.
  const int64_t id = rh.funcionario({{"nome", "Ana"}, {"salario_base", 5}, {"agregado", {{{"nome", "Filho"}}}}});
  // A function that does not exist: the employee and the household stay as they were.
  EXPECT_EQ(rh.loja.erro("rh.funcionarioGuardar",
                         {{"id", id}, {"nome", "Mudada"}, {"funcao_id", 99}, {"agregado", Json::array()}}),
            db::kFraseChaveEstrangeira);
  const Json f = rh.loja.chamar("rh.funcionario", {{"id", id}});
  // The new name and the empty household were valid in themselves. They are dropped along with the
  // bad function because the save is one unit.
  EXPECT_EQ((Json{f["nome"], f["dependentes"], f["agregado"].size()}), (Json{"Ana", 1, 1}));
}

// An amount given as a boolean is a wrong type like any other, in the
// employee's hand-read record as in the decoded ones: refused, nothing stored.
TEST(RhFuncionarios, MontanteBooleanoRecusadoSemGravarNada) {
  LojaRh rh;
  const int64_t ana = rh.funcionario({{"nome", "Ana"}, {"salario_base", 5000}, {"sub_alimentacao", 700}});
  // The common start of the decoder's message. It ends with the opening backtick, and each case
  // adds the value and the closing one.
  const std::string decodificador = "Parâmetros inválidos: invalid type: boolean `";
  // false is tried as well as true, because it could easily pass for an amount of 0.
  for (const bool b : {true, false}) {
    const std::string texto = b ? "true" : "false";
    // guardado is a query with a single number as its result. For a new record it counts rows; for
    // a change to an existing one it reads the field itself, since a count would not reveal an
    // overwritten 700.
    const struct {
      std::string metodo;
      Json params;
      std::string frase;
      std::string guardado;  // what must not change
    } casos[] = {
        {"rh.funcionarioGuardar", {{"nome", "Rui"}, {"salario_base", b}},
         "O campo «salario_base» do funcionário tem de ser um número (recebido: " + texto + ").",
         "SELECT COUNT(*) FROM funcionarios"},
        {"rh.funcionarioGuardar", {{"id", ana}, {"nome", "Ana"}, {"sub_alimentacao", b}},
         "O campo «sub_alimentacao» do funcionário tem de ser um número (recebido: " + texto + ").",
         "SELECT sub_alimentacao FROM funcionarios WHERE id = " + std::to_string(ana)},
        {"rh.adiantamento",
         {{"funcionario_id", ana}, {"valor", b}, {"parcelas", 1}, {"ano", 2025}, {"mes", 11}},
         decodificador + texto + "`, expected i64", "SELECT COUNT(*) FROM rh_alteracoes"},
        {"caixa.abrir", {{"valor_inicial", b}}, decodificador + texto + "`, expected i64",
         "SELECT COUNT(*) FROM caixa_sessoes"},
    };
    for (const auto& c : casos) {
      // Read just before the call, so each case is compared with its own starting point.
      const int64_t antes = rh.contar(c.guardado);
      EXPECT_EQ(rh.loja.erro(c.metodo, c.params), c.frase) << c.params.dump();
      EXPECT_EQ(rh.contar(c.guardado), antes) << c.params.dump();
    }
  }
}

TEST(RhFuncionarios, AgregadoDefineDependentes) {
  LojaRh rh;
  // Of the four entries two are kept: the one with a blank name and the plain text are dropped
  // without an error.
  const int64_t id = rh.funcionario(
      {{"nome", "Ana"},
       {"agregado",
        {{{"nome", " Rui "}, {"parentesco", " Filho"}, {"data_nascimento", "2015-02-01"}},
         {{"nome", "  "}, {"parentesco", "Cônjuge"}},
         "texto",
         {{"nome", "Eva"}, {"parentesco", 3}}}}});
  Json f = rh.loja.chamar("rh.funcionario", {{"id", id}});
  EXPECT_EQ(f["dependentes"], 2);
  ASSERT_EQ(f["agregado"].size(), 2u);
  // The name is trimmed, but the kinship is stored as sent, blank included. A number in its place
  // becomes null without losing the member.
  EXPECT_EQ((Json{f["agregado"][0]["nome"], f["agregado"][0]["parentesco"], f["agregado"][1]["parentesco"]}),
            (Json{"Rui", " Filho", nullptr}));

  // Without a household the count is what the caller says; an empty one clears it.
  rh.loja.chamar("rh.funcionarioGuardar", {{"id", id}, {"nome", "Ana"}, {"dependentes", 3}});
  EXPECT_EQ(rh.loja.chamar("rh.funcionario", {{"id", id}})["dependentes"], 3);
  // The count given by the caller does not touch the household: dependentes says 3 while two
  // members are still stored.
  EXPECT_EQ(rh.loja.chamar("rh.agregados").size(), 2u);
  rh.loja.chamar("rh.funcionarioGuardar", {{"id", id}, {"nome", "Ana"}, {"agregado", Json::array()}});
  f = rh.loja.chamar("rh.funcionario", {{"id", id}});
  EXPECT_EQ((Json{f["dependentes"], f["agregado"]}), (Json{0, Json::array()}));
}

TEST(RhFuncionarios, PesquisaEVendedores) {
  LojaRh rh;
  // The three differ in what the searches look at: Carla has 50 inside her number, Bruno is
  // inactive with 50 inside his nif, and Abel is self-employed.
  rh.funcionario({{"nome", "Carla"}, {"numero", "150"}, {"departamento_id", 1}});
  rh.funcionario({{"nome", "Bruno"}, {"ativo", 0}, {"nif", "5001"}});
  rh.funcionario({{"nome", "Abel"}, {"independente", 1}});
  auto nomes = [&](const Json& filtro) {
    std::vector<std::string> r;
    for (const auto& f : rh.loja.chamar("rh.funcionarios", filtro)) r.push_back(f["nome"]);
    return r;
  };
  // A null filter is accepted. It lists active employees in order of name, which leaves Bruno out.
  EXPECT_EQ(nomes(nullptr), (std::vector<std::string>{"Abel", "Carla"}));
  // The blanks are trimmed, and the percent sign need not occur in the data: "150" and "5001" both
  // match through 50. Bruno appears because inactive employees are asked for.
  EXPECT_EQ(nomes({{"q", " 50% "}, {"inativos", true}}), (std::vector<std::string>{"Bruno", "Carla"}));
  // The search ignores case, and the department comes back as its name although only its id was
  // saved.
  EXPECT_EQ(rh.loja.chamar("rh.funcionarios", {{"q", "carla"}})[0]["departamento"], "Administração");
  const Json v = rh.loja.chamar("rh.vendedores");
  // Bruno is left out as inactive and Abel as self-employed, so Carla is the only seller.
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0]["nome"], "Carla");
}

// The amounts of an employee's record are within the money bounds, and the
// base salary is never below zero: a refusal names the field and writes nothing.
TEST(RhFuncionarios, ValoresForaDosLimitesRecusadosSemGravar) {
  LojaRh rh;
  const int64_t ana = rh.funcionario({{"nome", "Ana"}, {"salario_base", 30000000}});
  const std::string salario = "Valor inválido em salario base: entre 0,00 e 90\u00a0071\u00a0992\u00a0547\u00a0409,92 Kz.";
  // New and existing employees go through the same limits. The salary starts at 0, the other
  // amounts may go as far below zero as above it, and the union discount is a percentage. Values
  // such as 1e300 are refused here, not cut down to the limit.
  const std::pair<Json, std::string> recusas[] = {
      {{{"nome", "Rui"}, {"salario_base", -5000000}}, salario},
      {{{"nome", "Rui"}, {"salario_base", 99999999999999999}}, salario},
      {{{"nome", "Rui"}, {"salario_base", 1e300}}, salario},
      {{{"id", ana}, {"nome", "Ana"}, {"salario_base", -5000000}}, salario},
      {{{"id", ana}, {"nome", "Ana"}, {"sub_alimentacao", INT64_MAX}},
       "Valor inválido em sub alimentacao: entre \u221290\u00a0071\u00a0992\u00a0547\u00a0409,92 e 90\u00a0071\u00a0992\u00a0547\u00a0409,92 Kz."},
      {{{"id", ana}, {"nome", "Ana"}, {"abono_falhas", -1e17}},
       "Valor inválido em abono falhas: entre \u221290\u00a0071\u00a0992\u00a0547\u00a0409,92 e 90\u00a0071\u00a0992\u00a0547\u00a0409,92 Kz."},
      {{{"id", ana}, {"nome", "Ana"}, {"desconto_sindicato", 150}},
       "Valor inválido em desconto sindicato: entre 0 e 100 %."},
  };
  for (const auto& [params, frase] : recusas) EXPECT_EQ(rh.loja.erro("rh.funcionarioGuardar", params), frase) << params;
  // Only Ana is there: none of the refused new records was created.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM funcionarios"), 1);
  const Json f = rh.loja.chamar("rh.funcionario", {{"id", ana}});
  EXPECT_EQ((Json{f["salario_base"], f["sub_alimentacao"], f["abono_falhas"], f["desconto_sindicato"]}),
            (Json{30000000, 0, 0, 0.0}));
}

}  // namespace
}  // namespace mercalo

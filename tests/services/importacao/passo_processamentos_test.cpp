// The payroll history: months in order and never twice, payslips with their
// amounts and lines, fees, and the changes still to be processed.
#include <gtest/gtest.h>

#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "services/importacao/passos_rh.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;
using CamposReciboOrigem = std::initializer_list<std::pair<std::string, ValorOrigem>>;

// Checks how payroll tables of a source become local months, payslips, payslip lines, fees and
// pending changes. One test calls mes_origem directly. The others fill the test source, run the
// whole import through the fixture and compare what SQL reads back. Store and source live for one
// test, so a second importar() inside it meets the rows of the first, which is how repeat runs are
// tested. Amounts go in as units and are expected in hundredths: 10.5 becomes 1050.
TEST(MesOrigem, NumerosENomesDeMes) {
  // An empty mes means that the row yields no usable month. Month names are accepted in full or
  // shortened, in either case, and fractions are rounded: 2.5 gives 3 and "12,4" gives 12.
  struct Caso {
    LinhaOrigem linha;
    std::optional<int> mes;
  } casos[] = {
      {linha_origem({{"Mes", int64_t(3)}}), 3},
      {linha_origem({{"Mes", std::string("Março")}}), 3},
      {linha_origem({{"Mes", std::string("mar.")}}), 3},
      {linha_origem({{"Mes", std::string("MARÇO")}}), 3},
      {linha_origem({{"Mes", std::string("Dezembro")}}), 12},
      {linha_origem({{"Mes", std::string(" 12,4 ")}}), 12},
      {linha_origem({{"Mes", 2.5}}), 3},
      {linha_origem({{"Mes", int64_t(13)}}), std::nullopt},
      {linha_origem({{"Mes", std::string("0")}}), std::nullopt},
      {linha_origem({{"Mes", std::string("Sem mês")}}), std::nullopt},
      {linha_origem({{"MesExtenso", std::string("Maio")}}), 5},
      {linha_origem({{"Mes", std::monostate{}}, {"MesExtenso", std::string("Maio")}}), 5},
      // Only the first candidate present is read.
      {linha_origem({{"Mes", std::string("x")}, {"MesExtenso", std::string("Maio")}}), std::nullopt},
      {linha_origem({}), std::nullopt},
  };
  // The order of the names matters: a null Mes counts as absent, so MesExtenso gives 5, while an
  // unreadable "x" in Mes ends the search with no month.
  for (const Caso& c : casos) EXPECT_EQ(mes_origem(c.linha, {"Mes", "MesProcessamento", "MesExtenso"}), c.mes);
}

// Returns a copy of base with the extra fields laid over it; base itself stays as it was.
LinhaOrigem linha_com(const LinhaOrigem& base, CamposReciboOrigem mais) {
  LinhaOrigem l = base;
  // The extra fields go through linha_origem as well, so their keys take the same form as those in
  // base. Assigning by key lets an extra field replace one that base already has.
  for (auto& [k, v] : linha_origem(mais)) l[k] = v;
  return l;
}

// A payslip header of employee `funcionario` for a year and month.
LinhaOrigem recibo_origem(const std::string& funcionario, int64_t ano, ValorOrigem mes, CamposReciboOrigem mais = {}) {
  // mes is a ValorOrigem and not a number, so a test can give the month as 12 or as "Dezembro".
  return linha_com(linha_origem({{"IdFuncionario", funcionario}, {"Ano", ano}, {"Mes", mes}}), mais);
}

// Logs in, switches on the payroll part and supplies three employees before each test. They are
// stored in the order given, so A1, JOSÉ and D3 get the ids 1, 2 and 3 that the expected rows rely
// on.
struct ImportarProcessamentos : ::testing::Test {
  teste::LojaDeTeste loja;  // today is 2025-03-07
  teste::FonteDeTeste fonte;
  // Starts with no part of the import selected, so that a test sees only what it switches on
  // itself.
  Opcoes opcoes = teste::opcoes_importacao_vazias();
  ImportarProcessamentos() {
    // The imported months and fees carry this login as their utilizador_id, which is why the
    // expected rows show 1.
    loja.entrar_como_admin();
    opcoes.rh = true;
    // Employees 1, 2 and 3 as the staff step brings them.
    fonte.tabelas["tbRhFuncionarios"] = {
        linha_origem({{"Id", std::string("A1")}, {"Nome", std::string("Ana")}, {"NIF", std::string("111")},
                      {"NumeroINSS", std::string("S1")}}),
        linha_origem({{"Id", std::string("JOSÉ")}, {"Nome", std::string("José")}}),
        linha_origem({{"Id", std::string("D3")}, {"Nome", std::string("Diarista")}}),
    };
  }
  // Runs the complete import, staff included, against the current contents of fonte. Tests call it
  // again, sometimes after changing a table, to see what a later run adds.
  Json importar() { return importar_dados(loja.estado(), fonte, opcoes, "teste"); }
  // Gives the result as an array with one object per row, so an expected table can be written as
  // JSON and compared whole. The queries sort by id where the order of insertion is part of the
  // check.
  Json ler(const std::string& sql) { return loja.pool().obter().linhas(sql); }
  void executar(const std::string& sql) { loja.pool().obter().executar(sql); }
};

TEST_F(ImportarProcessamentos, MesesPorOrdemUmaSoVez) {
  // Both months are also in the source. January is processed here and must block the imported one;
  // the cancelled February must not. Their total of 7 differs from the imported totals, so a
  // mix-up would show.
  executar("INSERT INTO rh_processamentos (ano, mes, data, estado, utilizador_id, total_liquido) "
           "VALUES (2025, 1, '2025-01-28', 'PROCESSADO', 1, 7), (2025, 2, '2025-02-28', 'ANULADO', 1, 7)");
  // The rows are out of order on purpose, and the employee ids differ in case from the staff
  // table: "a1" and "josé" must still find A1 and JOSÉ.
  fonte.tabelas["tbRhProcessamentoCabessalho"] = {
      recibo_origem("A1", 2024, std::string("Dezembro"), {{"Liquido", 900.0}, {"Iliquido", 1000.0}}),
      recibo_origem("A1", 2024, int64_t(3), {{"Liquido", 100.0}}),
      recibo_origem("a1", 2023, std::string("mar."), {{"TotalLiquido", std::string("50,5")}}),
      recibo_origem("A1", 2024, int64_t(13), {{"Liquido", 1.0}}),       // no such month: left out
      recibo_origem("A1", 2025, int64_t(1), {{"Liquido", 1.0}}),        // processed here already
      recibo_origem("A1", 2025, std::string("Fev"), {{"Liquido", 2.0}}),  // cancelled here: imported
      recibo_origem("josé", 2024, std::string("Dezembro"), {{"Liquido", 100.0}}),
      recibo_origem("X9", 2022, int64_t(6), {{"Liquido", 5.0}}),          // nobody known: an empty month
      linha_origem({{"IdFuncionario", std::string("A1")}, {"Mes", int64_t(5)}}),  // no year
  };
  Json r = importar();
  // The five months are 2022-06, 2023-03, 2024-03, 2024-12 and 2025-02. The five payslips are
  // spread differently: December 2024 has two, and June 2022 has none because its only employee is
  // unknown.
  EXPECT_EQ(teste::contagem_importada(r, "Processamentos salariais (meses)"), 5);
  EXPECT_EQ(teste::contagem_importada(r, "Recibos de salário"), 5);
  // Sorting by id shows that the months were inserted in calendar order and not in source order.
  // Each gets the 28th as its date, and its total is the sum of the net amounts of its payslips:
  // December 2024 has 900 + 100, stored as 100000.
  EXPECT_EQ(ler("SELECT ano, mes, data, estado, utilizador_id, total_liquido, pago, importado FROM rh_processamentos "
                "WHERE importado = 1 ORDER BY id"),
            Json::parse(R"([
  {"ano":2022,"mes":6,"data":"2022-06-28","estado":"PROCESSADO","utilizador_id":1,"total_liquido":0,"pago":1,"importado":1},
  {"ano":2023,"mes":3,"data":"2023-03-28","estado":"PROCESSADO","utilizador_id":1,"total_liquido":5050,"pago":1,"importado":1},
  {"ano":2024,"mes":3,"data":"2024-03-28","estado":"PROCESSADO","utilizador_id":1,"total_liquido":10000,"pago":1,"importado":1},
  {"ano":2024,"mes":12,"data":"2024-12-28","estado":"PROCESSADO","utilizador_id":1,"total_liquido":100000,"pago":1,"importado":1},
  {"ano":2025,"mes":2,"data":"2025-02-28","estado":"PROCESSADO","utilizador_id":1,"total_liquido":200,"pago":1,"importado":1}])"));
  // The January payslip from the source must not be attached to the month that was processed here.
  EXPECT_EQ(ler("SELECT count(*) AS n FROM rh_recibos r JOIN rh_processamentos p ON p.id = r.processamento_id "
                "WHERE p.ano = 2025 AND p.mes = 1")[0]["n"],
            0);

  // A second run adds no month; a month cancelled here in between comes back.
  executar("UPDATE rh_processamentos SET estado = 'ANULADO' WHERE ano = 2023");
  // Only March 2023 is free again after the cancellation, so one month and its single payslip are
  // imported.
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Processamentos salariais (meses)"), 1);
  EXPECT_EQ(teste::contagem_importada(r, "Recibos de salário"), 1);
  // The month just brought back now blocks its own repetition, although the cancelled row for the
  // same month is still there.
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Processamentos salariais (meses)"), 0);
  EXPECT_EQ(teste::contagem_importada(r, "Recibos de salário"), 0);
  // Two months entered here, five from the first run and one from the second make 8. Cancelled
  // months stay in the table, and so do their payslips: 5 + 1 gives the 6 below.
  EXPECT_EQ(ler("SELECT count(*) AS n FROM rh_processamentos")[0]["n"], 8);
  EXPECT_EQ(ler("SELECT count(*) AS n FROM rh_recibos")[0]["n"], 6);
}

// Covers the amounts a payslip derives when the source leaves them out, and the personal details
// it takes from the header or, failing that, from the employee.
TEST_F(ImportarProcessamentos, ValoresDoRecibo) {
  fonte.tabelas["tbRhProcessamentoCabessalho"] = {
      // Without a gross amount: the gross is the net and nothing is deducted.
      recibo_origem("A1", 2024, int64_t(1), {{"Liquido", 1000.0}}),
      // No employer contribution: 8 % of the INSS base.
      recibo_origem("JOSÉ", 2024, int64_t(1),
                    {{"Liquido", 90000.0}, {"Iliquido", 100000.0}, {"INSSEmpresa", int64_t(0)},
                     {"BaseTributavelINSS", int64_t(100000)}, {"INSS", 3000.0}, {"SalarioBase", 95000.0},
                     {"BaseIRT", 97000.0}, {"IRT", 7000.0}, {"Nome", std::string("José Recibo")},
                     {"Departamento", std::string("Loja")}, {"Funcao", std::string("Caixa")},
                     {"Categoria", std::string("C1")}, {"pagto_IBAN", std::string("AO06 1")}}),
      recibo_origem("A1", 2024, int64_t(2),
                    {{"Liquido", 500.0}, {"TotalIliquido", 400.0}, {"ContribuicaoINSSEmpresa", 12.34}}),
  };
  importar();
  // The second payslip has an employer contribution of 0 and a base of 100000, so 8 % gives 8000,
  // stored as 800000; its deductions are 100000 - 90000 = 10000. The third has a gross of 400
  // below its net of 500, and its deductions stay at 0 instead of going negative. Its given
  // contribution of 12.34 is kept as 1234. "José Recibo" in the header wins over the employee's
  // own name, while A1 gets name, NIF and INSS number from the staff row.
  EXPECT_EQ(ler("SELECT funcionario_id, numero, nome, nif, inss_numero, departamento, funcao, categoria, iban, provincia, "
                "municipio, banco, salario_base, total_remuneracoes, base_inss, inss_trabalhador, inss_empregador, "
                "base_irt, irt, total_descontos, liquido FROM rh_recibos ORDER BY id"),
            Json::parse(R"([
  {"funcionario_id":1,"numero":"A1","nome":"Ana","nif":"111","inss_numero":"S1","departamento":null,"funcao":null,
   "categoria":null,"iban":null,"provincia":null,"municipio":null,"banco":null,"salario_base":0,
   "total_remuneracoes":100000,"base_inss":0,"inss_trabalhador":0,"inss_empregador":0,"base_irt":0,"irt":0,
   "total_descontos":0,"liquido":100000},
  {"funcionario_id":2,"numero":"JOSÉ","nome":"José Recibo","nif":null,"inss_numero":null,"departamento":"Loja",
   "funcao":"Caixa","categoria":"C1","iban":"AO06 1","provincia":null,"municipio":null,"banco":null,
   "salario_base":9500000,"total_remuneracoes":10000000,"base_inss":10000000,"inss_trabalhador":300000,
   "inss_empregador":800000,"base_irt":9700000,"irt":700000,"total_descontos":1000000,"liquido":9000000},
  {"funcionario_id":1,"numero":"A1","nome":"Ana","nif":"111","inss_numero":"S1","departamento":null,"funcao":null,
   "categoria":null,"iban":null,"provincia":null,"municipio":null,"banco":null,"salario_base":0,
   "total_remuneracoes":40000,"base_inss":0,"inss_trabalhador":0,"inss_empregador":1234,"base_irt":0,"irt":0,
   "total_descontos":0,"liquido":50000}])"));
}

// Checks how lines find their payslip and how the type of each line is chosen.
TEST_F(ImportarProcessamentos, LinhasDoReciboETipos) {
  // JOSÉ comes first so that his payslip gets id 1 and the one of A1 gets id 2; the queries below
  // select by these ids.
  fonte.tabelas["tbRhProcessamentoCabessalho"] = {recibo_origem("JOSÉ", 2024, int64_t(5), {{"Liquido", 1.0}}),
                                                  recibo_origem("A1", 2024, int64_t(5), {{"Liquido", 1.0}})};
  // The movement decides the type only for codes unknown here. Text starting with D in either
  // case, "-1" and 2 mean a deduction; 1 or no movement at all means a remuneration. A line
  // without a code goes under OUT.
  struct Caso {
    std::optional<std::string> codigo;
    std::optional<ValorOrigem> movimento;
    const char* rubrica;
    const char* tipo;
  } casos[] = {
      {"001", std::string("D"), "001", "REMUNERACAO"},   // a known rubric keeps its own type
      {"101", std::string("Remuneração"), "101", "DESCONTO"},
      {"X1", std::string("Desconto"), "X1", "DESCONTO"},
      {"X2", std::string("d"), "X2", "DESCONTO"},
      {"X3", std::string("-1"), "X3", "DESCONTO"},
      {"X4", int64_t(2), "X4", "DESCONTO"},
      {"X5", std::string("Remuneração"), "X5", "REMUNERACAO"},
      {"X6", int64_t(1), "X6", "REMUNERACAO"},
      {std::nullopt, std::nullopt, "OUT", "REMUNERACAO"},
  };
  // This must be a reference: a copy would take the lines and leave the source table empty.
  auto& linhas = fonte.tabelas["tbRhProcessamentoRecibo"];
  for (const Caso& c : casos) {
    // These lines name year and month in other columns than the header does, and the month as
    // text. They must still meet the header that has Ano 2024 and Mes 5.
    LinhaOrigem l = linha_origem({{"IdFuncionario", std::string("josé")}, {"AnoProcessamento", int64_t(2024)},
                                  {"MesExtenso", std::string("Maio")}, {"Valor", 10.5}});
    // The field is left out when the case has none, so the row lacks the column altogether. Keys
    // written directly into a row are in lower case.
    if (c.codigo) l["coddescritivo"] = *c.codigo;
    if (c.movimento) l["movimento"] = *c.movimento;
    linhas.push_back(l);
  }
  // Uses the other set of column names, with a quantity as text: "2,5" must become 2.5. Without a
  // movement, the line is a remuneration.
  linhas.push_back(linha_origem({{"IdFuncionario", std::string("A1")}, {"Ano", int64_t(2024)}, {"Mes", int64_t(5)},
                                 {"Codigo", std::string("002")}, {"Descritivo", std::string("Alimentação")},
                                 {"QTD", std::string("2,5")}, {"Valor", int64_t(300)}}));
  // Lines of another month, year or employee belong to no payslip here.
  linhas.push_back(linha_origem({{"IdFuncionario", std::string("A1")}, {"Ano", int64_t(2024)}, {"Mes", int64_t(6)}}));
  linhas.push_back(linha_origem({{"IdFuncionario", std::string("A1")}, {"Ano", int64_t(2023)}, {"Mes", int64_t(5)}}));
  linhas.push_back(linha_origem({{"IdFuncionario", std::string("D3")}, {"Ano", int64_t(2024)}, {"Mes", int64_t(5)}}));
  importar();

  const Json jose = ler("SELECT rubrica, descricao, tipo, quantidade, valor FROM rh_recibo_linhas WHERE recibo_id = 1 "
                        "ORDER BY id");
  // Stops the test on a wrong size, because the loop below indexes jose by the position of the
  // case.
  ASSERT_EQ(jose.size(), std::size(casos));
  for (size_t i = 0; i < std::size(casos); ++i) {
    EXPECT_EQ(jose[i]["rubrica"], casos[i].rubrica) << i;
    // Without a description in the source, the rubric code serves as the description.
    EXPECT_EQ(jose[i]["descricao"], casos[i].rubrica) << i;
    EXPECT_EQ(jose[i]["tipo"], casos[i].tipo) << i;
    // A missing quantity stays null on a payslip line; it does not become 0 or 1.
    EXPECT_EQ(jose[i]["quantidade"], nullptr) << i;
    EXPECT_EQ(jose[i]["valor"], 1050) << i;
  }
  // Selecting everything outside payslip 1 also catches a stray line: the three rows of another
  // month, year or employee would appear here if they had been attached to a payslip.
  EXPECT_EQ(ler("SELECT recibo_id, rubrica, descricao, tipo, quantidade, valor FROM rh_recibo_linhas WHERE recibo_id <> 1"),
            Json::parse(R"([{"recibo_id":2,"rubrica":"002","descricao":"Alimentação","tipo":"REMUNERACAO",
                            "quantidade":2.5,"valor":30000}])"));
}

// Checks the type, the defaults and the repeat rule of imported fees, which are matched to
// employees just as payslips are.
TEST_F(ImportarProcessamentos, HonorariosPorTipo) {
  struct Caso {
    std::optional<std::string> tipo_processamento;
    const char* tipo;
  } casos[] = {{"Diarista", "DIA"}, {"Por hora", "HORA"}, {"Mensal", "MENSAL"}, {std::nullopt, "MENSAL"}};
  auto& honorarios = fonte.tabelas["tbRhProcesamentoHonorarios"];
  for (size_t i = 0; i < std::size(casos); ++i) {
    // The months run from 1 to 4, one per case, so that rows with equal amounts are still distinct
    // fees.
    LinhaOrigem l = linha_origem({{"IdDiarista", std::string("d3")}, {"Ano", int64_t(2024)}, {"Mes", int64_t(i + 1)},
                                  {"Iliquido", 1000.0}, {"Honorario", 100.0}, {"TotalLiquido", 935.0}});
    if (casos[i].tipo_processamento) l["tipoprocessamento"] = *casos[i].tipo_processamento;
    honorarios.push_back(l);
  }
  // Only the first row gets days, tax and a date; the others show what is filled in without them.
  honorarios[0]["totaldias"] = int64_t(10);
  honorarios[0]["irtporcento"] = 6.5;
  honorarios[0]["irt"] = 65.0;
  honorarios[0]["dataprocessamento"] = std::string("2024-01-31 12:00:00");
  // Neither this unknown person nor the row without a month may be imported, so 4 of the 6 rows
  // count.
  honorarios.push_back(linha_origem({{"IdDiarista", std::string("zz")}, {"Ano", int64_t(2024)}, {"Mes", int64_t(1)}}));
  honorarios.push_back(linha_origem({{"IdFuncionario", std::string("D3")}, {"Ano", int64_t(2024)}}));  // no month

  Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Honorários (histórico)"), 4);
  const Json linhas = ler("SELECT funcionario_id, data, ano, mes, tipo, valor_base, quantidade, iliquido, irt_pct, irt, "
                          "liquido, descricao, estado, pago, utilizador_id, importado FROM rh_honorarios ORDER BY id");
  ASSERT_EQ(linhas.size(), std::size(casos));
  for (size_t i = 0; i < std::size(casos); ++i) EXPECT_EQ(linhas[i]["tipo"], casos[i].tipo) << i;
  // The fee of 100 is the base value and the 10 days are the quantity. The time is cut from the
  // date, and 6.5 % of 1000 agrees with the 65 given as tax.
  EXPECT_EQ(linhas[0], Json::parse(R"({"funcionario_id":3,"data":"2024-01-31","ano":2024,"mes":1,"tipo":"DIA",
    "valor_base":10000,"quantidade":10.0,"iliquido":100000,"irt_pct":6.5,"irt":6500,"liquido":93500,
    "descricao":"Importado do DORUNA","estado":"PROCESSADO","pago":1,"utilizador_id":1,"importado":1})"));
  // Without a date, the 28th of the fee's month is used; this row is for month 2. The quantity
  // then defaults to 1 and the tax rate to 0.
  EXPECT_EQ(linhas[1]["data"], "2024-02-28");
  EXPECT_EQ(linhas[1]["quantidade"], 1.0);
  EXPECT_EQ(linhas[1]["irt_pct"], 0.0);
  // Receiving an imported fee marks the employee as independent: only D3 has fees here.
  EXPECT_EQ(ler("SELECT independente FROM funcionarios ORDER BY id"),
            Json::parse(R"([{"independente":0},{"independente":0},{"independente":1}])"));

  // The same employee, year, month and gross amount is not imported twice;
  // another gross amount is.
  honorarios[3]["iliquido"] = 1001.0;
  // The April row now has a gross of 1001 instead of 1000, so it alone counts as new; the other
  // three are recognised.
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Honorários (histórico)"), 1);
}

// Checks which monthly changes and salary advances still count as pending, and which of them are
// refused with a warning.
TEST_F(ImportarProcessamentos, AlteracoesPorProcessarEAdiantamentos) {
  // "Não processado" must be pending although it contains the word for processed. The rows already
  // processed use 006, a code known here, so only their state can keep them out.
  struct Caso {
    std::optional<std::string> estado;
    std::string rubrica;
    bool importada;
  } casos[] = {
      {"Processado", "006", false},   {"PROCESSADA", "006", false}, {"sim", "006", false},
      {"1", "006", false},            {"Não processado", "015", true}, {"Pendente", "018", true},
      {"0", "016", true},             {std::nullopt, "017", true},
      {std::nullopt, "1", false},  // a code that is no local rubric ("001" is)
      {"Pendente", "999", false},     {std::nullopt, "ABC", false},
  };
  auto& alteracoes = fonte.tabelas["tbRhAlteracoesMensais"];
  for (const Caso& c : casos) {
    LinhaOrigem l = linha_origem({{"IdFuncionario", std::string("a1")}, {"AnoProcessamento", int64_t(2025)},
                                  {"MesProcessamento", std::string("Abril")}, {"CodDescritivo", c.rubrica},
                                  {"Valor", 25.0}, {"QTD", std::string("1,5")}, {"Descritivo", std::string("Extra")}});
    if (c.estado) l["statusprocessamento"] = *c.estado;
    alteracoes.push_back(l);
  }
  alteracoes.push_back(linha_origem({{"IdFuncionario", std::string("a1")}, {"Ano", int64_t(2025)}, {"Mes", int64_t(4)}}));  // no rubric
  alteracoes.push_back(linha_origem({{"IdFuncionario", std::string("nin")}, {"Ano", int64_t(2025)}, {"Mes", int64_t(4)},
                                     {"Codigo", std::string("006")}}));  // nobody known
  // The instalment amount is preferred to the full one: the first advance gives 5000 and not
  // 15000. The second has no instalment and takes 15000, and the third is already processed.
  fonte.tabelas["tbRhAdiantamentoSalario"] = {
      linha_origem({{"IdFuncionario", std::string("JOSÉ")}, {"Ano", int64_t(2025)}, {"Mes", int64_t(4)},
                    {"ValorParcela", 5000.0}, {"Valor", 15000.0}, {"Parcela", int64_t(2)}}),
      linha_origem({{"IdFuncionario", std::string("JOSÉ")}, {"Ano", int64_t(2025)}, {"Mes", int64_t(5)},
                    {"Valor", 15000.0}, {"Estado", std::string("pend.")}}),
      linha_origem({{"IdFuncionario", std::string("JOSÉ")}, {"Ano", int64_t(2025)}, {"Mes", int64_t(6)},
                    {"Valor", 15000.0}, {"Estado", std::string("processado")}}),
  };

  // The 3 are the codes "1", "999" and "ABC". The row without a rubric and the one of an unknown
  // employee are dropped without being counted here.
  const std::string aviso =
      "3 alteração(ões) mensal(is) com rubricas que não existem no Mercalo não foram importadas; lance-as em "
      "Alterações do Mês.";
  Json r = importar();
  // Four changes and two advances share one count.
  EXPECT_EQ(teste::contagem_importada(r, "Alterações e adiantamentos por processar"), 6);
  EXPECT_EQ(r["avisos"].back(), aviso);
  // Advances are stored as changes under rubric 102, after the ordinary changes. The date is the
  // store's today, while ano and mes come from the source row.
  EXPECT_EQ(ler("SELECT funcionario_id, ano, mes, rubrica, quantidade, valor, descricao, data, processado "
                "FROM rh_alteracoes ORDER BY id"),
            Json::parse(R"([
  {"funcionario_id":1,"ano":2025,"mes":4,"rubrica":"015","quantidade":1.5,"valor":2500,"descricao":"Extra","data":"2025-03-07","processado":0},
  {"funcionario_id":1,"ano":2025,"mes":4,"rubrica":"018","quantidade":1.5,"valor":2500,"descricao":"Extra","data":"2025-03-07","processado":0},
  {"funcionario_id":1,"ano":2025,"mes":4,"rubrica":"016","quantidade":1.5,"valor":2500,"descricao":"Extra","data":"2025-03-07","processado":0},
  {"funcionario_id":1,"ano":2025,"mes":4,"rubrica":"017","quantidade":1.5,"valor":2500,"descricao":"Extra","data":"2025-03-07","processado":0},
  {"funcionario_id":2,"ano":2025,"mes":4,"rubrica":"102","quantidade":0.0,"valor":500000,"descricao":"Adiantamento (DORUNA) — parcela 2","data":"2025-03-07","processado":0},
  {"funcionario_id":2,"ano":2025,"mes":5,"rubrica":"102","quantidade":0.0,"valor":1500000,"descricao":"Adiantamento (DORUNA) — parcela ","data":"2025-03-07","processado":0}])"));
}

// Gives every payroll table something to import and then runs twice, comparing the row counts of
// all five target tables.
TEST_F(ImportarProcessamentos, SegundaImportacaoNadaAcrescenta) {
  fonte.tabelas["tbRhProcessamentoCabessalho"] = {recibo_origem("A1", 2024, int64_t(1), {{"Liquido", 10.0}})};
  fonte.tabelas["tbRhProcessamentoRecibo"] = {
      linha_origem({{"IdFuncionario", std::string("A1")}, {"Ano", int64_t(2024)}, {"Mes", int64_t(1)},
                    {"Codigo", std::string("001")}, {"Valor", 10.0}})};
  fonte.tabelas["tbRhProcesamentoHonorarios"] = {
      linha_origem({{"IdDiarista", std::string("D3")}, {"Ano", int64_t(2024)}, {"Mes", int64_t(1)}, {"Iliquido", 5.0}})};
  fonte.tabelas["tbRhAlteracoesMensais"] = {
      linha_origem({{"IdFuncionario", std::string("A1")}, {"Ano", int64_t(2025)}, {"Mes", int64_t(4)},
                    {"Codigo", std::string("006")}, {"Quantidade", 2.0}}),
      linha_origem({{"IdFuncionario", std::string("A1")}, {"Ano", int64_t(2025)}, {"Mes", int64_t(4)},
                    {"Codigo", std::string("X")}})};
  fonte.tabelas["tbRhAdiantamentoSalario"] = {
      linha_origem({{"IdFuncionario", std::string("A1")}, {"Ano", int64_t(2025)}, {"Mes", int64_t(4)}, {"Valor", 3.0}})};
  const char* tabelas[] = {"rh_processamentos", "rh_recibos", "rh_recibo_linhas", "rh_honorarios", "rh_alteracoes"};
  // Returns the counts in the order of tabelas, so the arrays below read as months, payslips,
  // lines, fees and changes.
  auto contar = [&] {
    Json n = Json::array();
    for (const char* t : tabelas) n.push_back(ler(std::string("SELECT count(*) AS n FROM ") + t)[0]["n"]);
    return n;
  };
  const Json primeira = importar();
  // The last 2 are the change under 006 and the advance; the change under X is refused.
  EXPECT_EQ(contar(), Json::parse("[1,1,1,1,2]"));
  const Json segunda = importar();
  EXPECT_EQ(contar(), Json::parse("[1,1,1,1,2]"));
  // The staff count is 3 again because existing employees are counted too, while the history sets
  // count only new rows. The raw string needs the delimiter j because its text contains a closing
  // bracket followed by a quote, which would end a plain one.
  EXPECT_EQ(segunda["contagens"], Json::parse(R"j([
    {"conjunto":"Funcionários","registos":3},
    {"conjunto":"Processamentos salariais (meses)","registos":0},
    {"conjunto":"Recibos de salário","registos":0},
    {"conjunto":"Honorários (histórico)","registos":0},
    {"conjunto":"Alterações e adiantamentos por processar","registos":0}])j"));
  // Each run gives its warnings once: the staff reminder and the one refused change.
  EXPECT_EQ(segunda["avisos"], primeira["avisos"]);
  EXPECT_EQ(segunda["avisos"].size(), 2u);
}

}  // namespace
}  // namespace mercalo::importacao

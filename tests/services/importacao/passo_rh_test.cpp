// Staff records: lookups, employees matched by their source key, family
// members replaced per employee, holiday periods without duplicates.
#include <gtest/gtest.h>

#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "services/importacao/passos_rh.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;

// Checks how staff rows of a source become employees, lookup entries, family members and holiday
// periods. Each test fills the source tables, runs the whole import with only the staff option on
// and compares what SQL then returns. Employees come first in that chain: family and holiday rows
// are attached through the employee's source key, and without any employee nothing else is
// written. Several tests import twice, to show which values the source takes back, which local
// ones survive and which rows are not added again.
const char* const kAvisoFuncionarios =
    "Funcionários importados: confirme subsídios, IBAN e a tabela de IRT na Configuração Salarial antes do primeiro "
    "processamento.";

// An employee row of the source with the columns given, keyed by `Id`.
LinhaOrigem funcionario_origem(const std::string& id, const std::string& nome,
                               std::initializer_list<std::pair<std::string, ValorOrigem>> mais = {}) {
  // `id` and `nome` are set after the extra columns, so they win if `mais` names them too. Keys
  // written directly are in lower case, here and in the tests below.
  LinhaOrigem l = linha_origem(mais);
  l["id"] = id;
  l["nome"] = nome;
  return l;
}

// Holds one store and one source per test, with the administrator signed in before any import.
// `opcoes` starts empty and gets only `rh`, so no other step contributes counts or warnings to the
// results compared below. Calling `importar` again on the same fixture is how a test makes a
// second run, since the store keeps what the first one wrote.
struct ImportarRh : ::testing::Test {
  teste::LojaDeTeste loja;  // today is 2025-03-07
  teste::FonteDeTeste fonte;
  Opcoes opcoes = teste::opcoes_importacao_vazias();
  ImportarRh() {
    loja.entrar_como_admin();
    opcoes.rh = true;
  }
  Json importar() { return importar_dados(loja.estado(), fonte, opcoes, "teste"); }
  Json ler(const std::string& sql) { return loja.pool().obter().linhas(sql); }
  void executar(const std::string& sql) { loja.pool().obter().executar(sql); }
};

// The contract text is matched loosely, with or without accents and in either case, and what is
// not recognised, or is absent, becomes "Indeterminado". That word contains "determinado", so both
// are listed: a plain search for the shorter one would turn permanent contracts into fixed-term
// ones.
TEST_F(ImportarRh, TiposDeContrato) {
  struct Caso {
    std::optional<std::string> contrato;
    const char* esperado;
  } casos[] = {{"Contrato a prazo", "Determinado"},
               {"ESTÁGIO", "Estágio"},
               {"estagio", "Estágio"},
               {"Prestador de serviços", "Prestação de serviços"},
               {"Efectivo", "Indeterminado"},
               {std::nullopt, "Indeterminado"},
               {"Indeterminado", "Indeterminado"},
               {"Determinado", "Determinado"}};
  for (size_t i = 0; i < std::size(casos); ++i) {
    // The index serves as source key, so each case makes its own employee and the rows read back
    // by id line up with `casos`.
    LinhaOrigem l = funcionario_origem(std::to_string(i), "F" + std::to_string(i));
    if (casos[i].contrato) l["tipocontrato"] = *casos[i].contrato;
    fonte.tabelas["tbRhFuncionarios"].push_back(l);
  }
  importar();
  const Json linhas = ler("SELECT tipo_contrato FROM funcionarios ORDER BY id");
  // This has to stop the test on a mismatch, because the loop below indexes `linhas` by the size
  // of `casos`.
  ASSERT_EQ(linhas.size(), std::size(casos));
  for (size_t i = 0; i < std::size(casos); ++i)
    EXPECT_EQ(linhas[i]["tipo_contrato"], casos[i].esperado) << casos[i].contrato.value_or("(nenhum)");
}

// An employee is active unless the flag says no or the leaving date is before today. The first
// case has the flag set but left on 2025-03-06, so the date wins; leaving on 2025-03-07 itself
// still counts as active. The social security deduction stays on unless the source refuses it
// ("nao" or "0"), and the kind of processing decides who is independent.
TEST_F(ImportarRh, AtivoDescontosValoresEIndependentes) {
  struct Caso {
    std::optional<ValorOrigem> ativo;
    std::optional<std::string> saida;
    std::optional<std::string> desconto_inss;
    std::optional<std::string> processamento;
    int64_t ativo_esperado, inss_esperado, independente_esperado;
  } casos[] = {
      {true, "2025-03-06", std::nullopt, std::nullopt, 0, 1, 0},         // left yesterday
      {std::nullopt, "2025-03-07 00:00:00", "nao", "Conta própria", 1, 0, 1},  // leaves today
      {false, std::nullopt, "Sim", "Diarista", 0, 1, 1},
      {std::nullopt, std::nullopt, std::nullopt, "Mensal", 1, 1, 0},
      {std::string("S"), "2025-12-31", "0", "Trabalhador independente", 1, 0, 1},
  };
  for (size_t i = 0; i < std::size(casos); ++i) {
    const Caso& c = casos[i];
    LinhaOrigem l = funcionario_origem(std::to_string(i), "F" + std::to_string(i));
    if (c.ativo) l["ativo"] = *c.ativo;
    if (c.saida) l["datasaida"] = *c.saida;
    if (c.desconto_inss) l["desconto_inss"] = *c.desconto_inss;
    if (c.processamento) l["tipoprocessamento"] = *c.processamento;
    fonte.tabelas["tbRhFuncionarios"].push_back(l);
  }
  // One amount comes as a number and one as text with a decimal comma. Both end up in hundredths:
  // 2500.75 as 250075 and "1234,5" as 123450.
  fonte.tabelas["tbRhFuncionarios"][0]["salario_base"] = 2500.75;
  fonte.tabelas["tbRhFuncionarios"][0]["subsidio_transporte"] = std::string("1234,5");
  importar();
  const Json linhas = ler("SELECT ativo, desconta_inss, desconta_irt, independente, salario_base, sub_transporte, "
                          "sub_alimentacao FROM funcionarios ORDER BY id");
  ASSERT_EQ(linhas.size(), std::size(casos));
  for (size_t i = 0; i < std::size(casos); ++i) {
    EXPECT_EQ(linhas[i]["ativo"], casos[i].ativo_esperado) << i;
    EXPECT_EQ(linhas[i]["desconta_inss"], casos[i].inss_esperado) << i;
    EXPECT_EQ(linhas[i]["desconta_irt"], 1) << i;
    EXPECT_EQ(linhas[i]["independente"], casos[i].independente_esperado) << i;
  }
  EXPECT_EQ(linhas[0]["salario_base"], 250075);
  EXPECT_EQ(linhas[0]["sub_transporte"], 123450);
  EXPECT_EQ(linhas[1]["sub_alimentacao"], 0);  // absent: 0, never NULL
}

TEST_F(ImportarRh, DepartamentosFuncoesECategorias) {
  // The store already has four departments, one of which matches "Armazém" and becomes Ana's
  // department 3. "ARMAZÉM" does not match it, because É and é differ in this lookup, so it is
  // added as 5.
  fonte.tabelas["tbZconfigRhDepartamento"] = {
      linha_origem({{"Id", int64_t(7)}, {"Descritivo", std::string("Armazém")}}),
      linha_origem({{"Id", int64_t(8)}, {"Departamento", std::string("ARMAZÉM")}}),
      linha_origem({{"Id", int64_t(9)}}),  // no description: skipped
  };
  // The lookup key is the text "3" while Ana's row holds the integer 3; they must still meet.
  // "vendedor" finds an existing function, since plain letters match in either case.
  fonte.tabelas["tbZconfigRhFuncao"] = {linha_origem({{"ID", std::string("3")}, {"Funcao", std::string("vendedor")}})};
  fonte.tabelas["tbZconfigRhCategoria"] = {linha_origem({{"Id", int64_t(1)}, {"Nome", std::string("Estagiário")}})};
  fonte.tabelas["tbRhFuncionarios"] = {
      funcionario_origem("1", "Ana", {{"Id_Departamento", int64_t(7)}, {"Id_Funcao", int64_t(3)},
                                      {"Id_Categoria", int64_t(1)}}),
      funcionario_origem("2", "Bruno", {{"Id_Departamento", int64_t(8)}, {"Profissao", std::string("Motorista")}}),
      // Not in the department map: the name decides, and a new name is added.
      funcionario_origem("3", "Carla", {{"Id_Departamento", int64_t(99)}, {"Departamento", std::string("Logística")},
                                        {"Id_categoria", int64_t(5)}, {"Categoria", std::string("TÉCNICO")}}),
      funcionario_origem("4", "Dino", {{"Id_Departamento", int64_t(99)}}),
  };
  importar();
  EXPECT_EQ(ler("SELECT id, descricao FROM rh_departamentos WHERE id > 4 ORDER BY id"),
            Json::parse(R"([{"id":5,"descricao":"ARMAZÉM"},{"id":6,"descricao":"Logística"}])"));
  // Five functions were there and only Bruno's "Motorista" is new. He has no function id, so the
  // name in `Profissao` is enough to create it.
  EXPECT_EQ(ler("SELECT count(*) AS n FROM rh_funcoes")[0]["n"], 6);
  // Dino's department 99 is in no map and his row has no name to fall back on, so the column stays
  // null instead of pointing at a wrong department. Carla's unknown category 5 is settled by name
  // in the same way as her department.
  EXPECT_EQ(ler("SELECT nome, departamento_id, funcao_id, categoria_id FROM funcionarios ORDER BY id"),
            Json::parse(R"([
  {"nome":"Ana","departamento_id":3,"funcao_id":2,"categoria_id":6},
  {"nome":"Bruno","departamento_id":5,"funcao_id":6,"categoria_id":null},
  {"nome":"Carla","departamento_id":6,"funcao_id":null,"categoria_id":7},
  {"nome":"Dino","departamento_id":null,"funcao_id":null,"categoria_id":null}])"));
  EXPECT_EQ(ler("SELECT descricao FROM rh_categorias WHERE id > 5 ORDER BY id"),
            Json::parse(R"([{"descricao":"Estagiário"},{"descricao":"TÉCNICO"}])"));
}

TEST_F(ImportarRh, ChavesDeOrigemEColunasReimportadas) {
  // A repeated key updates the same employee, so the later row's values stand. Rows without a key
  // use the name as key and as number, which makes the two "Sem Chave" rows one employee.
  fonte.tabelas["tbRhFuncionarios"] = {
      funcionario_origem("10", "Ana", {{"NIF", std::string("123")}, {"Salario_Base", int64_t(1000)}}),
      funcionario_origem("10", "Ana Maria", {{"NIF", std::string("124")}, {"Salario_Base", int64_t(1500)}}),
      linha_origem({{"Nome", std::string("Sem Chave")}, {"Telemovel", std::string("923")}}),
      linha_origem({{"Nome", std::string("Sem Chave")}, {"Email", std::string("s@c.ao")}}),
      linha_origem({{"IdFuncionario", int64_t(11)}}),  // no name: skipped
  };
  Json r = importar();
  // The count is of rows taken, not of employees: four of the five rows have a name, but they make
  // two employees.
  EXPECT_EQ(teste::contagem_importada(r, "Funcionários"), 4);
  EXPECT_EQ(teste::contagem_importada(r, "Agregado familiar"), std::nullopt);
  EXPECT_EQ(teste::contagem_importada(r, "Férias"), std::nullopt);
  EXPECT_EQ(r["avisos"], Json({kAvisoFuncionarios}));
  // The telephone of "Sem Chave" is null although the first of its rows had one. The later row
  // rewrites the imported columns, and a column it lacks is emptied.
  EXPECT_EQ(ler("SELECT numero, nome, nif, salario_base, telefone, email, id_origem, nacionalidade FROM funcionarios "
                "ORDER BY id"),
            Json::parse(R"([
  {"numero":"10","nome":"Ana Maria","nif":"124","salario_base":150000,"telefone":null,"email":null,
   "id_origem":"10","nacionalidade":null},
  {"numero":"Sem Chave","nome":"Sem Chave","nif":null,"salario_base":0,"telefone":null,"email":"s@c.ao",
   "id_origem":"Sem Chave","nacionalidade":null}])"));

  // Local edits of imported columns return to the source's values; the
  // columns the import does not own stay.
  executar("UPDATE funcionarios SET salario_base = 1, desconto_sindicato = 1.5, banco = 'BAI', conta_empresa_id = 4, "
           "honorario = 700, tipo_honorario = 'DIA', local_trabalho = 'Loja 2'");
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Funcionários"), 4);
  EXPECT_EQ(r["avisos"], Json({kAvisoFuncionarios}));
  EXPECT_EQ(ler("SELECT salario_base, desconto_sindicato, banco, conta_empresa_id, honorario, tipo_honorario, "
                "local_trabalho FROM funcionarios ORDER BY id"),
            Json::parse(R"([
  {"salario_base":150000,"desconto_sindicato":1.5,"banco":"BAI","conta_empresa_id":4,"honorario":700,
   "tipo_honorario":"DIA","local_trabalho":"Loja 2"},
  {"salario_base":0,"desconto_sindicato":1.5,"banco":"BAI","conta_empresa_id":4,"honorario":700,
   "tipo_honorario":"DIA","local_trabalho":"Loja 2"}])"));
}

TEST_F(ImportarRh, SemFuncionariosNadaEEscrito) {
  // A new department is offered on purpose: were lookups written before the employees are checked,
  // the count at the end would be 5 instead of 4.
  fonte.tabelas["tbZconfigRhDepartamento"] = {linha_origem({{"Id", int64_t(7)}, {"Descritivo", std::string("Novo")}})};
  fonte.tabelas["tbRhFuncionarios"] = {};
  fonte.tabelas["tbRhAgregadoFamiliar"] = {linha_origem({{"IdFuncionario", std::string("1")}})};
  Json r = importar();
  EXPECT_EQ(r["contagens"], Json::array());
  EXPECT_EQ(r["avisos"], Json::array());
  EXPECT_EQ(ler("SELECT count(*) AS n FROM rh_departamentos")[0]["n"], 4);
}

// Family members are replaced as a set, but only for employees who have family rows in the current
// source. José's two members give way to "Filho 3", while Rita, absent from the second source,
// keeps "Filha".
TEST_F(ImportarRh, AgregadoSubstituidoSoParaQuemOTem) {
  fonte.tabelas["tbRhFuncionarios"] = {funcionario_origem("josé", "José"), funcionario_origem("2", "Rita"),
                                       funcionario_origem("3", "Sem família")};
  auto membro = [](ValorOrigem funcionario, const std::string& nome) {
    return linha_origem({{"IdFuncionario", funcionario}, {"NomeAgregado", nome},
                         {"GrauParentesco", std::string("Filho")}, {"DataNascimento", std::string("2015-06-01T00:00:00")}});
  };
  // The key may be text or a number, so the integer 2 finds the employee keyed "2". The member of
  // the unknown employee 99 and the row without a name are dropped, leaving three.
  fonte.tabelas["tbRhAgregadoFamiliar"] = {
      membro(std::string("JOSÉ"), "Filho 1"),  // the key's case, accents included, does not matter
      membro(std::string("josé"), "Filho 2"),
      membro(int64_t(2), "Filha"),
      membro(std::string("99"), "De ninguém"),
      linha_origem({{"IdFuncionario", std::string("2")}}),  // no name
  };
  Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Agregado familiar"), 3);
  // A family member entered locally for an employee without family rows in the source.
  executar("INSERT INTO rh_agregado (funcionario_id, nome) VALUES (3, 'Local')");

  // The source now has one member for José and none for Rita.
  fonte.tabelas["tbRhAgregadoFamiliar"] = {membro(std::string("José"), "Filho 3")};
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Agregado familiar"), 1);
  EXPECT_EQ(ler("SELECT funcionario_id, nome, parentesco, data_nascimento FROM rh_agregado ORDER BY funcionario_id, id"),
            Json::parse(R"([
  {"funcionario_id":1,"nome":"Filho 3","parentesco":"Filho","data_nascimento":"2015-06-01"},
  {"funcionario_id":2,"nome":"Filha","parentesco":"Filho","data_nascimento":"2015-06-01"},
  {"funcionario_id":3,"nome":"Local","parentesco":null,"data_nascimento":null}])"));
  // The number of dependants agrees with the members now stored: José drops from two to one, and
  // the locally entered member counts for employee 3.
  EXPECT_EQ(ler("SELECT dependentes FROM funcionarios ORDER BY id"),
            Json::parse(R"([{"dependentes":1},{"dependentes":1},{"dependentes":1}])"));
}

TEST_F(ImportarRh, FeriasSemDuplicar) {
  fonte.tabelas["tbRhFuncionarios"] = {funcionario_origem("1", "Ana")};
  auto periodo = [](const char* inicio, const char* fim, std::initializer_list<std::pair<std::string, ValorOrigem>> mais = {}) {
    LinhaOrigem l = linha_origem(mais);
    l["idfuncionario"] = std::string("1");
    l["datainicial"] = std::string(inicio);
    // An empty `fim` leaves the column out of the row altogether, which is how the period without
    // an end is built.
    if (*fim) l["ferias_termino"] = std::string(fim);
    return l;
  };
  // A period is recognised by its employee and dates, so the fifth row is passed over although its
  // `Dias` differs from the first.
  fonte.tabelas["tbRhMapaFerias"] = {
      periodo("2026-03-02", "2026-03-06"),
      periodo("2025-01-10", "2025-01-05"),                          // ends before it starts
      periodo("2025-02-01", "2025-03-06", {{"Ano", int64_t(2024)}}),  // ended yesterday
      periodo("2025-03-01", "2025-03-07 00:00:00", {{"Dias", int64_t(3)}}),  // ends today
      periodo("2026-03-02", "2026-03-06", {{"Dias", int64_t(9)}}),   // the same period again
      periodo("2025-05-01", ""),                                    // no end: skipped
      linha_origem({{"IdFuncionario", std::string("9")}, {"DataInicial", std::string("2025-05-01")},
                    {"DataFinal", std::string("2025-05-02")}}),     // unknown employee
  };
  Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Férias"), 4);
  // Days are counted with both ends included: 2 to 6 March gives 5, and an end five days before
  // the start gives -5 + 1 = -4. `Dias` and `Ano` replace the computed values when present, so the
  // last period has 3 days and not 7. A period is GOZADA only once its end is before today; one
  // that ends today is still MARCADA.
  EXPECT_EQ(ler("SELECT ano, data_inicio, data_fim, dias, estado, observacoes FROM rh_ferias ORDER BY id"),
            Json::parse(R"([
  {"ano":2026,"data_inicio":"2026-03-02","data_fim":"2026-03-06","dias":5,"estado":"MARCADA","observacoes":"Importado do DORUNA"},
  {"ano":2025,"data_inicio":"2025-01-10","data_fim":"2025-01-05","dias":-4,"estado":"GOZADA","observacoes":"Importado do DORUNA"},
  {"ano":2024,"data_inicio":"2025-02-01","data_fim":"2025-03-06","dias":34,"estado":"GOZADA","observacoes":"Importado do DORUNA"},
  {"ano":2025,"data_inicio":"2025-03-01","data_fim":"2025-03-07","dias":3,"estado":"MARCADA","observacoes":"Importado do DORUNA"}])"));

  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Férias"), 0);
  EXPECT_EQ(ler("SELECT count(*) AS n FROM rh_ferias")[0]["n"], 4);
}

}  // namespace
}  // namespace mercalo::importacao

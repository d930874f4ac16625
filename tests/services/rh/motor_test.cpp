// The payroll engine: the worked example through the call frame, a table of
// one-employee cases, who is paid in a month, and the fixed number of
// statements it issues.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <vector>

#include "apoio/rh_de_teste.h"
#include "apoio/sqlite_de_teste.h"
#include "services/rh/motor.h"

namespace mercalo {
namespace {

using teste::LojaRh;

// Checks the payroll calculation against figures worked out beforehand, with amounts in cents.
// Most tests build a LojaRh, create employees in it, save settings, changes or benefits for the
// month, then call rh.simular and compare the Json payslips. One test skips the RPC layer and
// calls calcular_salarios on a connection whose statements are being counted. The last two look
// beneath the calculation, at how settings are parsed and at the seeded rows it reads. No test
// depends on another, because each one builds its own LojaRh.
const Json kAna = {{"nome", "Ana Exemplo"}, {"salario_base", 30000000}, {"sub_alimentacao", 3500000}};

// The line of a payslip with that rubric, or null.
Json linha_rh(const Json& salario, const std::string& rubrica) {
  // The payslip must have a "linhas" key, since operator[] on a const Json does not add a missing
  // one. The first line with the rubric wins and is returned as a copy, so it stays valid after
  // the payslip is gone.
  for (const auto& l : salario["linhas"])
    if (l["rubrica"] == rubrica) return l;
  // Becomes a Json null, which callers test with is_null() before they read any field.
  return nullptr;
}

TEST(RhMotor, ExemploResolvido) {
  LojaRh rh;
  const int64_t ana = rh.funcionario(kAna);
  const Json r = rh.loja.chamar("rh.simular", {{"ano", 2026}, {"mes", 3}});
  ASSERT_EQ(r.size(), 1u);
  const Json& s = r[0];
  EXPECT_EQ(s["funcionario_id"], ana);
  EXPECT_EQ(s["nome"], "Ana Exemplo");
  EXPECT_EQ(s["departamento"], nullptr);
  // Gathered into one array so that a single comparison shows all eight figures together when one
  // is off.
  const Json totais = {s["total_remuneracoes"], s["base_inss"], s["inss_trabalhador"], s["inss_empregador"],
                       s["base_irt"],           s["irt"],       s["total_descontos"],  s["liquido"]};
  // Traced: 30000000 + 3500000 = 33500000, of which 3% is 1005000 and the employer's 8% is
  // 2680000. The IRT base takes off the worker's share and the exempt 3000000 of the food
  // allowance: 33500000 - 1005000 - 3000000 = 29495000. Net is 33500000 - 5839100 = 27660900.
  EXPECT_EQ(totais, (Json{33500000, 33500000, 1005000, 2680000, 29495000, 4834100, 5839100, 27660900}));
  const Json linhas = {
      {{"rubrica", "001"}, {"descricao", "Salário base"}, {"tipo", "REMUNERACAO"}, {"quantidade", nullptr}, {"valor", 30000000}},
      {{"rubrica", "002"}, {"descricao", "Subsídio de alimentação"}, {"tipo", "REMUNERACAO"}, {"quantidade", nullptr}, {"valor", 3500000}},
      {{"rubrica", "INSS"}, {"descricao", "Segurança Social (3%)"}, {"tipo", "DESCONTO"}, {"quantidade", nullptr}, {"valor", 1005000}},
      {{"rubrica", "IRT"}, {"descricao", "IRT"}, {"tipo", "DESCONTO"}, {"quantidade", nullptr}, {"valor", 4834100}}};
  // Compares order as well as content: earnings come first, then INSS, then IRT.
  EXPECT_EQ(s["linhas"], linhas);
}

// One row of the table below: an employee, what is saved for the month, and the parts of the
// payslip to check. Only the fields listed in esperado and linha are compared, so a row states
// just what it is about. A null rubrica or sem_linha switches that check off.
struct CasoMotor {
  const char* nome;
  Json funcionario;
  std::vector<Json> alteracoes;           // rh.alteracaoGuardar params, without employee and month
  std::map<std::string, std::string> config;
  Json esperado;                          // values of the simulated payslip
  const char* rubrica = nullptr;          // a line that must be there ...
  Json linha;                             // ... with these values
  const char* sem_linha = nullptr;        // a line that must not be there
};

TEST(RhMotor, TabelaDeCasos) {
  // First row traced: 17600000 / (22 days x 8 hours) = 100000 an hour, and 10 hours at 1.5 give
  // 1500000. INSS is 3% of 19100000 = 573000, the IRT base 18527000, and IRT 1250000 + 16% of the
  // 3527000 above 15000000 = 1814320. In the absences row, 22000000 / 22 x 2 = 2000000 leaves both
  // bases before INSS and IRT are worked out.
  const CasoMotor casos[] = {
      {"horas extraordinárias", {{"salario_base", 17600000}}, {{{"rubrica", "006"}, {"quantidade", 10}}}, {},
       {{"irt", 1814320}, {"liquido", 16712680}}, "006", {{"valor", 1500000}, {"quantidade", 10.0}}},
      {"faltas baixam as duas bases", {{"salario_base", 22000000}}, {{{"rubrica", "101"}, {"quantidade", 2}}}, {},
       {{"base_inss", 20000000}, {"irt", 1954000}, {"liquido", 17446000}}, "101",
       {{"valor", 2000000}, {"tipo", "DESCONTO"}, {"descricao", "Faltas injustificadas"}}},
      {"escalão 6", {{"salario_base", 120000000}}, {}, {}, {{"irt", 22169000}, {"liquido", 94231000}}},
      {"sem INSS, base no limite do escalão 1", {{"salario_base", 15000000}, {"desconta_inss", 0}}, {}, {},
       {{"base_inss", 15000000}, {"inss_trabalhador", 0}, {"inss_empregador", 0}, {"base_irt", 15000000}, {"irt", 0}},
       nullptr, nullptr, "IRT"},
      {"sem INSS, um cêntimo no escalão 2", {{"salario_base", 15000001}, {"desconta_inss", 0}}, {}, {},
       {{"base_irt", 15000001}, {"irt", 1250000}}, nullptr, nullptr, "INSS"},
      {"transporte isento até 30 000 Kz", {{"salario_base", 20000000}, {"sub_transporte", 2500000}}, {}, {},
       {{"base_inss", 22500000}, {"base_irt", 19325000}, {"irt", 1942000}}},
      {"subsídio de férias sem quantidade", {{"salario_base", 20000000}}, {{{"rubrica", "004"}}}, {}, {}, "004",
       {{"valor", 10000000}, {"quantidade", nullptr}}},
      {"subsídio de Natal a 100 %", {{"salario_base", 20000000}}, {{{"rubrica", "005"}, {"quantidade", 100}}}, {}, {},
       "005", {{"valor", 20000000}}},
      {"taxa de 3,5 % com vírgula", {{"salario_base", 10000000}}, {}, {{"rh.inss_trabalhador", "3,5"}},
       {{"inss_trabalhador", 350000}}, "INSS", {{"descricao", "Segurança Social (3.5%)"}}},
      {"taxa ilegível vale 3 %", {{"salario_base", 10000000}}, {}, {{"rh.inss_trabalhador", " 4"}},
       {{"inss_trabalhador", 300000}}},
      {"adiantamento sem valor não desconta", {{"salario_base", 10000000}}, {{{"rubrica", "102"}, {"quantidade", 2}}},
       {}, {{"total_descontos", 300000}}, nullptr, nullptr, "102"},
      {"quota sindical sobre base 0", {{"salario_base", 0}, {"desconto_sindicato", 2}}, {}, {},
       {{"total_remuneracoes", 0}, {"liquido", 0}}, "103", {{"valor", 0}, {"quantidade", 2.0}}},
      {"valor negativo conta pela quantidade", {{"salario_base", 22000000}},
       {{{"rubrica", "016"}, {"quantidade", 1}, {"valor", -5}, {"descricao", "Bónus"}}}, {}, {}, "016",
       {{"valor", 1000000}, {"descricao", "Bónus"}}},
      {"alimentação isenta de IRT, não de INSS", {{"salario_base", 10000000}, {"sub_alimentacao", 2500000}}, {}, {},
       {{"base_inss", 12500000}, {"base_irt", 9625000}}},
      {"sem dias úteis as faltas valem 0", {{"salario_base", 22000000}}, {{{"rubrica", "101"}, {"quantidade", 2}}},
       {{"rh.dias_uteis", "0"}}, {{"base_inss", 22000000}}, nullptr, nullptr, "101"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Built anew for each case, so settings and employees of one row cannot reach the next; the
    // check for exactly one payslip relies on it.
    LojaRh rh;
    // An UPDATE changes nothing when the key is absent, so a case can only override settings that
    // the schema seeds.
    for (const auto& [chave, valor] : c.config)
      rh.executar("UPDATE config SET valor = ? WHERE chave = ?", {valor, chave});
    Json f = c.funcionario;
    f["nome"] = "Caso";
    const int64_t id = rh.funcionario(f);
    // Taken by value because the table is const and the employee id, known only now, has to be
    // merged in.
    for (Json a : c.alteracoes) {
      a.update({{"funcionario_id", id}, {"ano", 2026}, {"mes", 3}});
      rh.loja.chamar("rh.alteracaoGuardar", a);
    }
    const Json r = rh.loja.chamar("rh.simular", {{"ano", 2026}, {"mes", 3}});
    // Guards the r[0] reads below. An ASSERT leaves the whole test, so a failure here also skips
    // the remaining rows.
    ASSERT_EQ(r.size(), 1u);
    for (const auto& [k, v] : c.esperado.items()) EXPECT_EQ(r[0][k], v) << k;
    if (c.rubrica) {
      const Json l = linha_rh(r[0], c.rubrica);
      ASSERT_FALSE(l.is_null()) << c.rubrica;
      for (const auto& [k, v] : c.linha.items()) EXPECT_EQ(l[k], v) << k;
    }
    if (c.sem_linha) {
      EXPECT_TRUE(linha_rh(r[0], c.sem_linha).is_null()) << c.sem_linha;
    }
    // Holds for every row, whatever it lists. Absences count as a deduction and do not lower
    // total_remuneracoes: 22000000 - (2000000 + 600000 + 1954000) = 17446000.
    EXPECT_EQ(r[0]["liquido"].get<int64_t>(),
              r[0]["total_remuneracoes"].get<int64_t>() - r[0]["total_descontos"].get<int64_t>());
  }
}

// April 2026 has 30 days: who is paid depends on the dates as texts.
TEST(RhMotor, QuemEPagoNoMes) {
  LojaRh rh;
  // The initial letter of each name doubles as a sort key, so the expected list can be written in
  // the order the simulation returns.
  auto criar = [&](const char* nome, Json extra = Json::object()) {
    extra["nome"] = nome;
    extra["salario_base"] = 1000;
    return rh.funcionario(extra);
  };
  // Suspends by default. Only a suspension that covers the month from its first to its last day
  // removes the employee, which is why E is left out while F and G, each with one day uncovered,
  // are paid.
  auto prestacao = [&](int64_t f, const char* de, const char* ate, int suspensao = 1) {
    rh.executar(
        "INSERT INTO rh_prestacoes (funcionario_id, tipo, data_inicio, data_fim, suspensao, data, utilizador_id) "
        "VALUES (?, 'Doença', ?, ?, ?, '2026-01-01', 1)",
        {f, de, ate, suspensao});
  };
  // The boundaries are inclusive: admission on the last day or departure on the first still earns
  // a payslip, and one day further on either side does not.
  criar("A admitido no último dia", {{"data_admissao", "2026-04-30"}});
  criar("B admitido depois do mês", {{"data_admissao", "2026-05-01"}});
  criar("C saiu no primeiro dia", {{"data_saida", "2026-04-01"}});
  criar("D saiu na véspera do mês", {{"data_saida", "2026-03-31"}});
  prestacao(criar("E suspenso o mês todo"), "2026-04-01", "2026-04-30");
  prestacao(criar("F suspenso desde dia 2"), "2026-04-02", "2026-04-30");
  prestacao(criar("G suspenso até dia 29"), "2026-04-01", "2026-04-29");
  prestacao(criar("H prestação sem suspensão"), "2026-04-01", "2026-04-30", 0);
  criar("I inactivo", {{"ativo", 0}});
  criar("J independente", {{"independente", 1}});
  const Json r = rh.loja.chamar("rh.simular", {{"ano", 2026}, {"mes", 4}});
  std::vector<std::string> nomes;
  for (const auto& s : r) nomes.push_back(s["nome"]);
  EXPECT_EQ(nomes, (std::vector<std::string>{"A admitido no último dia", "C saiu no primeiro dia",
                                             "F suspenso desde dia 2", "G suspenso até dia 29",
                                             "H prestação sem suspensão"}));
  // Month 13 only a simulation passes: its bounds are 2026-13-01 and 2026-13-31 as texts.
  EXPECT_EQ(rh.loja.chamar("rh.simular", {{"ano", 2026}, {"mes", 13}}).size(), 6u);
}

using teste::ContadorInstrucoes;

TEST(RhMotor, NoveInstrucoesQualquerQueSejaOPessoal) {
  // Two very different sizes show that the number of statements does not grow with the staff; a
  // query per employee would pass with 1 and fail with 300.
  for (int pessoas : {1, 300}) {
    SCOPED_TRACE(pessoas);
    LojaRh rh;
    {
      // One transaction for all the rows, committed before the measured connection is obtained, so
      // the calculation sees them and none of these inserts is counted.
      auto tx = db::iniciar_transacao(rh.loja.pool());
      for (int i = 0; i < pessoas; ++i) {
        const int64_t f = tx.inserir("INSERT INTO funcionarios (nome, salario_base, departamento_id) VALUES (?, ?, 1)",
                                     {"Pessoa " + std::to_string(i), 20000000 + i});
        tx.executar("INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade) VALUES (?, 2026, 3, '006', 4)",
                    {f});
      }
      tx.commit();
    }
    auto c = rh.loja.pool().obter();
    // Attached to the same connection that is passed to calcular_salarios; statements run on
    // another one would go unnoticed.
    ContadorInstrucoes contador(c.conexao().bruto());
    const auto r = servicos::calcular_salarios(c, 2026, 3);
    EXPECT_EQ(contador.n, 9);
    ASSERT_EQ(r.size(), size_t(pessoas));
    // Looking at the last employee shows that department and changes were matched to everyone's
    // payslip up to the end, not just to the first.
    EXPECT_EQ(r.back().funcionario.departamento, "Administração");
    EXPECT_EQ(r.back().linhas[1].rubrica, "006");
  }
}

TEST(RhMotor, LeituraDeNumeros) {
  LojaRh rh;
  auto& pool = rh.loja.pool();
  // A decimal comma reads like a point, and a sign or an exponent is accepted. Text that is not
  // wholly a number, even "2 " with its trailing space, yields the caller's default, here 99.
  const std::pair<const char*, double> casos[] = {{"6,5", 6.5}, {"1e1", 10}, {"-2", -2}, {"+2", 2},
                                                  {"2 ", 99}, {"", 99},      {"x", 99}, {"1,2,3", 99}};
  for (const auto& [texto, esperado] : casos) {
    // The upsert lets every round reuse one key, whether or not the row exists yet.
    rh.executar("INSERT INTO config (chave, valor) VALUES ('teste.n', ?) ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor",
                {texto});
    EXPECT_EQ(servicos::ler_numero_config(pool, "teste.n", 99), esperado) << texto;
  }
  EXPECT_EQ(servicos::ler_numero_config(pool, "teste.ausente", 7), 7);
  EXPECT_EQ(servicos::ler_config_rh(pool, "rh.dias_uteis"), "22");
}

// The seeds the engine relies on, as the schema leaves them.
TEST(RhMotor, SementesDoEsquema) {
  LojaRh rh;
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_rubricas"), 23);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_irt_escaloes"), 11);
  // Eleven brackets make ten neighbouring pairs, and each must start one cent after the previous
  // one ends. With a gap, an amount between two brackets would belong to neither.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_irt_escaloes e JOIN rh_irt_escaloes s ON s.id = e.id + 1 "
                      "WHERE s.de = e.ate + 1"),
            10);
  // The table of cases changes settings with UPDATE, so a key missing here would make such a case
  // run unchanged.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM config WHERE chave IN ('rh.inss_trabalhador', 'rh.inss_empregador', "
                      "'rh.dias_uteis', 'rh.horas_dia', 'rh.acrescimo_horas_extra', 'rh.tabela_confirmada', "
                      "'rh.irt_independentes')"),
            7);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN ('ux_rh_proc', "
                      "'idx_rh_alt', 'idx_func_origem', 'idx_rh_recibo_proc', 'idx_rh_rec_linhas', 'idx_rh_hon_periodo')"),
            6);
  // None of their own beyond the write barrier every table has.
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND (tbl_name LIKE 'rh\\_%' ESCAPE '\\' "
                      "OR tbl_name = 'funcionarios') AND name NOT LIKE 'trg\\_programa\\_%' ESCAPE '\\'"),
            0);
}

}  // namespace
}  // namespace mercalo

// The treasury import: cost centres, accounts by their FC:/BC: keys, the
// cash-flow movements, closed cash sessions, currencies and payment terms,
// each brought once however often the same source is imported.
#include <gtest/gtest.h>

#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "services/importacao/passo_tesouraria.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;

// Checks the treasury import from end to end, along with the function that reads the direction and
// amount of a movement. Each test fills the source tables, runs the import and compares the stored
// rows, often twice over, because a second run must find its earlier rows by their source key or
// description. Cost centres and accounts are turned into maps from source ids to local ids, and
// the movements depend on those maps. Users work the same way, but only when their option is on;
// otherwise the importing user stands in for everyone.
struct ImportarTesouraria : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::FonteDeTeste fonte;
  ImportarTesouraria() { loja.entrar_como_admin(); }
  Json importar(bool utilizadores = false) {
    Opcoes o = teste::opcoes_importacao_vazias();
    o.tesouraria = true;
    o.utilizadores = utilizadores;
    return importar_dados(loja.estado(), fonte, o, "teste");
  }
  Json ler(const std::string& sql) { return loja.pool().obter().linhas(sql); }
  void executar(const std::string& sql) { loja.pool().obter().executar(sql); }
};

// Needs no store, as the function works on a single source row. A credit above zero is tried
// first, then a debit, and only then the general value, whose sign or type text gives the
// direction. The amount returned is positive and in hundredths.
TEST(TipoValorMovimento, PeloCreditoDebitoValorETipo) {
  using L = LinhaOrigem;
  using R = std::optional<std::pair<std::string, int64_t>>;
  // With credit 10.0 and debit 5.0 the credit wins. A credit of -5.0 is not used, so the row falls
  // through to `Valor`. A negative value is SAIDA whatever the text says, as the -3.0 marked
  // "Recebimento" shows. An amount of 0.004 rounds to zero hundredths and so counts as no
  // movement, the same as a missing one.
  const std::pair<L, R> casos[] = {
      {linha_origem({{"ValorCredito", 10.0}, {"ValorDebito", 5.0}}), R{{"ENTRADA", 1000}}},
      {linha_origem({{"ValorCredito", 0.0}, {"Debito", std::string("5,25")}}), R{{"SAIDA", 525}}},
      {linha_origem({{"Credito", -5.0}, {"Valor", 3.0}}), R{{"ENTRADA", 300}}},
      {linha_origem({{"ValorCredito", 0.0}, {"ValorDebito", 0.0}, {"Valor", -2.5}}), R{{"SAIDA", 250}}},
      {linha_origem({{"Valor", 2.0}, {"Movimento", std::string("Pagamento")}}), R{{"SAIDA", 200}}},
      {linha_origem({{"Valor", 2.0}, {"Movimento", std::string("Depósito")}}), R{{"SAIDA", 200}}},
      {linha_origem({{"Valor", 2.0}, {"Tipo", std::string("SAÍDA")}}), R{{"SAIDA", 200}}},
      {linha_origem({{"Valor", -3.0}, {"TipoMovimento", std::string("Recebimento")}}), R{{"SAIDA", 300}}},
      {linha_origem({{"TotalDocs", std::string("12,5")}, {"Movimento", std::string("Recebimento")}}),
       R{{"ENTRADA", 1250}}},
      {linha_origem({{"Valor", 0.0}, {"Movimento", std::string("Pagamento")}}), std::nullopt},
      {linha_origem({{"Valor", 0.004}}), std::nullopt},
      {linha_origem({{"Descricao", std::string("sem valor")}}), std::nullopt},
  };
  for (size_t i = 0; i < std::size(casos); ++i) EXPECT_EQ(tipo_valor_movimento(casos[i].first), casos[i].second) << i;
}

// Cost centres are found by description, and a new one is added as DESPESA. The lookup ignores the
// case of plain letters only, so "salários" finds the seeded centre while "SALÁRIOS" does not.
TEST_F(ImportarTesouraria, CentrosDeCustoPelaDescricao) {
  fonte.tabelas["tbzconfigCentroCusto"] = {
      linha_origem({{"Id", int64_t(1)}, {"Descritivo", std::string("salários")}}),   // the seeded Salários
      linha_origem({{"Id", int64_t(2)}, {"Descricao", std::string("Publicidade")}}),  // new
      linha_origem({{"Id", int64_t(2)}, {"Descritivo", std::string("publicidade")}}), // same source id: replaces
      linha_origem({{"Id", int64_t(3)}, {"Descritivo", std::string("SALÁRIOS")}}),   // Á is not folded: new
      linha_origem({{"Descritivo", std::string("Sem id")}}),                          // created, not mapped
      linha_origem({{"Id", int64_t(4)}}),                                             // no description: skipped
  };
  // Movements need a known account, so one is given here. They are the way to see the map of
  // source ids, which is not stored itself.
  fonte.tabelas["tbFluxoCaixaContas"] = {linha_origem({{"ID", int64_t(1)}, {"Descricao", std::string("Cofre")}})};
  fonte.tabelas["tbFluxoCaixa"] = {
      linha_origem({{"Id", int64_t(1)}, {"IdConta", int64_t(1)}, {"Valor", -1.0}, {"Id_CentroCusto", int64_t(1)}}),
      linha_origem({{"Id", int64_t(2)}, {"IdConta", int64_t(1)}, {"Valor", -1.0}, {"IdCentroCusto", int64_t(2)}}),
      linha_origem({{"Id", int64_t(3)}, {"IdConta", int64_t(1)}, {"Valor", -1.0}, {"IdCentroCusto", int64_t(9)}})};
  for (int vez = 0; vez < 2; ++vez) {
    Json r = importar();
    // The count is of source ids mapped, which are 1, 2 and 3, and not of centres created. That is
    // why it stays at 3 in the second run, when nothing new is added, and why the centre without
    // an id is not in it.
    EXPECT_EQ(teste::contagem_importada(r, "Centros de custo"), 3);
    EXPECT_EQ(ler("SELECT id, descricao, tipo FROM centros_custo WHERE id > 11 ORDER BY id"), Json::parse(R"([
      {"id":12,"descricao":"Publicidade","tipo":"DESPESA"},
      {"id":13,"descricao":"SALÁRIOS","tipo":"DESPESA"},
      {"id":14,"descricao":"Sem id","tipo":"DESPESA"}])"));
  }
  // Source centre 2 leads to 12 although its second row is spelt differently, because
  // "publicidade" finds the centre just created. Centre 9 is unknown, and the movement is kept
  // with no centre instead of being dropped.
  EXPECT_EQ(ler("SELECT id_origem, centro_custo_id FROM movimentos_tesouraria ORDER BY id"), Json::parse(R"([
    {"id_origem":"FX:1","centro_custo_id":3},{"id_origem":"FX:2","centro_custo_id":12},
    {"id_origem":"FX:3","centro_custo_id":null}])"));
}

// Accounts from the two source tables can share an id, so the stored key has a prefix, FC: for
// cash-flow accounts and BC: for bank accounts. An account not yet linked is first looked for by
// description, which lets the import adopt the seeded accounts instead of doubling them.
TEST_F(ImportarTesouraria, ContasPelasChavesFCEBC) {
  // An account is a bank account when its type says so or when it has an IBAN, as "Poupança" does
  // with no type at all. Rows without an id or without a description are skipped, since they could
  // not be linked or named.
  fonte.tabelas["tbFluxoCaixaContas"] = {
      linha_origem({{"ID", int64_t(1)}, {"Descricao", std::string("Caixa Principal")}}),  // the seeded account 1
      linha_origem({{"ID", int64_t(2)}, {"Descricao", std::string("Conta BFA")}, {"Tipo", std::string("Conta bancária")}}),
      linha_origem({{"ID", int64_t(3)}, {"Descricao", std::string("Poupança")}, {"IBAN", std::string("AO06 0001")}}),
      linha_origem({{"Id", int64_t(4)}, {"Descricao", std::string("Cofre")}, {"Tipo", std::string("Caixa")}}),
      linha_origem({{"ID", int64_t(5)}, {"Descricao", std::string("BANCO")}, {"Conta_Iban", std::string("AO06 0002")}}),
      linha_origem({{"Descricao", std::string("Sem id")}}),
      linha_origem({{"ID", int64_t(6)}}),
  };
  // The bank table is used to turn a bank code into a name. BAI has no name there, so the account
  // that refers to it gets no bank.
  fonte.tabelas["tbBancos"] = {linha_origem({{"Codigo", std::string("BFA")}, {"Nome", std::string("Banco de Fomento")}}),
                               linha_origem({{"CodBanco", std::string("BAI")}})};
  fonte.tabelas["tbBancosContas"] = {
      linha_origem({{"Id", int64_t(7)}, {"Descricao", std::string("BFA Kz")}, {"CodBanco", std::string("BFA")},
                    {"AgenciaRef", std::string("Sede")}, {"NumeroConta", std::string("123")}, {"Iban", std::string("AO06 0003")}}),
      linha_origem({{"Id", int64_t(8)}, {"Conta", std::string("999")}, {"CodBanco", std::string("BAI")},
                    {"Agencia", std::string("Mutamba")}}),
      linha_origem({{"Id", int64_t(9)}}),
  };
  // "BANCO" was linked to the seeded "Banco", whose spelling is kept while the IBAN from the
  // source is filled in. Account BC:8 has no description, so its number 999 is used for that as
  // well.
  const Json esperado = Json::parse(R"([
    {"id":1,"descricao":"Caixa Principal","tipo":"CAIXA","banco":null,"agencia":null,"numero":null,"iban":null,"saldo_inicial":0,"id_origem":"FC:1"},
    {"id":2,"descricao":"Banco","tipo":"BANCO","banco":null,"agencia":null,"numero":null,"iban":"AO06 0002","saldo_inicial":0,"id_origem":"FC:5"},
    {"id":3,"descricao":"Conta BFA","tipo":"BANCO","banco":null,"agencia":null,"numero":null,"iban":null,"saldo_inicial":0,"id_origem":"FC:2"},
    {"id":4,"descricao":"Poupança","tipo":"BANCO","banco":null,"agencia":null,"numero":null,"iban":"AO06 0001","saldo_inicial":0,"id_origem":"FC:3"},
    {"id":5,"descricao":"Cofre","tipo":"CAIXA","banco":null,"agencia":null,"numero":null,"iban":null,"saldo_inicial":0,"id_origem":"FC:4"},
    {"id":6,"descricao":"BFA Kz","tipo":"BANCO","banco":"Banco de Fomento","agencia":"Sede","numero":"123","iban":"AO06 0003","saldo_inicial":0,"id_origem":"BC:7"},
    {"id":7,"descricao":"999","tipo":"BANCO","banco":null,"agencia":"Mutamba","numero":"999","iban":null,"saldo_inicial":0,"id_origem":"BC:8"}])");
  // The same expected rows serve both runs: the second must find each account by its key, and the
  // ids show that none was created again. The count covers accounts matched as well as created,
  // five plus two.
  for (int vez = 0; vez < 2; ++vez) {
    Json r = importar();
    EXPECT_EQ(teste::contagem_importada(r, "Contas de tesouraria e bancárias"), 7) << vez;
    EXPECT_EQ(ler("SELECT id, descricao, tipo, banco, agencia, numero, iban, saldo_inicial, id_origem FROM contas "
                  "ORDER BY id"),
              esperado)
        << vez;
  }

  // Bank accounts alone still give the label; a later source account of an
  // already linked description gets an account of its own.
  fonte.tabelas.erase("tbFluxoCaixaContas");
  fonte.tabelas["tbBancosContas"] = {linha_origem({{"Id", int64_t(10)}, {"Descricao", std::string("Cofre")}})};
  Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Contas de tesouraria e bancárias"), 1);
  // "Cofre" already belongs to FC:4, so taking it over would mix two source accounts. Account 8 is
  // created instead, with the same description.
  EXPECT_EQ(ler("SELECT id, tipo, id_origem FROM contas WHERE id > 7"),
            Json::parse(R"([{"id":8,"tipo":"BANCO","id_origem":"BC:10"}])"));
}

// Follows a movement through the user and account maps into the stored row, including rows that
// lack an id, a date, a user or an account.
TEST_F(ImportarTesouraria, MovimentosDoFluxoDeCaixa) {
  fonte.tabelas["tbUsuario"] = {linha_origem({{"IdUsuario", int64_t(7)}, {"Usuario", std::string("ana")}})};
  fonte.tabelas["tbFluxoCaixaContas"] = {
      linha_origem({{"ID", int64_t(1)}, {"Descricao", std::string("Caixa Principal")}}),
      linha_origem({{"ID", int64_t(2)}, {"Descricao", std::string("Conta BFA")}, {"Tipo", std::string("Banco")}})};
  fonte.tabelas["tbBancosContas"] = {linha_origem({{"Id", int64_t(7)}, {"Descricao", std::string("BFA Kz")}})};
  // `IdConta` is resolved among the cash-flow accounts only, so 7 is unknown here even though
  // tbBancosContas has an account 7. The zero movement is left out before it can count as one
  // without an account, which keeps the warning at three.
  fonte.tabelas["tbFluxoCaixa"] = {
      linha_origem({{"Id", int64_t(100)}, {"IdConta", int64_t(1)}, {"ValorCredito", 1500.5},
                    {"Data", std::string("2021-03-05 00:00:00")}, {"DataHora", std::string("2021-03-05 10:20:30.123")},
                    {"Desc_Geral", std::string("Venda ao balcão")}, {"RefDocumento", std::string("FR 1")},
                    {"IdUsuario", int64_t(7)}}),
      linha_origem({{"IdContaCaixa", int64_t(2)}, {"ValorDebito", 200.0}, {"DataMovimento", std::string("2021-03-06")},
                    {"Historico", std::string("Renda")}, {"IdUsuario", int64_t(99)}}),
      linha_origem({{"Id", int64_t(101)}, {"IdConta", int64_t(7)}, {"Valor", 50.0}}),   // a bank account of tbBancosContas
      linha_origem({{"Id", int64_t(102)}, {"Valor", 50.0}}),                            // no account
      linha_origem({{"Id", int64_t(103)}, {"IdConta", int64_t(99)}, {"Valor", 50.0}}),  // unknown account
      linha_origem({{"Id", int64_t(104)}, {"IdConta", int64_t(1)}, {"Valor", 0.0}}),    // moves nothing
      linha_origem({{"Referencia", std::string("R-9")}, {"Conta", int64_t(1)}, {"Valor", -2.5},
                    {"DataRegisto", std::string("2021-04-01 09:00:00")}}),
      linha_origem({{"IdConta", int64_t(1)}, {"Valor", 1.0}}),  // no date, no key
  };
  Json r = importar(true);
  EXPECT_EQ(teste::contagem_importada(r, "Movimentos do fluxo de caixa"), 4);
  const std::string aviso = "3 movimento(s) do fluxo de caixa sem conta conhecida não foram importados.";
  // Only the last warning is compared in this run. The second run, where no new user is created,
  // compares the whole list.
  EXPECT_EQ(r["avisos"].back(), aviso);
  // The id is read back because it is given out during the import; it is then spliced into the
  // expected JSON. The read also requires that the user was created.
  const int64_t ana = *loja.pool().obter().inteiro("SELECT id FROM utilizadores WHERE login = 'ana'");
  // A row without an id or reference gets a key built from its position, date, account and amount,
  // as in FX:1:2021-03-06:3:20000. Positions start at 0 and include skipped rows, so the last of
  // the eight has 7. With no date it takes the store's today, 2025-03-07. A time of day loses its
  // fraction of a second, and an unknown user such as 99 becomes the importing user.
  const Json esperado = Json::parse(R"([
    {"data":"2021-03-05","data_hora":"2021-03-05T10:20:30","conta_id":1,"tipo":"ENTRADA","valor":150050,
     "descricao":"Venda ao balcão","documento":"FR 1","utilizador_id":)" + std::to_string(ana) + R"(,"id_origem":"FX:100","anulado":0},
    {"data":"2021-03-06","data_hora":"2021-03-06T00:00:00","conta_id":3,"tipo":"SAIDA","valor":20000,
     "descricao":"Renda","documento":null,"utilizador_id":1,"id_origem":"FX:1:2021-03-06:3:20000","anulado":0},
    {"data":"2021-04-01","data_hora":"2021-04-01T09:00:00","conta_id":1,"tipo":"SAIDA","valor":250,
     "descricao":"Movimento importado do DORUNA","documento":null,"utilizador_id":1,"id_origem":"FX:R-9","anulado":0},
    {"data":"2025-03-07","data_hora":"2025-03-07T00:00:00","conta_id":1,"tipo":"ENTRADA","valor":100,
     "descricao":"Movimento importado do DORUNA","documento":null,"utilizador_id":1,"id_origem":"FX:7:2025-03-07:1:100","anulado":0}])");
  const char* consulta =
      "SELECT data, data_hora, conta_id, tipo, valor, descricao, documento, utilizador_id, id_origem, anulado FROM "
      "movimentos_tesouraria ORDER BY id";
  EXPECT_EQ(ler(consulta), esperado);

  // A second run adds none of them; the rows without a known account are
  // still not imported, and still said so.
  r = importar(true);
  EXPECT_EQ(teste::contagem_importada(r, "Movimentos do fluxo de caixa"), 0);
  EXPECT_EQ(r["avisos"], Json({aviso}));
  EXPECT_EQ(ler(consulta), esperado);
}

// Source cash sessions are stored as closed history, with no workstation and no Z number. A
// session needs a readable opening date; one without a closing time is still stored as FECHADA.
TEST_F(ImportarTesouraria, FechosDeCaixaComoHistorico) {
  fonte.tabelas["tbUsuario"] = {linha_origem({{"IdUsuario", int64_t(7)}, {"Usuario", std::string("ana")}})};
  // The source key is the reference when there is one, then the id, and failing both the opening
  // time. `IdUsusario` is a column name the import does read, as the last check of this test
  // shows.
  fonte.tabelas["tbCaixaDiaria"] = {
      linha_origem({{"Id", int64_t(1)}, {"DataAbertura", std::string("2021-03-05")}}),
      linha_origem({{"Referencia", std::string("Z7")}, {"Id", int64_t(2)}, {"DataAbertura", std::string("2021-03-05")},
                    {"DataFecho", std::string("2021-03-05")}, {"IdUsuario", int64_t(7)}}),
      linha_origem({{"DataAbertura", std::string("2021-03-06 08:00:00")}, {"DataFecho", std::string("2021-03-06 18:30:00")},
                    {"Saldo_Inicial", int64_t(100)}, {"SaldoFinal", std::string("1234,56")}, {"IdUsusario", int64_t(7)}}),
      linha_origem({{"Id", int64_t(4)}}),                                              // never opened: skipped
      linha_origem({{"Id", int64_t(5)}, {"DataAbertura", std::string("05/03/2021")}}),  // not a date: skipped
  };
  // Without the users option the users map is empty: the importing user
  // stands for everyone.
  const Json esperado = Json::parse(R"([
    {"posto_id":null,"utilizador_id":1,"aberta_em":"2021-03-05T00:00:00","fechada_em":"2021-03-05T00:00:00",
     "valor_inicial":0,"valor_contado":0,"estado":"FECHADA","id_origem":"1","numero_z":null},
    {"posto_id":null,"utilizador_id":1,"aberta_em":"2021-03-05T00:00:00","fechada_em":"2021-03-05T23:59:59",
     "valor_inicial":0,"valor_contado":0,"estado":"FECHADA","id_origem":"Z7","numero_z":null},
    {"posto_id":null,"utilizador_id":1,"aberta_em":"2021-03-06T08:00:00","fechada_em":"2021-03-06T18:30:00",
     "valor_inicial":10000,"valor_contado":123456,"estado":"FECHADA","id_origem":"2021-03-06T08:00:00","numero_z":null}])");
  const char* consulta =
      "SELECT posto_id, utilizador_id, aberta_em, fechada_em, valor_inicial, valor_contado, estado, id_origem, "
      "numero_z FROM caixa_sessoes ORDER BY id";
  Json r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Fechos de caixa (histórico)"), 3);
  EXPECT_EQ(ler(consulta), esperado);
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Fechos de caixa (histórico)"), 0);
  EXPECT_EQ(ler(consulta), esperado);

  // With the users imported, their sessions are theirs.
  executar("DELETE FROM caixa_sessoes");
  importar(true);
  const int64_t ana = *loja.pool().obter().inteiro("SELECT id FROM utilizadores WHERE login = 'ana'");
  // The first session stays with the importing user because its row names nobody.
  EXPECT_EQ(ler("SELECT utilizador_id FROM caixa_sessoes ORDER BY id"),
            Json::parse("[{\"utilizador_id\":1},{\"utilizador_id\":" + std::to_string(ana) + "},{\"utilizador_id\":" +
                        std::to_string(ana) + "}]"));
}

// A currency is recognised from its description or symbol, and the import then changes only what
// the source really supplies. The kwanza is the base currency, so its rate must stay at 1 whatever
// the source says.
TEST_F(ImportarTesouraria, MoedasSemTocarNoKwanza) {
  // A local rate and an inactive currency are set up so that the import has something to keep and
  // something to change.
  executar("UPDATE moedas SET cambio = 850, ativo = 0 WHERE codigo = 'USD'");
  fonte.tabelas["tbzconfigMoeda"] = {
      linha_origem({{"Descricao", std::string("Dólar")}, {"Simbolo", std::string("$")}, {"Cambio", 0.0}}),
      linha_origem({{"Descricao", std::string("Moeda europeia")}, {"Simbolo", std::string("€")}, {"Cambio", std::string("950,5")}}),
      linha_origem({{"Descricao", std::string("Kwanza")}, {"Simbolo", std::string("Kz")}, {"Cambio", 2.0}}),
      linha_origem({{"Simbolo", std::string("AOA")}}),
      linha_origem({{"Descricao", std::string("Libra esterlina")}, {"Simbolo", std::string("£")}, {"Taxa", int64_t(1100)}}),
      linha_origem({{"Descricao", std::string("REAL")}}),
      linha_origem({{"Descricao", std::string("Metical")}, {"Cambio", 20.0}}),  // no pattern: skipped
  };
  // The source's 0.0 does not overwrite the rate of 850, but the dollar is active again. Its
  // stored description and symbol also stay, as do the euro's. BRL has no symbol in the source and
  // shows its code instead.
  const Json esperado = Json::parse(R"([
    {"codigo":"AOA","descricao":"Kwanza","simbolo":"Kz","cambio":1.0,"ativo":1},
    {"codigo":"BRL","descricao":"REAL","simbolo":"BRL","cambio":0.0,"ativo":1},
    {"codigo":"CNY","descricao":"Yuan chinês","simbolo":"¥","cambio":0.0,"ativo":1},
    {"codigo":"EUR","descricao":"Euro","simbolo":"€","cambio":950.5,"ativo":1},
    {"codigo":"GBP","descricao":"Libra esterlina","simbolo":"£","cambio":1100.0,"ativo":1},
    {"codigo":"USD","descricao":"Dólar americano","simbolo":"US$","cambio":850.0,"ativo":1},
    {"codigo":"ZAR","descricao":"Rand sul-africano","simbolo":"R","cambio":0.0,"ativo":1}])");
  for (int vez = 0; vez < 2; ++vez) {
    Json r = importar();
    // The four are the dollar, the euro, the pound and the real. Both kwanza rows and the
    // unrecognised metical are left out, and the number is the same in the second run because
    // updates count too.
    EXPECT_EQ(teste::contagem_importada(r, "Moedas e câmbios"), 4) << vez;
    EXPECT_EQ(ler("SELECT codigo, descricao, simbolo, cambio, ativo FROM moedas ORDER BY codigo"), esperado) << vez;
  }
}

// A payment term is identified by its number of days, not by its description. A new one gets the
// code D followed by the days.
TEST_F(ImportarTesouraria, PrazosPeloNumeroDeDias) {
  // Takes the code D75 for a term of 74 days, so the source's 75 days are not found by number yet
  // cannot be added under their code.
  executar("INSERT INTO prazos_pagamento (codigo, descricao, dias) VALUES ('D75', 'Outro', 74)");
  fonte.tabelas["tbzconfigTiposPagamento"] = {
      linha_origem({{"Descricao", std::string("Trinta dias")}, {"Dias", int64_t(30)}}),  // the seeded 30
      linha_origem({{"Descricao", std::string("Cento e vinte")}, {"Dias", int64_t(120)}}),
      linha_origem({{"Descricao", std::string("120 dias")}, {"Dias", std::string("120")}}),  // now exists
      linha_origem({{"Descricao", std::string("Setenta e cinco")}, {"Dias", int64_t(75)}}),  // code taken: ignored, counted
      linha_origem({{"Descricao", std::string("Sem dias")}}),
      linha_origem({{"Dias", int64_t(200)}}),
  };
  Json r = importar();
  // These are 120 and 75 days. The text "120" is the same number of days as the row before it and
  // is not counted again.
  EXPECT_EQ(teste::contagem_importada(r, "Prazos de pagamento novos"), 2);
  EXPECT_EQ(ler("SELECT codigo, descricao, dias FROM prazos_pagamento WHERE codigo LIKE 'D%' ORDER BY codigo"),
            Json::parse(R"([{"codigo":"D120","descricao":"Cento e vinte","dias":120},
                            {"codigo":"D75","descricao":"Outro","dias":74}])"));
  r = importar();
  EXPECT_EQ(teste::contagem_importada(r, "Prazos de pagamento novos"), 1);  // the 75 days, ignored again
  // The eight are the six seeded terms, the one inserted above and D120.
  EXPECT_EQ(ler("SELECT count(*) AS n FROM prazos_pagamento")[0]["n"], 8);
}

TEST_F(ImportarTesouraria, SemTabelasOuSemAOpcaoNadaMuda) {
  const char* tabelas[] = {"contas", "centros_custo", "movimentos_tesouraria", "caixa_sessoes", "moedas",
                           "prazos_pagamento"};
  // Takes whole rows, so a changed column in an existing row would show up as clearly as an added
  // row.
  auto estado_tesouraria = [&] {
    Json t;
    for (const char* nome : tabelas) t[nome] = ler(std::string("SELECT * FROM ") + nome);
    return t;
  };
  const Json antes = estado_tesouraria();
  const std::vector<std::string> rotulos = {"Centros de custo",  "Contas de tesouraria e bancárias",
                                            "Movimentos do fluxo de caixa", "Fechos de caixa (histórico)",
                                            "Moedas e câmbios", "Prazos de pagamento novos"};
  // A source without treasury tables, with the option on.
  Json r = importar();
  // A step with no source table must leave its label out, which is different from reporting 0.
  for (const std::string& rotulo : rotulos) EXPECT_EQ(teste::contagem_importada(r, rotulo), std::nullopt) << rotulo;
  // A source with them, with the option off.
  fonte.tabelas["tbzconfigCentroCusto"] = {linha_origem({{"Id", int64_t(1)}, {"Descritivo", std::string("Nova")}})};
  fonte.tabelas["tbFluxoCaixaContas"] = {linha_origem({{"ID", int64_t(1)}, {"Descricao", std::string("Cofre")}})};
  fonte.tabelas["tbFluxoCaixa"] = {linha_origem({{"Id", int64_t(1)}, {"IdConta", int64_t(1)}, {"Valor", 5.0}})};
  fonte.tabelas["tbCaixaDiaria"] = {linha_origem({{"Id", int64_t(1)}, {"DataAbertura", std::string("2021-03-05")}})};
  fonte.tabelas["tbzconfigMoeda"] = {linha_origem({{"Descricao", std::string("Libra")}})};
  fonte.tabelas["tbzconfigTiposPagamento"] = {linha_origem({{"Descricao", std::string("X")}, {"Dias", int64_t(7)}})};
  // Called directly because the fixture's `importar` always turns the treasury option on.
  r = importar_dados(loja.estado(), fonte, teste::opcoes_importacao_vazias(), "teste");
  for (const std::string& rotulo : rotulos) EXPECT_EQ(teste::contagem_importada(r, rotulo), std::nullopt) << rotulo;
  EXPECT_EQ(r["avisos"], Json::array());
  // The one comparison at the end covers both imports, since the snapshot was taken before the
  // first.
  EXPECT_EQ(estado_tesouraria(), antes);
}

}  // namespace
}  // namespace mercalo::importacao

// The service description, the reference tables, the reports and the SAF-T
// file of the integration API, through its routing with real access keys.
#include <gtest/gtest.h>

#include <algorithm>

#include "api/chamada.h"
#include "api/gerais.h"
#include "apoio/loja_api_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/saft_de_teste.h"
#include "core/relogio.h"

namespace mercalo::api {
namespace {

using teste::LojaApi;
using teste::RespostaDeTeste;

// Checks the read side of the API: service description, reference tables, sales and stock reports,
// and the SAF-T file. Requests go through the real routes with keys made for each test, while the
// parameter functions are also called directly to see what they pass on. Sales come from two
// sources, one issued with a key and one at the till, so that the channel filter has something to
// tell apart. The expected dates rely on the fixed clock, and sales made in a test fall on this
// day.
constexpr const char* kDiaGeral = "2025-03-07";  // the fixed clock's day

// Builds the parsed request by hand, so the parameter functions can be tested without routing,
// keys or permissions.
PedidoApi consulta_geral_api(const std::string& consulta) {
  PedidoApi p;
  p.metodo = "GET";
  p.consulta = ler_consulta(consulta);
  return p;
}

struct GeraisApi : ::testing::Test {
  LojaApi loja;

  // Takes the path after the version prefix, query string included.
  RespostaDeTeste get(const std::string& chave, const std::string& alvo) {
    return loja.pedir(chave, "GET", "/api/v1" + alvo);
  }
  void sql(const std::string& s, db::Parametros ps = {}) { loja.pool().obter().executar(s, ps); }
  int64_t contar(const std::string& s) { return loja.pool().obter().inteiro(s).value_or(-1); }
  // One FR of one Arroz (1 140 with VAT) issued with the key.
  void venda_pela_chave(const std::string& chave) {
    // The price is 1000 plus 14% VAT, or 1140, paid in full. The key passed in must hold
    // vendas.fatura_recibo.
    Json corpo = {{"tipo", "FR"},
                  {"linhas", {{{"artigo_id", loja.arroz}, {"quantidade", 1}}}},
                  {"pagamentos", {{{"modo", "NU"}, {"valor", 1140}}}}};
    auto r = loja.pedir(chave, "POST", "/api/v1/documentos", json_compacto(corpo));
    // An ASSERT here leaves this helper alone, not the test that called it; the test is still
    // marked as failed.
    ASSERT_EQ(r.estado(), 201) << r.resposta.corpo;
  }
  // One FT of two Feijão (4 560 with VAT) issued at the till.
  void venda_ao_balcao() {
    // Two Feijão at 2000 plus 14% VAT make 4560. An FT names its customer and carries no payment
    // here.
    loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {LojaApi::linha(loja.feijao, 2)}}});
  }
};

TEST_F(GeraisApi, DescricaoDoServico) {
  // A user with a single permission, so that the key made below can be granted more than its user
  // holds.
  const int64_t caixa = loja.criar_utilizador(
      teste::NovoUtilizador("caixa").com_nome("Ana Caixa").com_perfil("CAIXA").com_permissoes(R"(["vendas.fatura_recibo"])"));
  // Warehouse 2 may already exist, so the insert is allowed to do nothing; the till needs it to be
  // there.
  sql("INSERT OR IGNORE INTO armazens (id, nome) VALUES (2, 'Loja 2')");
  sql("INSERT INTO postos (id, descricao, armazem_id, serie_prefixo) VALUES (2, 'Caixa 2', 2, 'B')");
  // vendas.fatura is granted to the key but not held by its user: it is not effective.
  const std::string chave = loja.criar_chave({"api.artigos", "vendas.fatura", "vendas.fatura_recibo"}, 2, caixa);
  const int64_t id = loja.ultima_chave_id;
  sql("UPDATE api_chaves SET limite_minuto = 0 WHERE id = ?", {id});
  // With no company row yet, the description must still answer, giving an empty NIF and name
  // instead of failing.
  ASSERT_EQ(contar("SELECT COUNT(*) FROM empresa"), 0);

  auto r = get(chave, "/");
  ASSERT_EQ(r.estado(), 200) << r.resposta.corpo;
  EXPECT_EQ(r.corpo["app"], "Mercalo");
  EXPECT_EQ(r.corpo["api"], "v1");
  EXPECT_EQ(r.corpo["versao"], "1.4.2");
  // Equality to the second is possible only because the clock stands still.
  EXPECT_EQ(r.corpo["hora"], agora_iso());
  EXPECT_EQ(r.corpo["empresa"], (Json{{"nif", ""}, {"nome", ""}}));
  // The answer identifies the key by its first 11 characters and does not give the whole of it.
  const std::string prefixo = chave.substr(0, 11);
  // The permissions listed are those held by both the key and its user, so vendas.fatura is
  // missing although it was granted to the key.
  EXPECT_EQ(r.corpo["chave"], (Json{{"id", id},
                                    {"nome", loja.pool().obter().texto("SELECT nome FROM api_chaves WHERE id = ?", {id}).value()},
                                    {"prefixo", prefixo},
                                    {"permissoes", {"api.artigos", "vendas.fatura_recibo"}},
                                    {"limite_minuto", 0},
                                    {"utilizador", "Ana Caixa"}}));
  EXPECT_EQ(r.corpo["posto"], (Json{{"id", 2}, {"descricao", "Caixa 2"}, {"armazem_id", 2}, {"serie_prefixo", "B"}}));

  // The company is read on each request, so a row added later shows at once with the same key.
  sql("INSERT INTO empresa (id, nome, nif) VALUES (1, 'Loja Azul', '5000000000')");
  EXPECT_EQ(get(chave, "/").corpo["empresa"], (Json{{"nif", "5000000000"}, {"nome", "Loja Azul"}}));
  // The address without the slash reaches the same route.
  EXPECT_EQ(loja.pedir(chave, "GET", "/api/v1").estado(), 200);
  // The route exists, so a wrong method gives 405 and not 404.
  EXPECT_EQ(loja.pedir(chave, "POST", "/api/v1/").estado(), 405);
}

TEST_F(GeraisApi, TabelasSemPermissaoAlguma) {
  // A key with no permissions can still read the reference tables.
  const std::string chave = loja.criar_chave({});
  sql("INSERT INTO familias (descricao) VALUES ('Mercearia')");
  // so_activos marks the tables whose inactive rows must be left out of the answer; the others are
  // returned whole.
  struct Caso {
    const char* membro;
    const char* tabela;
    bool so_activos;
  };
  const Caso casos[] = {
      {"familias", "familias", false},          {"subfamilias", "subfamilias", false},
      {"unidades", "unidades", false},          {"taxas_iva", "taxas_iva", true},
      {"motivos_isencao", "motivos_isencao", false}, {"armazens", "armazens", true},
      {"postos", "postos", false},              {"modos_pagamento", "modos_pagamento", true},
      {"tipos_documento", "tipos_documento", true}, {"prazos_pagamento", "prazos_pagamento", false},
      {"retencoes", "retencoes", true},         {"moedas", "moedas", true},
  };
  sql("INSERT OR IGNORE INTO armazens (id, nome, ativo) VALUES (9, 'Fechado', 0)");
  // Each filtered table must hold an inactive row, or the check that rows were left out would
  // prove nothing. The assertion first makes sure there is an active row to switch off.
  for (const auto& c : casos)
    if (c.so_activos) {
      ASSERT_GT(contar(std::string("SELECT COUNT(*) FROM ") + c.tabela + " WHERE ativo = 1"), 0) << c.tabela;
      // The last active row goes inactive.
      sql(std::string("UPDATE ") + c.tabela + " SET ativo = 0 WHERE rowid = (SELECT MAX(rowid) FROM " + c.tabela +
          " WHERE ativo = 1)");
    }
  auto r = get(chave, "/tabelas");
  ASSERT_EQ(r.estado(), 200) << r.resposta.corpo;
  // Together with the loop below, this shows that the answer has these 12 members and no others.
  EXPECT_EQ(r.corpo.size(), 12u);
  for (const auto& c : casos) {
    const std::string onde = c.so_activos ? " WHERE ativo = 1" : "";
    EXPECT_EQ(int64_t(r.corpo[c.membro].size()), contar(std::string("SELECT COUNT(*) FROM ") + c.tabela + onde))
        << c.membro;
    if (c.so_activos) {
      // A strictly smaller count proves that the filter removed something, which equality with the
      // active rows alone would not.
      EXPECT_LT(int64_t(r.corpo[c.membro].size()), contar(std::string("SELECT COUNT(*) FROM ") + c.tabela));
    }
  }
  // Rows keyed by column, in the table's order.
  std::vector<std::string> familias;
  for (const auto& f : r.corpo["familias"]) {
    // Two columns per family; a column added to the answer would break this on purpose-built
    // counts like the one for VAT rates below.
    EXPECT_EQ(f.size(), 2u);
    familias.push_back(f["descricao"]);
  }
  EXPECT_TRUE(std::is_sorted(familias.begin(), familias.end()));
  EXPECT_NE(std::find(familias.begin(), familias.end(), "Mercearia"), familias.end());
  EXPECT_EQ(r.corpo["taxas_iva"][0].size(), 4u);
}

TEST_F(GeraisApi, RelatorioDeVendasRecusas) {
  const std::string chave = loja.criar_chave({"relatorios.ver"});
  std::string agrupamentos;
  // Builds the expected list from the API's own function, so its order in the message has to
  // match. The size is fixed at 18 below, so a grouping added or removed is noticed.
  for (auto a : agrupamentos_vendas_api()) agrupamentos += (agrupamentos.empty() ? "" : ", ") + std::string(a);
  ASSERT_EQ(agrupamentos_vendas_api().size(), 18u);
  struct Caso {
    std::string consulta;
    std::string mensagem;
  };
  const std::string periodo = "de=2025-03-01&ate=2025-03-31";
  // Values are matched exactly, so Dia and Api with capitals are refused. 30 February has the
  // right shape but is not a date. Where entidade_id and limite are both wrong, entidade_id is the
  // one reported.
  const Caso casos[] = {
      {"de=2025-03-01", "Indique o período: de=AAAA-MM-DD&ate=AAAA-MM-DD."},
      {"ate=2025-03-01", "Indique o período: de=AAAA-MM-DD&ate=AAAA-MM-DD."},
      {"de=2025-02-30&ate=2025-03-01", "O parâmetro «de» tem de ser uma data AAAA-MM-DD (ou AAAA-MM-DDTHH:MM:SS)."},
      {periodo + "&agrupar=Dia", "agrupar tem de ser um de: " + agrupamentos + "."},
      {periodo + "&agrupar=irt_c", "agrupar tem de ser um de: " + agrupamentos + "."},
      {periodo + "&canal=Api", "canal tem de ser «api» ou «balcao»."},
      {periodo + "&posto_id=x", "O parâmetro «posto_id» tem de ser um número."},
      {periodo + "&entidade_id=x&limite=abc", "O parâmetro «entidade_id» tem de ser um número."},
      // limite is read once the report has run.
      {periodo + "&limite=abc", "O parâmetro «limite» tem de ser um número."},
  };
  for (const auto& c : casos) {
    auto r = get(chave, "/relatorios/vendas?" + c.consulta);
    EXPECT_EQ(r.estado(), 400) << c.consulta;
    EXPECT_EQ(r.corpo["erro"]["codigo"], "pedido_invalido") << c.consulta;
    EXPECT_EQ(r.mensagem(), c.mensagem) << c.consulta;
  }
  EXPECT_EQ(get(chave, "/relatorios/stock?situacao=Parado").mensagem(),
            "situacao tem de ser uma de: existencias, ruptura, minimo, excesso, parado, validade, precos, previsao.");
  // Without relatorios.ver no parameter is read.
  auto sem = get(loja.criar_chave({"api.artigos"}), "/relatorios/vendas");
  // The request lacks its period too, which would give 400; getting 403 shows that permission is
  // checked first.
  EXPECT_EQ(sem.estado(), 403);
  EXPECT_EQ(sem.corpo["erro"]["codigo"], "sem_permissao");
}

TEST_F(GeraisApi, ParametrosDosRelatorios) {
  Json params, filtros;
  // A false result means the parameters were accepted. In the query a plus sign stands for a
  // space, so both date-time forms are tried, and each is cut down to its date.
  ASSERT_FALSE(parametros_vendas_api(consulta_geral_api("de=2026-01-01T08:00:00&ate=2026-01-31+23:59:59&canal=api&posto_id=3"),
                                     params, filtros));
  // An unset entidade_id goes to the service as null, while filtros, checked next, holds just the
  // filters that were given. Grouping falls back to dia.
  EXPECT_EQ(params, (Json{{"de", "2026-01-01"}, {"ate", "2026-01-31"}, {"agrupar", "dia"}, {"entidade_id", nullptr},
                          {"canal", "api"}, {"posto_id", 3}}));
  EXPECT_EQ(filtros, (Json{{"canal", "api"}, {"posto_id", 3}}));

  ChamadaApi chamada;
  // Gives the till a warehouse number unlike the one in the query below, so the test can tell the
  // default from an explicit choice.
  chamada.posto.armazem_id = 4;
  ASSERT_FALSE(parametros_stock_api(consulta_geral_api(""), chamada, params));
  EXPECT_EQ(params, (Json{{"situacao", "existencias"}, {"armazem_id", 4}, {"dias", nullptr}}));
  ASSERT_FALSE(parametros_stock_api(consulta_geral_api("situacao=parado&dias=90&armazem_id=1"), chamada, params));
  EXPECT_EQ(params, (Json{{"situacao", "parado"}, {"armazem_id", 1}, {"dias", 90}}));

  Json alvo = {{"a", 1}, {"b", 2}};
  // Values from the second object win, new names are added even when null, and names it lacks stay
  // as they were: b becomes 3, c is added and a remains 1.
  juntar_parametros(alvo, Json{{"b", 3}, {"c", nullptr}});
  EXPECT_EQ(alvo, (Json{{"a", 1}, {"b", 3}, {"c", nullptr}}));
  EXPECT_EQ(par_de_datas(" 2026-01-01\t", "2026-01-31 "), std::make_pair(std::string("2026-01-01"), std::string("2026-01-31")));
}

TEST_F(GeraisApi, RelatorioDeVendasPorCanalLimiteECustos) {
  const std::string com_custos = loja.criar_chave({"relatorios.ver", "api.custos", "vendas.fatura_recibo"});
  const std::string sem_custos = loja.criar_chave({"relatorios.ver"});
  // One sale per channel, with different totals, so each filtered report can be recognised by its
  // amount.
  venda_pela_chave(com_custos);
  venda_ao_balcao();
  const std::string dia = std::string("de=") + kDiaGeral + "T08:00:00&ate=" + kDiaGeral;

  // Without agrupar: by day; the date-time reaches the service as its date.
  auto todos = get(sem_custos, "/relatorios/vendas?" + dia);
  ASSERT_EQ(todos.estado(), 200) << todos.resposta.corpo;
  EXPECT_EQ(todos.corpo["agrupar"], "dia");
  EXPECT_EQ(todos.corpo["de"], kDiaGeral);
  ASSERT_EQ(todos.corpo["dados"].size(), 1u);
  EXPECT_EQ(todos.corpo["dados"][0]["chave"], kDiaGeral);
  EXPECT_EQ(todos.corpo["dados"][0]["docs"], 2);
  // Filters that were not asked for are left out of the answer, not shown as null.
  EXPECT_FALSE(todos.corpo.contains("entidade_id"));

  struct Caso {
    std::string canal;
    int64_t total;
  };
  // Each channel must show its own sale and not the other: 1140 for the key and 4560 for the till,
  // one document each.
  for (const Caso& c : {Caso{"api", 1140}, Caso{"balcao", 4560}}) {
    auto r = get(sem_custos, "/relatorios/vendas?" + dia + "&canal=" + c.canal);
    ASSERT_EQ(r.estado(), 200) << r.resposta.corpo;
    EXPECT_EQ(r.corpo["canal"], c.canal);
    ASSERT_EQ(r.corpo["dados"].size(), 1u) << c.canal;
    EXPECT_EQ(r.corpo["dados"][0]["docs"], 1) << c.canal;
    EXPECT_EQ(r.corpo["dados"][0]["total"], c.total) << c.canal;
  }

  auto artigos = get(com_custos, "/relatorios/vendas?" + dia + "&agrupar=artigo");
  ASSERT_EQ(artigos.corpo["dados"].size(), 2u) << artigos.resposta.corpo;
  // The profit column depends on api.custos; the same report with the other key must come without
  // it.
  EXPECT_TRUE(artigos.corpo["dados"][0].contains("lucro"));
  // A limite of 0 is raised to 1, so one row comes back instead of none or both. The limit itself
  // is not repeated in the answer.
  auto um = get(sem_custos, "/relatorios/vendas?" + dia + "&agrupar=artigo&limite=0");
  ASSERT_EQ(um.corpo["dados"].size(), 1u);
  EXPECT_EQ(um.corpo["dados"][0]["chave"], artigos.corpo["dados"][0]["chave"]);  // the best seller
  EXPECT_FALSE(um.corpo["dados"][0].contains("lucro"));
  EXPECT_FALSE(um.corpo.contains("limite"));

  // The synthesis comes as the service gives it.
  auto sintese = get(sem_custos, "/relatorios/sintese?canal=api");
  ASSERT_EQ(sintese.estado(), 200) << sintese.resposta.corpo;
  EXPECT_EQ(sintese.corpo, loja.chamar("relatorios.sintese", {{"ano", 2025}, {"canal", "api"}}));
  // A year out of range is answered with 422, whereas malformed parameters of the sales report
  // give 400.
  EXPECT_EQ(get(sem_custos, "/relatorios/sintese?ano=1800").estado(), 422);
}

TEST_F(GeraisApi, RelatorioDeStock) {
  sql("INSERT OR IGNORE INTO armazens (id, nome) VALUES (2, 'Loja 2')");
  sql("INSERT INTO postos (id, descricao, armazem_id) VALUES (2, 'Caixa 2', 2)");
  // Seven units in warehouse 2 differ from the 100 in warehouse 1, so a quantity alone tells which
  // warehouse was read.
  sql("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 2, 7)", {loja.arroz});
  // Both keys belong to till 2, whose warehouse becomes the default when the query names none.
  const std::string sem_custos = loja.criar_chave({"relatorios.ver"}, 2);
  const std::string com_custos = loja.criar_chave({"relatorios.ver", "api.custos"}, 2);

  auto r = get(sem_custos, "/relatorios/stock");
  ASSERT_EQ(r.estado(), 200) << r.resposta.corpo;
  EXPECT_EQ(r.corpo["situacao"], "existencias");
  EXPECT_EQ(r.corpo["armazem_id"], 2);
  ASSERT_FALSE(r.corpo["dados"].empty());
  // Set when any row shows the 7 units; without it the loop would also pass on rows that do not
  // include Arroz.
  bool arroz = false;
  for (const auto& linha : r.corpo["dados"]) {
    EXPECT_NE(linha["quantidade"], 100.0);  // warehouse 1's stock
    arroz = arroz || linha["quantidade"] == 7.0;
    EXPECT_FALSE(linha.contains("valor_custo"));
    EXPECT_FALSE(linha.contains("custo_medio"));
  }
  EXPECT_TRUE(arroz);
  EXPECT_TRUE(get(com_custos, "/relatorios/stock").corpo["dados"][0].contains("valor_custo"));
  // A warehouse named in the query wins over the one of the key's till.
  EXPECT_EQ(get(sem_custos, "/relatorios/stock?armazem_id=1").corpo["armazem_id"], 1);
  EXPECT_EQ(get(sem_custos, "/relatorios/stock?situacao=parado&dias=90").estado(), 200);
}

struct SaftApi : GeraisApi {
  // Runs once the fixture is built and the shop exists. The NIF stored here reappears in the names
  // of the files.
  void SetUp() override { sql("INSERT INTO empresa (id, nome, nif) VALUES (1, 'Loja Azul', '5000000000')"); }
  // A period of one day, with both ends included: the sales of that day must appear in the file.
  std::string periodo = std::string("de=") + kDiaGeral + "&ate=" + kDiaGeral;
};

TEST_F(SaftApi, FicheiroDoPeriodo) {
  const std::string chave = loja.criar_chave({"sistema.saft", "vendas.fatura_recibo"});
  venda_pela_chave(chave);
  venda_ao_balcao();
  auto r = get(chave, "/saft?" + periodo);
  ASSERT_EQ(r.estado(), 200) << r.resposta.corpo;
  EXPECT_EQ(r.resposta.tipo_conteudo, "application/xml; charset=utf-8");
  EXPECT_EQ(r.cabecalho("Content-Disposition"),
            "attachment; filename=\"SAFT_AO_5000000000_2025-03-07_2025-03-07.xml\"");
  teste::PastaTemporaria pasta;
  const auto ficheiro = pasta / "saft.xml";
  teste::escrever_ficheiro(ficheiro, r.resposta.corpo);
  // The helper returns the schema errors as text, so an empty string means that the file is valid.
  EXPECT_EQ(teste::erros_do_esquema_saft(ficheiro), "");
  // One invoice from the key and one from the till: the file covers both channels.
  EXPECT_EQ(teste::valor_xpath(ficheiro, "count(//SalesInvoices/Invoice)"), "2");
  // Nothing is written to the export folder.
  const auto exportacao = loja.estado().pasta_exportacao;
  // The folder may not exist, and iterating over a missing one would throw.
  if (std::filesystem::exists(exportacao)) {
    for (const auto& e : std::filesystem::directory_iterator(exportacao)) EXPECT_NE(e.path().extension(), ".xml");
  }

  struct Caso {
    std::string tipo;
    std::string nome;
  };
  // The type changes the file name and each variant must satisfy the schema. facturacao gives the
  // same name as leaving the type out.
  for (const auto& c : {Caso{"estado", "SAFT_AO_ESTADO_5000000000_"}, Caso{"aquisicao", "SAFT_AO_AQUISICAO_5000000000_"},
                        Caso{"facturacao", "SAFT_AO_5000000000_"}}) {
    auto t = get(chave, "/saft?" + periodo + "&tipo=" + c.tipo);
    ASSERT_EQ(t.estado(), 200) << c.tipo << t.resposta.corpo;
    EXPECT_EQ(t.cabecalho("Content-Disposition"),
              "attachment; filename=\"" + c.nome + kDiaGeral + "_" + kDiaGeral + ".xml\"");
    teste::escrever_ficheiro(ficheiro, t.resposta.corpo);
    EXPECT_EQ(teste::erros_do_esquema_saft(ficheiro), "") << c.tipo;
  }
}

TEST_F(SaftApi, Recusas) {
  const std::string chave = loja.criar_chave({"sistema.saft"});
  struct Caso {
    std::string consulta;
    uint16_t estado;
    std::string codigo, mensagem;
  };
  // A missing date is a malformed request and gives 400; an unknown type or a period that ends
  // before it starts is well formed but invalid and gives 422.
  const Caso casos[] = {
      {periodo + "&tipo=xml", 422, "validacao", "Tipo de SAF-T inválido (facturacao, estado ou aquisicao)."},
      {"de=2025-03-07", 400, "pedido_invalido", "Indique o período: de=AAAA-MM-DD&ate=AAAA-MM-DD."},
      {"de=2025-03-08&ate=2025-03-07", 422, "validacao", "Período inválido."},
  };
  for (const auto& c : casos) {
    auto r = get(chave, "/saft?" + c.consulta);
    EXPECT_EQ(r.estado(), c.estado) << c.consulta;
    EXPECT_EQ(r.corpo["erro"]["codigo"], c.codigo) << c.consulta;
    EXPECT_EQ(r.mensagem(), c.mensagem) << c.consulta;
  }
  // The key holds sistema.saft, its user does not: refused before the writer.
  const int64_t caixa = loja.criar_utilizador(
      teste::NovoUtilizador("caixa").com_perfil("CAIXA").com_permissoes(R"(["vendas.fatura_recibo"])"));
  // The type is invalid as well, which would give 422 with enough permission. The 403 therefore
  // shows that the user's permission is checked before the type.
  auto r = get(loja.criar_chave({"sistema.saft"}, std::nullopt, caixa), "/saft?" + periodo + "&tipo=xml");
  EXPECT_EQ(r.estado(), 403);
  EXPECT_EQ(r.corpo["erro"]["codigo"], "sem_permissao");
}

}  // namespace
}  // namespace mercalo::api

// The check that ends an import: the source's totals beside the database's.
// Documents and employees come from importers of their own; here they are
// written directly, as those importers would have left them.
#include <gtest/gtest.h>

#include <limits>

#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/importacao_aberta_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "services/importacao/conferir_importacao.h"
#include "services/importacao/passos.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;

// The master-data steps and the treasury, with the verification; the other
// group importers are left out so that only the rows written here count.
PassosImportacao passos_da_conferencia() {
  PassosImportacao p = passos_importacao();
  for (PassoImportacao* passo : {&p.documentos, &p.prefixo_serie, &p.rh, &p.lotes, &p.oficina, &p.recibos,
                                 &p.retencoes, &p.custos, &p.proformas, &p.processamentos})
    *passo = nullptr;
  p.conferir = conferir_importacao;
  return p;
}

struct ConferirImportacao : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::FonteDeTeste fonte;
  ConferirImportacao() { loja.entrar_como_admin(); }
  Json conferir(const Opcoes& o) {
    return importar_dados(loja.estado(), fonte, o, "teste", passos_da_conferencia())["conferencia"];
  }
  void executar(const std::string& sql) { loja.pool().obter().executar(sql); }
  void documento_importado(const std::string& numero_doc, int numero, int64_t pendente, int importado = 1) {
    auto c = loja.pool().obter();
    if (importado) teste::abrir_importacao_de_teste(c);
    c.executar(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
        "entidade_nif, utilizador_id, valor_pendente, importado) VALUES ('FT', 'A', ?, ?, '2021-03-05', "
        "'2021-03-05T10:00:00', 'Consumidor Final', '999999999', 1, ?, ?)",
        {numero, numero_doc, pendente, importado});
  }
};

TEST_F(ConferirImportacao, AsOitoVerificacoes) {
  fonte.tabelas["tbArtigos"] = {
      linha_origem({{"IdArtigo", int64_t(1)}, {"Referencia", std::string("A1")}, {"Descricao", std::string("Arroz")}}),
      linha_origem({{"IdArtigo", int64_t(2)}, {"Referencia", std::string("A1")}, {"Descricao", std::string("Arroz 2")}}),
      linha_origem({{"IdArtigo", int64_t(3)}, {"Referencia", std::string("B2")}, {"Descricao", std::string("Feijão")}})};
  fonte.tabelas["tbArtigosStock"] = {
      linha_origem({{"IdArtigo", int64_t(1)}, {"QtdExistente", 5.5}}),
      linha_origem({{"IdArtigo", int64_t(3)}, {"Qtd", std::string("2")}}),
      linha_origem({{"IdArtigo", int64_t(99)}, {"Quantidade", 1.0}})};  // no such article: not imported
  fonte.tabelas["tbClientes"] = {linha_origem({{"IdCliente", int64_t(1)}, {"Nome", std::string("Ana")}}),
                                 linha_origem({{"IdCliente", int64_t(2)}})};  // no name: not linked
  fonte.tabelas["tbFornecedores"] = {linha_origem({{"IdFornecedor", int64_t(3)}, {"Nome", std::string("Forn")}})};
  fonte.tabelas["tbDocumentosCabessalho"] = {
      linha_origem({{"RefDocumento", std::string("FT A/1")}}), linha_origem({{"NumDocumento", std::string("FT A/2")}}),
      linha_origem({{"RefDocumento", std::string("FT A/1")}}),  // twice in the source: counted twice
      linha_origem({{"NumDoc", std::string("FT A/4")}})};       // no number: counted on neither side
  fonte.tabelas["tbContasCorrente"] = {
      linha_origem({{"ValorFalta", 50.0}}), linha_origem({{"Pendente", std::string("10,5")}}),
      linha_origem({{"ValorFalta", -50.0}}), linha_origem({{"Saldo", 0.0}})};
  fonte.tabelas["tbFluxoCaixaContas"] = {linha_origem({{"ID", int64_t(1)}, {"Descricao", std::string("Cofre")}})};
  fonte.tabelas["tbFluxoCaixa"] = {
      linha_origem({{"Id", int64_t(1)}, {"IdConta", int64_t(1)}, {"ValorCredito", 100.0}}),
      linha_origem({{"Id", int64_t(2)}, {"IdConta", int64_t(1)}, {"Valor", 30.0}, {"Movimento", std::string("Pagamento")}}),
      linha_origem({{"Id", int64_t(3)}, {"IdConta", int64_t(9)}, {"ValorDebito", 5.0}}),  // no known account
      linha_origem({{"Id", int64_t(4)}, {"IdConta", int64_t(1)}})};                       // moves nothing
  fonte.tabelas["tbRhFuncionarios"] = {linha_origem({{"Nome", std::string("Rui")}}),
                                       linha_origem({{"Nome", std::string("Eva")}})};

  // What the other importers leave: two of the source's document numbers
  // (one not imported), and one employee of the two.
  documento_importado("FT A/1", 1, 5000);
  documento_importado("FT A/2", 2, 900, 0);
  documento_importado("FT A/3", 3, 100);
  executar("INSERT INTO funcionarios (nome, id_origem) VALUES ('Rui', '1')");
  // Movements of the system's own, and an imported one cancelled since, count nowhere.
  executar("INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, utilizador_id) "
           "VALUES ('2021-01-01', '2021-01-01T00:00:00', 1, 'ENTRADA', 777, 'Manual', 1)");
  executar("INSERT INTO movimentos_tesouraria (data, data_hora, conta_id, tipo, valor, descricao, utilizador_id, "
           "id_origem, anulado) VALUES ('2021-01-01', '2021-01-01T00:00:00', 1, 'ENTRADA', 999, 'Antigo', 1, "
           "'FX:antigo', 1)");

  const Json esperado = Json::parse(R"j([
    {"item":"Artigos","unidade":"n","doruna":3,"doruna_novo":2},
    {"item":"Quantidade total em stock","unidade":"qtd","doruna":8.5,"doruna_novo":7.5},
    {"item":"Clientes","unidade":"n","doruna":2,"doruna_novo":1},
    {"item":"Fornecedores","unidade":"n","doruna":1,"doruna_novo":1},
    {"item":"Documentos","unidade":"n","doruna":3,"doruna_novo":2},
    {"item":"Valores em dívida (conta corrente)","unidade":"kz","doruna":6050,"doruna_novo":5100},
    {"item":"Saldo das contas de tesouraria","unidade":"kz","doruna":6500,"doruna_novo":7000},
    {"item":"Funcionários","unidade":"n","doruna":2,"doruna_novo":1}])j");
  // A simulation shows what the import would give; a second import keeps
  // every value, since it adds nothing.
  Opcoes o;
  o.simular = true;
  EXPECT_EQ(conferir(o), esperado);
  o.simular = false;
  for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(conferir(o), esperado) << vez;

  // The result is stored with the report.
  auto guardado = loja.pool().obter().texto("SELECT relatorio FROM importacoes ORDER BY id DESC LIMIT 1");
  ASSERT_TRUE(guardado);
  EXPECT_EQ(Json::parse(*guardado)["conferencia"], esperado);

  // A movement cancelled after the import leaves this system's side.
  executar("UPDATE movimentos_tesouraria SET anulado = 1 WHERE id_origem = 'FX:2'");
  EXPECT_EQ(conferir(o)[6]["doruna_novo"], 10000);
}

TEST_F(ConferirImportacao, ComTodasAsOpcoesDesligadasAListaEVazia) {
  fonte.tabelas["tbArtigos"] = {linha_origem({{"IdArtigo", int64_t(1)}, {"Referencia", std::string("A1")}, {"QtdStock", 3.0}})};
  fonte.tabelas["tbClientes"] = {linha_origem({{"IdCliente", int64_t(1)}, {"Nome", std::string("Ana")}})};
  fonte.tabelas["tbFornecedores"] = {linha_origem({{"IdFornecedor", int64_t(1)}, {"Nome", std::string("F")}})};
  fonte.tabelas["tbDocumentosCabessalho"] = {linha_origem({{"RefDocumento", std::string("FT A/1")}})};
  fonte.tabelas["tbContasCorrente"] = {linha_origem({{"ValorFalta", 1.0}})};
  fonte.tabelas["tbFluxoCaixa"] = {linha_origem({{"Valor", 1.0}})};
  fonte.tabelas["tbRhFuncionarios"] = {linha_origem({{"Nome", std::string("Rui")}})};
  EXPECT_EQ(conferir(teste::opcoes_importacao_vazias()), Json::array());
  // Every option on, every source table empty: nothing to set side by side.
  fonte.tabelas.clear();
  EXPECT_EQ(conferir(Opcoes{}), Json::array());
}

TEST_F(ConferirImportacao, AQuantidadeEmStockDeOndeVier) {
  struct Caso {
    std::vector<LinhaOrigem> stock;  // empty: the source has no stock rows
    std::vector<LinhaOrigem> artigos;
    Json item;  // null: no item
  };
  const double infinito = std::numeric_limits<double>::infinity();
  const Caso casos[] = {
      // Without stock rows the articles' own quantity is summed.
      {{},
       {linha_origem({{"IdArtigo", int64_t(1)}, {"Referencia", std::string("A1")}, {"QtdStock", 4.25}}),
        linha_origem({{"IdArtigo", int64_t(2)}, {"Referencia", std::string("A2")}, {"Stock", std::string("-4,25")}}),
        linha_origem({{"IdArtigo", int64_t(3)}, {"Referencia", std::string("A3")}})},
       Json{{"item", "Quantidade total em stock"}, {"unidade", "qtd"}, {"doruna", 0.0}, {"doruna_novo", 0.0}}},
      // Neither stock rows nor quantities on the articles: no item.
      {{}, {linha_origem({{"IdArtigo", int64_t(1)}, {"Referencia", std::string("A1")}})}, nullptr},
      // A quantity that is not a finite number is written as null.
      {{linha_origem({{"IdArtigo", int64_t(1)}, {"Qtd", infinito}})},
       {linha_origem({{"IdArtigo", int64_t(1)}, {"Referencia", std::string("A1")}})},
       Json{{"item", "Quantidade total em stock"}, {"unidade", "qtd"}, {"doruna", nullptr}, {"doruna_novo", nullptr}}},
  };
  for (size_t i = 0; i < std::size(casos); ++i) {
    teste::LojaDeTeste nova;
    nova.entrar_como_admin();
    teste::FonteDeTeste f;
    f.tabelas["tbArtigos"] = casos[i].artigos;
    if (!casos[i].stock.empty()) f.tabelas["tbArtigosStock"] = casos[i].stock;
    Opcoes o = teste::opcoes_importacao_vazias();
    o.stock = true;
    o.simular = true;
    // "artigos" is read under the option "lotes" without the articles' own check.
    o.lotes = true;
    Json c = importar_dados(nova.estado(), f, o, "teste", passos_da_conferencia())["conferencia"];
    if (casos[i].item.is_null())
      EXPECT_EQ(c, Json::array()) << i;
    else
      EXPECT_EQ(c, Json::array({casos[i].item})) << i;
  }
}

}  // namespace
}  // namespace mercalo::importacao

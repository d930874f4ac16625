// Whole import runs with a treasury: a statement that fails in the middle of
// it leaves the database exactly as it was, and the fake source and an export
// file holding the same rows give the same report.
#include <gtest/gtest.h>

#include "apoio/erro_de_teste.h"
#include "apoio/exportacao_de_teste.h"
#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "services/importacao/execucao.h"

namespace mercalo::importacao {
namespace {

// One source table: its name, its columns and its rows, as an export file
// writes them.
struct TabelaDaTesouraria {
  std::string nome;
  std::vector<std::string> colunas;
  std::vector<Json> linhas;
};

std::vector<TabelaDaTesouraria> origem_com_tesouraria() {
  return {
      {"tbArtigos",
       {"IdArtigo", "Referencia", "Descricao", "Preco1"},
       {Json::array({1, "A1", "Arroz", 1000.5}), Json::array({2, "B2", "Feijão", 850})}},
      {"tbArtigosStock", {"IdArtigo", "QtdExistente"}, {Json::array({1, 12.5}), Json::array({2, 3})}},
      {"tbClientes", {"IdCliente", "Nome", "NIF"}, {Json::array({5, "Ana Lda", "5000000001"})}},
      {"tbFornecedores", {"IdFornecedor", "Nome"}, {Json::array({6, "Fornecedor Um"})}},
      {"tbzconfigCentroCusto", {"Id", "Descritivo"}, {Json::array({1, "Salários"}), Json::array({2, "Publicidade"})}},
      {"tbFluxoCaixaContas",
       {"ID", "Descricao", "Tipo", "Conta_Iban"},
       {Json::array({1, "Caixa Principal", "Caixa", nullptr}), Json::array({2, "Conta BFA", "Banco", "AO06 1"})}},
      {"tbBancos", {"Codigo", "Nome"}, {Json::array({"BFA", "Banco de Fomento"})}},
      {"tbBancosContas", {"Id", "Descricao", "CodBanco", "Conta"}, {Json::array({7, "BFA Kz", "BFA", "123"})}},
      {"tbFluxoCaixa",
       {"Id", "IdConta", "Data", "ValorCredito", "ValorDebito", "Valor", "Movimento", "Desc_Geral", "Id_CentroCusto"},
       {Json::array({1, 1, "2021-03-05 00:00:00", 1500.5, 0, nullptr, nullptr, "Venda", nullptr}),
        Json::array({2, 1, "2021-03-06 00:00:00", 0, 200, nullptr, nullptr, "Salário", 1}),
        Json::array({3, 2, "2021-03-07 00:00:00", nullptr, nullptr, "75,25", "Pagamento", nullptr, 2}),
        Json::array({4, 2, "2021-03-08 00:00:00", nullptr, nullptr, 1000, "Depósito", nullptr, nullptr}),
        Json::array({5, 7, "2021-03-09 00:00:00", 10, nullptr, nullptr, nullptr, nullptr, nullptr}),
        Json::array({6, 1, "2021-03-10 00:00:00", nullptr, nullptr, 5, nullptr, nullptr, nullptr})}},
      {"tbCaixaDiaria",
       {"Id", "DataAbertura", "DataFecho", "Saldo_Inicial", "SaldoFinal"},
       {Json::array({1, "2021-03-05 08:00:00", "2021-03-05 18:00:00", 100, 1600.5}),
        Json::array({2, "2021-03-06", nullptr, 0, 0})}},
      {"tbzconfigMoeda", {"Descricao", "Simbolo", "Cambio"},
       {Json::array({"Dólar", "$", 905.5}), Json::array({"Kwanza", "Kz", 1})}},
      {"tbzconfigTiposPagamento", {"Descricao", "Dias"}, {Json::array({"120 dias", 120}), Json::array({"30", 30})}},
  };
}

// The same rows as the fake source holds them.
ValorOrigem valor_da_tesouraria(const Json& v) {
  if (v.is_null()) return std::monostate{};
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number()) return v.get<double>();
  return v.get<std::string>();
}

void encher_fonte_tesouraria(teste::FonteDeTeste& fonte, const std::vector<TabelaDaTesouraria>& tabelas) {
  for (const TabelaDaTesouraria& t : tabelas) {
    auto& linhas = fonte.tabelas[t.nome];
    for (const Json& l : t.linhas) {
      LinhaOrigem linha;
      for (size_t i = 0; i < t.colunas.size(); ++i) linha[minusculas_unicode(t.colunas[i])] = valor_da_tesouraria(l[i]);
      linhas.push_back(std::move(linha));
    }
  }
}

// Every table of the database with all its rows, and the schema itself.
Json tabelas_e_linhas_da_base(db::Pool& pool) {
  auto c = pool.obter();
  Json r;
  r["sqlite_master"] = c.linhas("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
  for (const Json& t : c.linhas("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    const std::string nome = t["name"].get<std::string>();
    r[nome] = c.linhas("SELECT * FROM \"" + nome + "\"");
  }
  return r;
}

TEST(ImportacaoComTesouraria, UmaFalhaAMeioDosMovimentosNaoDeixaNada) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  teste::FonteDeTeste fonte;
  encher_fonte_tesouraria(fonte, origem_com_tesouraria());
  // The third imported movement fails, after the articles, entities, cost
  // centres, accounts and two movements were written.
  loja.pool().obter().executar(
      "CREATE TRIGGER trg_teste_falha_tesouraria BEFORE INSERT ON movimentos_tesouraria\n"
      "WHEN (SELECT COUNT(*) FROM movimentos_tesouraria WHERE id_origem IS NOT NULL) >= 2\n"
      "BEGIN SELECT RAISE(ABORT, 'movimento recusado pelo teste'); END");
  const Json antes = tabelas_e_linhas_da_base(loja.pool());
  ASSERT_TRUE(antes.contains("movimentos_tesouraria"));

  const std::string erro = teste::erro_de([&] { importar_dados(loja.estado(), fonte, Opcoes{}, "teste"); });
  EXPECT_NE(erro.find("movimento recusado pelo teste"), std::string::npos) << erro;
  const Json depois = tabelas_e_linhas_da_base(loja.pool());
  for (auto& [tabela, linhas] : antes.items()) EXPECT_EQ(depois[tabela], linhas) << tabela;
  EXPECT_EQ(depois.size(), antes.size());

  // Without the failure the same run writes them all.
  loja.pool().obter().executar("DROP TRIGGER trg_teste_falha_tesouraria");
  Json r = importar_dados(loja.estado(), fonte, Opcoes{}, "teste");
  EXPECT_EQ(teste::contagem_importada(r, "Movimentos do fluxo de caixa"), 5);
}

TEST(ImportacaoComTesouraria, FonteDeTesteEFicheiroDaoOMesmoRelatorio) {
  const std::vector<TabelaDaTesouraria> tabelas = origem_com_tesouraria();

  teste::LojaDeTeste em_memoria;
  em_memoria.entrar_como_admin();
  teste::FonteDeTeste fonte;
  encher_fonte_tesouraria(fonte, tabelas);
  Json de_memoria = importar_dados(em_memoria.estado(), fonte, Opcoes{}, "teste");

  teste::LojaDeTeste do_ficheiro;
  do_ficheiro.entrar_como_admin();
  teste::ExportacaoDeTeste exportacao;
  for (const TabelaDaTesouraria& t : tabelas) exportacao.tabela(t.nome, t.colunas, t.linhas);
  exportacao.concluir();
  teste::PastaTemporaria pasta;
  const auto caminho = pasta / "DORUNA-exportacao-20261201-1000.doruna";
  teste::escrever_ficheiro(caminho, exportacao.gzip());
  Json de_ficheiro =
      do_ficheiro.chamar("importar.executarFicheiro", {{"caminho", caminho.string()}, {"opcoes", Json::object()}});

  EXPECT_EQ(de_ficheiro["origem"], "SERVIDOR/DorunaGC (ficheiro DORUNA-exportacao-20261201-1000.doruna)");
  de_memoria.erase("origem");
  de_ficheiro.erase("origem");
  EXPECT_EQ(de_ficheiro, de_memoria);
  // The report holds the treasury and its verification.
  EXPECT_EQ(teste::contagem_importada(de_memoria, "Movimentos do fluxo de caixa"), 5);
  EXPECT_EQ(de_memoria["avisos"].back(), "1 movimento(s) do fluxo de caixa sem conta conhecida não foram importados.");
  EXPECT_FALSE(de_memoria["conferencia"].empty());

  // And both databases hold the same treasury.
  for (const char* consulta :
       {"SELECT * FROM contas ORDER BY id", "SELECT * FROM movimentos_tesouraria ORDER BY id",
        "SELECT * FROM caixa_sessoes ORDER BY id", "SELECT * FROM moedas ORDER BY codigo",
        "SELECT * FROM prazos_pagamento ORDER BY codigo", "SELECT * FROM centros_custo ORDER BY id"})
    EXPECT_EQ(do_ficheiro.pool().obter().linhas(consulta), em_memoria.pool().obter().linhas(consulta)) << consulta;
}

}  // namespace
}  // namespace mercalo::importacao

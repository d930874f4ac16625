// Articles matched by referencia and their stock as opening balances.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "core/relogio.h"
#include "services/importacao/passos.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;

// The tests fill fonte and call importar, then read the tables with ler. Both shop and source last
// for the whole test, so a second importar shows what a repeated import does to rows already
// there.
struct ImportarArtigos : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::FonteDeTeste fonte;
  ImportarArtigos() { loja.entrar_como_admin(); }
  // Turns on the articles and, when asked, the stock, so no other group adds rows or links to what
  // the tests expect.
  Json importar(bool stock = false) {
    Opcoes o = teste::opcoes_importacao_vazias();
    o.artigos = true;
    o.stock = stock;
    return importar_dados(loja.estado(), fonte, o, "teste");
  }
  Json ler(const std::string& sql) { return loja.pool().obter().linhas(sql); }
  // Creates the table in the source when it isn't there yet.
  std::vector<LinhaOrigem>& artigos() { return fonte.tabelas["tbArtigos"]; }
};

TEST_F(ImportarArtigos, CamposPrecosEReferencias) {
  // The family's description starts with "Serviço", which makes article SV a service although its
  // own Tipo says "P".
  fonte.tabelas["tbArtigosFamilia"] = {linha_origem({{"IdFamilia", int64_t(5)}, {"Descricao", std::string("Serviço técnico")}})};
  artigos() = {
      linha_origem({{"IdArtigo", int64_t(1)}, {"Referencia", std::string("R1")}, {"Descricao", std::string("Primeiro")},
                    {"Preco1", 0.125}, {"Preco2", std::string("10,5")}, {"Custo", 2.0}, {"CoBar", std::string("560")},
                    {"QtdMinimo", 2.0}, {"Ativo", std::string("N")}, {"ControloStock", int64_t(0)}}),
      // Same referencia: the second row updates the first.
      linha_origem({{"IdArtigo", int64_t(2)}, {"Referencia", std::string("R1")}, {"Descricao", std::string("Segundo")},
                    {"Preco1", 1.0}}),
      linha_origem({{"IdArtigo", int64_t(57)}, {"Preco1", 3.0}}),
      linha_origem({{"IdArtigo", int64_t(58)}, {"Referencia", std::string("SV")}, {"IdFamilia", int64_t(5)},
                    {"Tipo", std::string("P")}, {"CodigoIsencao", std::string("m11")}}),
      linha_origem({{"IdArtigo", int64_t(59)}, {"Referencia", std::string("T")}, {"Tipo", std::string("serv")},
                    {"Descontinuado", true}, {"StockZerado", std::string("sim")}, {"CodigoIsencao", std::string("X9")}}),
      linha_origem({{"Descricao", std::string("sem chave")}}),
  };
  Json r = importar();
  // Six rows are read. The last has neither id nor referencia and is skipped, and the second R1
  // counts although it updates the first, so 5 are counted and 4 stored.
  EXPECT_EQ(teste::contagem_importada(r, "Artigos"), 5);
  // R1 shows what an update does with columns the new row lacks: prices and cost go back to 0,
  // while the barcode, average cost, minimum quantity and inactive state stay from the first row.
  // Article 57 has no referencia and gets "D57", which also serves as its description. For the
  // exemption codes, "m11" is stored in capitals and the unknown "X9" becomes null.
  EXPECT_EQ(ler("SELECT referencia, codigo_barras, descricao, tipo, preco1, preco2, preco3, custo, custo_medio, "
                "qtd_minima, controla_stock, permite_negativo, ativo, id_origem, motivo_isencao FROM artigos ORDER BY id"),
            Json::parse(R"([
  {"referencia":"R1","codigo_barras":"560","descricao":"Segundo","tipo":"P","preco1":100,"preco2":0,"preco3":0,
   "custo":0,"custo_medio":200,"qtd_minima":2.0,"controla_stock":1,"permite_negativo":0,"ativo":0,"id_origem":"2",
   "motivo_isencao":null},
  {"referencia":"D57","codigo_barras":null,"descricao":"D57","tipo":"P","preco1":300,"preco2":0,"preco3":0,
   "custo":0,"custo_medio":0,"qtd_minima":0.0,"controla_stock":1,"permite_negativo":0,"ativo":1,"id_origem":"57",
   "motivo_isencao":null},
  {"referencia":"SV","codigo_barras":null,"descricao":"SV","tipo":"S","preco1":0,"preco2":0,"preco3":0,
   "custo":0,"custo_medio":0,"qtd_minima":0.0,"controla_stock":0,"permite_negativo":0,"ativo":1,"id_origem":"58",
   "motivo_isencao":"M11"},
  {"referencia":"T","codigo_barras":null,"descricao":"T","tipo":"S","preco1":0,"preco2":0,"preco3":0,
   "custo":0,"custo_medio":0,"qtd_minima":0.0,"controla_stock":0,"permite_negativo":1,"ativo":0,"id_origem":"59",
   "motivo_isencao":null}])"));

  // The first version of R1, before the second row updated it.
  artigos().resize(1);
  importar();
  // 0.125 is 12.5 cêntimos and rounds to 13, and the text "10,5" gives 1050. ControloStock 0 ends
  // up as permission to sell below zero.
  EXPECT_EQ(ler("SELECT preco1, preco2, custo, permite_negativo FROM artigos WHERE referencia = 'R1'"),
            Json::parse(R"([{"preco1":13,"preco2":1050,"custo":200,"permite_negativo":1}])"));
}

// The type of an article already in the shop is kept when the family says it is a service, but its
// stock control is switched off. The 500 in preco3 is overwritten with 0, as the source has no
// such price. The family is read for its description alone: its group isn't being imported, so
// familia_id stays null.
TEST_F(ImportarArtigos, UmArtigoExistenteFicaComOTipoMasDeixaDeControlarStock) {
  loja.pool().obter().executar(
      "INSERT INTO artigos (referencia, descricao, tipo, taxa_iva_id, preco3) VALUES ('X1', 'Antigo', 'P', 1, 500)");
  fonte.tabelas["tbArtigosFamilia"] = {linha_origem({{"IdFamilia", int64_t(5)}, {"Descricao", std::string("Serviços")}})};
  artigos() = {linha_origem({{"IdArtigo", int64_t(9)}, {"Referencia", std::string("X1")}, {"IdFamilia", int64_t(5)}})};
  importar();
  EXPECT_EQ(ler("SELECT tipo, controla_stock, preco3, familia_id FROM artigos WHERE referencia = 'X1'"),
            Json::parse(R"([{"tipo":"P","controla_stock":0,"preco3":0,"familia_id":null}])"));
}

// The discount is stored as a percentage. An amount is converted using the price: 100 of 1140 is
// 8.77 after rounding, and 100 of 400 is 25. The result is 0 when the percentage is above 100,
// when the promotion flag is off, or when there is no price to divide by.
TEST_F(ImportarArtigos, PromocaoDeUmaPercentagemOuDeUmValor) {
  struct Caso {
    LinhaOrigem extra;
    Json promo;
  } casos[] = {
      {linha_origem({{"Promocao", true}, {"Desconto", 0.0}, {"ValDesconto", 100.0}, {"Preco1Taxa", 1140.0}}), 8.77},
      {linha_origem({{"Promocao", true}, {"ValDesconto", 100.0}, {"Preco1", 400.0}}), 25.0},
      {linha_origem({{"Promocao", true}, {"Desconto", 150.0}}), 0.0},
      {linha_origem({{"Promocao", true}, {"Desconto", 10.0}, {"PromoDataIni", std::string("2024-01-05 00:00:00")},
                     {"PromoFim", std::string("2024-02-01")}}),
       10.0},
      {linha_origem({{"Promocao", false}, {"Desconto", 10.0}}), 0.0},
      {linha_origem({{"Promocao", true}, {"ValDesconto", 100.0}}), 0.0},
  };
  // Numbers the articles from 1 in the order of casos, so that reading them back ordered by id
  // lines each row up with its case.
  int n = 0;
  for (Caso& c : casos) {
    // Written straight into the row, past linha_origem, so the key has to be lower-cased here for
    // the readers to find it.
    c.extra[minusculas_unicode("IdArtigo")] = int64_t(++n);
    c.extra[minusculas_unicode("Referencia")] = "P" + std::to_string(n);
    artigos().push_back(c.extra);
  }
  importar();
  Json linhas = ler("SELECT promo_desconto, promo_inicio, promo_fim FROM artigos ORDER BY id");
  // Stops the test before the rows are indexed by case number.
  ASSERT_EQ(linhas.size(), std::size(casos));
  for (size_t i = 0; i < std::size(casos); ++i) EXPECT_EQ(linhas[i]["promo_desconto"], casos[i].promo) << i;
  // Index 3 is the case with dates; the time of day is cut off.
  EXPECT_EQ(linhas[3]["promo_inicio"], "2024-01-05");
  EXPECT_EQ(linhas[3]["promo_fim"], "2024-02-01");
}

TEST_F(ImportarArtigos, StockComoSaldoInicialSoQuandoMuda) {
  // Source warehouse 7 is new to the shop, which already has warehouse 1, so it is stored as
  // warehouse 2.
  fonte.tabelas["tbzconfigArmazem"] = {linha_origem({{"IdArmazem", int64_t(7)}, {"Nome", std::string("Loja 2")}})};
  artigos() = {linha_origem({{"IdArtigo", int64_t(1)}, {"Referencia", std::string("A")}}),
               linha_origem({{"IdArtigo", int64_t(2)}, {"Referencia", std::string("Bb")}})};
  // The second row has no article id and is matched by referencia without regard to case, "bB" to
  // "Bb". It names no warehouse either and goes to warehouse 1.
  fonte.tabelas["tbArtigosStock"] = {
      linha_origem({{"IdArtigo", int64_t(1)}, {"IdArmazem", int64_t(7)}, {"QtdExistente", 5.0}, {"CustoMedio", 1.5},
                    {"UltimaEntrada", std::string("2024-03-01 10:20:30")}, {"UltimaSaida", std::string("2024-03-02")}}),
      linha_origem({{"Referencia", std::string("bB")}, {"Quantidade", 3.0}}),
      linha_origem({{"IdArtigo", int64_t(99)}, {"Quantidade", 3.0}}),  // unknown: skipped
      linha_origem({{"IdArtigo", int64_t(2)}, {"IdArmazem", int64_t(7)}}),  // quantity 0: no movement
  };
  Json r = importar(true);
  // The three rows with a known article count, including the one with quantity 0, which gets a
  // stock row but no movement.
  EXPECT_EQ(teste::contagem_importada(r, "Existências de stock"), 3);
  // A date without a time gets midnight, and a missing last entry gets the time of the import. The
  // expected text calls agora_iso() again, so the clock must read the same as it did during the
  // import.
  EXPECT_EQ(ler("SELECT artigo_id, armazem_id, quantidade, ultima_entrada, ultima_saida FROM stock ORDER BY artigo_id, "
                "armazem_id"),
            Json::parse(R"([
  {"artigo_id":1,"armazem_id":2,"quantidade":5.0,"ultima_entrada":"2024-03-01T10:20:30","ultima_saida":"2024-03-02T00:00:00"},
  {"artigo_id":2,"armazem_id":1,"quantidade":3.0,"ultima_entrada":")" + agora_iso() + R"(","ultima_saida":null},
  {"artigo_id":2,"armazem_id":2,"quantidade":0.0,"ultima_entrada":")" + agora_iso() + R"(","ultima_saida":null}])"));
  // The average cost of 1.5 is stored as 150 cêntimos; the row without a cost gives 0.
  EXPECT_EQ(ler("SELECT artigo_id, armazem_id, quantidade, saldo, custo, descricao FROM movimentos_stock ORDER BY id"),
            Json::parse(R"([
  {"artigo_id":1,"armazem_id":2,"quantidade":5.0,"saldo":5.0,"custo":150,"descricao":"Saldo inicial importado do DORUNA"},
  {"artigo_id":2,"armazem_id":1,"quantidade":3.0,"saldo":3.0,"custo":0,"descricao":"Saldo inicial importado do DORUNA"}])"));

  // The same source again writes no movement; one changed quantity writes its difference.
  r = importar(true);
  // The count is of stock rows handled, not of changes, so it stays at 3 when nothing moves.
  EXPECT_EQ(teste::contagem_importada(r, "Existências de stock"), 3);
  EXPECT_EQ(ler("SELECT count(*) AS n FROM movimentos_stock")[0]["n"], 2);
  EXPECT_EQ(ler("SELECT count(*) AS n FROM artigos")[0]["n"], 2);
  // From 5 to 2: the import must write a movement of -3 that leaves a balance of 2, not a new
  // opening balance of 2.
  fonte.tabelas["tbArtigosStock"][0][minusculas_unicode("QtdExistente")] = 2.0;
  importar(true);
  EXPECT_EQ(ler("SELECT quantidade, saldo FROM movimentos_stock WHERE id = 3"),
            Json::parse(R"([{"quantidade":-3.0,"saldo":2.0}])"));
}

// With no rows in the stock table, QtdStock on the article is used and goes to warehouse 1.
// Article B has no quantity at all and gets no stock row, so one is counted.
TEST_F(ImportarArtigos, SemTabelaDeStockAsQuantidadesVemDosArtigos) {
  artigos() = {linha_origem({{"IdArtigo", int64_t(1)}, {"Referencia", std::string("A")}, {"QtdStock", 4.0}}),
               linha_origem({{"IdArtigo", int64_t(2)}, {"Referencia", std::string("B")}})};
  // An empty table must behave like one that doesn't exist.
  fonte.tabelas["tbArtigosStock"] = {};
  Json r = importar(true);
  EXPECT_EQ(teste::contagem_importada(r, "Existências de stock"), 1);
  EXPECT_EQ(ler("SELECT artigo_id, armazem_id, quantidade FROM stock"),
            Json::parse(R"([{"artigo_id":1,"armazem_id":1,"quantidade":4.0}])"));
}

// The source's one warehouse keeps its own name, so a fresh install gets a
// second warehouse that no workstation sells from: the report says so, as
// words and as data, until a workstation sells from it.
TEST_F(ImportarArtigos, StockNumArmazemDeOndeNenhumPostoVendeEAvisado) {
  artigos() = {linha_origem({{"IdArtigo", int64_t(1)}, {"Referencia", std::string("A")}}),
               linha_origem({{"IdArtigo", int64_t(2)}, {"Referencia", std::string("B")}})};
  // Rewrites the warehouse and stock tables and imports again, so each call differs just by the
  // warehouse's name. Article 2 has quantity 0, which is why the report speaks of 1 article.
  const auto com_armazem = [&](const std::string& nome) {
    fonte.tabelas["tbzconfigArmazem"] = {linha_origem({{"IdArmazem", int64_t(1)}, {"NomeArmazem", nome}})};
    fonte.tabelas["tbArtigosStock"] = {
        linha_origem({{"IdArtigo", int64_t(1)}, {"IdArmazem", int64_t(1)}, {"QtdExistente", 40.0}}),
        linha_origem({{"IdArtigo", int64_t(2)}, {"IdArmazem", int64_t(1)}, {"QtdExistente", 0.0}}),
    };
    return importar(true);
  };

  Json r = com_armazem("Armazém Central");
  // The name differs from that of the install's warehouse, so a new one is created with id 2, and
  // no workstation sells from it yet.
  EXPECT_EQ(r["armazens_sem_posto"], Json::parse(R"([{"armazem_id":2,"artigos":1,"nome":"Armazém Central"}])"));
  // Must stop the test if it fails, since the first warning is read next.
  ASSERT_EQ(r["avisos"].size(), 1u);
  EXPECT_NE(r["avisos"][0].get<std::string>().find("«Armazém Central», de onde nenhum posto vende"), std::string::npos)
      << r["avisos"][0];
  // What the history keeps is what the screen was shown.
  EXPECT_EQ(Json::parse(ler("SELECT relatorio FROM importacoes ORDER BY id DESC LIMIT 1")[0]["relatorio"]
                            .get<std::string>())["armazens_sem_posto"],
            r["armazens_sem_posto"]);

  // The result screen's tests take these answers as they are.
  const Json respostas = {{"importacao", r}, {"posto.obter", loja.chamar("posto.obter")}};
  // A data file shared with the screen's tests. It is written when it doesn't exist or when
  // MERCALO_ESCREVER_CONTRATO is set; otherwise it is left alone, and a report that has changed
  // makes the comparison below fail. After a deliberate change to either answer, run the test with
  // that variable set.
  const auto ficha = std::filesystem::path(MERCALO_DADOS_TESTE) / "importacao" / "armazem_sem_posto.json";
  if (!std::filesystem::exists(ficha) || std::getenv("MERCALO_ESCREVER_CONTRATO")) {
    // On a fresh tree the folder may not exist yet.
    std::filesystem::create_directories(ficha.parent_path());
    teste::escrever_ficheiro(ficha, respostas.dump(1) + "\n");
  }
  // Compared as parsed JSON, so the file's layout doesn't matter.
  EXPECT_EQ(ler_json(teste::ler_ficheiro(ficha)), respostas);

  // Once the workstation sells from warehouse 2, the same import has nothing to report. Finding
  // the warehouse again by its name is what keeps it at id 2.
  loja.pool().obter().executar("UPDATE postos SET armazem_id = 2 WHERE id = 1");
  EXPECT_EQ(com_armazem("Armazém Central")["armazens_sem_posto"], Json::array());

  // Puts the workstation back on warehouse 1, so that the last import is silent because
  // "PRINCIPAL" matches that warehouse.
  loja.pool().obter().executar("UPDATE postos SET armazem_id = 1 WHERE id = 1");
  r = com_armazem("PRINCIPAL");  // the install's warehouse 1, whatever the case
  EXPECT_EQ(r["armazens_sem_posto"], Json::array());
  EXPECT_EQ(r["avisos"], Json::array());
}

}  // namespace
}  // namespace mercalo::importacao

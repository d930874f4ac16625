// Article batches, and batch control switched on only where the batches
// account for the stock.
#include <gtest/gtest.h>

#include "apoio/catalogo_de_teste.h"
#include "apoio/fonte_importacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "services/importacao/passos.h"

namespace mercalo::importacao {
namespace {

using teste::linha_origem;

// Imports article batches and checks the lotes rows, together with the batch control flag and
// expiry notice that the import sets on the articles. The source is built from article and stock
// rows added by artigo_com_stock and batch rows assigned through lotes(); importar then runs
// importar_dados with batches on and stock as the test chooses. Control is expected where an
// article's batches add up to its stock, and articles that fail this are counted in one warning
// that starts with their number. Repeated imports run against the same database and the same
// source rows, which a test may edit in between.
const std::string kAvisoLotesDesencontrados =
    " artigo(s) têm lotes cuja soma não coincide com o stock: os lotes foram importados, mas o controlo por lote "
    "ficou desligado nesses artigos (ver Lotes de Artigo).";

struct ImportacaoLotes : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::FonteDeTeste fonte;
  ImportacaoLotes() {
    loja.entrar_como_admin();
    // Source warehouse 7 becomes local warehouse 2, so a batch or stock row that names it shows
    // whether the ids are translated.
    fonte.tabelas["tbzconfigArmazem"] = {linha_origem({{"IdArmazem", int64_t(7)}, {"Nome", std::string("Loja 2")}})};
  }
  Json importar(bool stock) {
    Opcoes o = teste::opcoes_importacao_vazias();
    o.lotes = true;
    o.stock = stock;
    return importar_dados(loja.estado(), fonte, o, "teste");
  }
  Json ler(const std::string& sql) { return loja.pool().obter().linhas(sql); }
  void executar(const std::string& sql) { loja.pool().obter().executar(sql); }
  // Returns the table itself, so a test can change or erase a field between two imports. Indexing
  // creates the table when it is not there yet.
  std::vector<LinhaOrigem>& lotes() { return fonte.tabelas["tbArtigosLotes"]; }
  // Appends, so several articles can be built up by repeated calls. The pairs are a source
  // warehouse id and the quantity held there.
  void artigo_com_stock(int64_t id, const std::string& referencia, std::initializer_list<std::pair<int64_t, double>> stock) {
    fonte.tabelas["tbArtigos"].push_back(linha_origem({{"IdArtigo", id}, {"Referencia", referencia}}));
    for (auto [armazem, q] : stock)
      fonte.tabelas["tbArtigosStock"].push_back(
          linha_origem({{"IdArtigo", id}, {"IdArmazem", armazem}, {"QtdExistente", q}}));
  }
};

TEST_F(ImportacaoLotes, ControloPorLoteSoOndeOsLotesIgualamOStock) {
  // Found by neither id (77 is unknown) but by its referencia in another case,
  // and a kit found through an earlier import's id.
  executar("INSERT INTO artigos (referencia, descricao, taxa_iva_id) VALUES ('ABC-1', 'Antigo', 1)");
  // Its batch of 1 equals its stock of 1, and still control stays off because the article is
  // composto. The warning does not count it either.
  executar("INSERT INTO artigos (referencia, descricao, taxa_iva_id, composto, id_origem) "
           "VALUES ('KIT-1', 'Kit', 1, 1, '500')");
  executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (1, 1, 1), (2, 1, 1)");
  // Batches L1, L2 and L3 hold 4 + 3 + 3 = 10, equal to this stock, so control goes on.
  artigo_com_stock(1, "IGUAL", {{1, 10}});
  // 10 in batches against 12 in stock: control stays off and the article is counted in the
  // warning.
  artigo_com_stock(2, "MAIS", {{1, 12}});
  // Batch D1 covers the 5 in warehouse 1, but the 2 in warehouse 7 have no batch. Agreement in one
  // warehouse is not enough.
  artigo_com_stock(3, "DOIS-ARM", {{1, 5}, {7, 2}});
  artigo_com_stock(4, "ZERO", {{1, 2}});
  artigo_com_stock(5, "NEG", {{1, 2}});
  artigo_com_stock(6, "LONGO", {{7, 2}});
  // The rows vary how a batch is described: quantity as Qtd or Quantidade, as a number or as text,
  // and the article given by id, by Referencia in another case, or by both with an unknown id. L3
  // names warehouse 99, which does not exist, and falls back to warehouse 1.
  lotes() = {
      linha_origem({{"IdArtigo", int64_t(1)}, {"Lote", std::string("L1")}, {"Qtd", 4.0}, {"DiasAviso", int64_t(45)},
                    {"DataFabrico", std::string("2024-01-02 00:00:00")}, {"Validade", std::string("2026-01-02")},
                    {"PrecoCusto", std::string("1,5")}, {"UltimaEntrada", std::string("2024-01-03 08:00:00")},
                    {"Status", std::string("N")}}),
      linha_origem({{"Referencia", std::string("igual")}, {"Lote", std::string("L2")}, {"Quantidade", std::string("3")},
                    {"DiasAviso", int64_t(15)}}),
      linha_origem({{"IdArtigo", int64_t(1)}, {"Lote", std::string("L3")}, {"Qtd", 3.0}, {"IdArmazem", int64_t(99)}}),
      linha_origem({{"IdArtigo", int64_t(2)}, {"Lote", std::string("M1")}, {"Qtd", 10.0}}),
      linha_origem({{"IdArtigo", int64_t(3)}, {"Lote", std::string("D1")}, {"Qtd", 5.0}}),
      linha_origem({{"IdArtigo", int64_t(4)}, {"Lote", std::string("Z")}, {"Qtd", 2.0}, {"DiasAviso", int64_t(0)}}),
      linha_origem({{"IdArtigo", int64_t(5)}, {"Lote", std::string("N")}, {"Qtd", 2.0}, {"DiasAviso", int64_t(-5)}}),
      linha_origem({{"IdArtigo", int64_t(6)}, {"Lote", std::string("G")}, {"Qtd", 2.0}, {"IdArmazem", int64_t(7)},
                    {"DiasAviso", int64_t(5000)}}),
      linha_origem({{"IdArtigo", int64_t(77)}, {"Referencia", std::string("abc-1")}, {"Lote", std::string("A")},
                    {"Qtd", 1.0}}),
      linha_origem({{"IdArtigo", int64_t(500)}, {"Lote", std::string("K")}, {"Qtd", 1.0}}),
      // Skipped: no batch number, an article found nowhere, no article at all.
      linha_origem({{"IdArtigo", int64_t(1)}, {"Qtd", 1.0}}),
      linha_origem({{"IdArtigo", int64_t(999)}, {"Lote", std::string("X")}}),
      linha_origem({{"Lote", std::string("Y")}}),
  };
  const Json r = importar(true);
  // Thirteen rows less the three skipped ones. The batches of articles left without control are
  // counted too.
  EXPECT_EQ(teste::contagem_importada(r, "Lotes"), 10);
  // The batches' warning; the stock of «Loja 2», which no workstation sells
  // from, brings the only other one.
  ASSERT_EQ(r["avisos"].size(), 2u) << r["avisos"].dump();
  // The position matters: the stock warning comes before the one about the batches.
  EXPECT_NE(r["avisos"][0].get<std::string>().find("«Loja 2», de onde nenhum posto vende"), std::string::npos);
  // MAIS and DOIS-ARM are the two articles; the kit is left out of the number.
  EXPECT_EQ(r["avisos"][1], "2" + kAvisoLotesDesencontrados);

  // The notice is the shortest among an article's batches (45 and 15 give 15), held within 0 to
  // 3650 (-5 gives 0, 5000 gives 3650), and 30 when no batch states one. A stated 0 is kept and
  // not taken for missing. MAIS shows that the default applies without control as well.
  struct Caso {
    const char* referencia;
    int controla_lote;
    int aviso_validade_dias;
  } casos[] = {
      {"IGUAL", 1, 15},   {"MAIS", 0, 30},  {"DOIS-ARM", 0, 30}, {"ZERO", 1, 0},  {"NEG", 1, 0},
      {"LONGO", 1, 3650}, {"ABC-1", 1, 30}, {"KIT-1", 0, 30},
  };
  for (const Caso& c : casos) {
    const Json a = loja.pool().obter().linha(
        "SELECT controla_lote, aviso_validade_dias FROM artigos WHERE referencia = ?", {c.referencia}).value();
    EXPECT_EQ(a["controla_lote"], c.controla_lote) << c.referencia;
    EXPECT_EQ(a["aviso_validade_dias"], c.aviso_validade_dias) << c.referencia;
  }

  // Ordering by id also checks that batches are written in source order. G must show warehouse 2,
  // the local id for source warehouse 7.
  EXPECT_EQ(ler("SELECT a.referencia, l.armazem_id, l.lote, l.quantidade FROM lotes l JOIN artigos a ON a.id = l.artigo_id "
                "ORDER BY l.id"),
            Json::parse(R"([
  {"referencia":"IGUAL","armazem_id":1,"lote":"L1","quantidade":4.0},
  {"referencia":"IGUAL","armazem_id":1,"lote":"L2","quantidade":3.0},
  {"referencia":"IGUAL","armazem_id":1,"lote":"L3","quantidade":3.0},
  {"referencia":"MAIS","armazem_id":1,"lote":"M1","quantidade":10.0},
  {"referencia":"DOIS-ARM","armazem_id":1,"lote":"D1","quantidade":5.0},
  {"referencia":"ZERO","armazem_id":1,"lote":"Z","quantidade":2.0},
  {"referencia":"NEG","armazem_id":1,"lote":"N","quantidade":2.0},
  {"referencia":"LONGO","armazem_id":2,"lote":"G","quantidade":2.0},
  {"referencia":"ABC-1","armazem_id":1,"lote":"A","quantidade":1.0},
  {"referencia":"KIT-1","armazem_id":1,"lote":"K","quantidade":1.0}])"));
  // Cost is stored in hundredths, so "1,5" with its decimal comma gives 150, and a missing cost
  // gives 0. Dates lose their time, while ultima_entrada keeps it in ISO form. Status "N" makes L1
  // inactive; L2 has no Status and is active.
  EXPECT_EQ(ler("SELECT data_fabrico, validade, quantidade, saldo_inicial, custo, ultima_entrada, ultima_saida, ativo "
                "FROM lotes WHERE lote IN ('L1', 'L2') ORDER BY lote"),
            Json::parse(R"([
  {"data_fabrico":"2024-01-02","validade":"2026-01-02","quantidade":4.0,"saldo_inicial":4.0,"custo":150,
   "ultima_entrada":"2024-01-03T08:00:00","ultima_saida":null,"ativo":0},
  {"data_fabrico":null,"validade":null,"quantidade":3.0,"saldo_inicial":3.0,"custo":0,
   "ultima_entrada":null,"ultima_saida":null,"ativo":1}])"));
}

TEST_F(ImportacaoLotes, ReimportarActualizaSemDuplicarEContaOsMovimentosLocais) {
  artigo_com_stock(1, "A", {{1, 10}});
  lotes() = {linha_origem({{"IdArtigo", int64_t(1)}, {"Lote", std::string("L1")}, {"Qtd", 10.0}, {"PrecoCusto", 2.0},
                           {"DataFabrico", std::string("2024-01-02")}, {"DiasAviso", int64_t(20)}})};
  importar(true);
  const std::string sql_lote =
      "SELECT quantidade, saldo_inicial, custo, data_fabrico, ativo FROM lotes ORDER BY id";
  // Kept to prove that importing the same source again leaves the row as it was.
  const Json primeira = ler(sql_lote);

  // The same source again: nothing added, the same count, no warning.
  Json r = importar(true);
  // An existing batch that is matched again still counts, so this is 1 and not 0.
  EXPECT_EQ(teste::contagem_importada(r, "Lotes"), 1);
  EXPECT_EQ(r["avisos"], Json::array());
  EXPECT_EQ(ler(sql_lote), primeira);

  // Two sold here, from the batch and the stock; the source then loses the
  // date and the cost of the batch.
  executar("UPDATE lotes SET ativo = 0");
  {
    // The block ends the life of this connection handle before the next import runs.
    auto c = loja.pool().obter();
    const int64_t doc = teste::inserir_documento(c, "FT", 1);
    c.executar("INSERT INTO lote_movimentos (lote_id, documento_id, quantidade) VALUES (1, ?, -2)", {doc});
    // Lowered by hand along with the movement, so that batch and stock agree at 8; otherwise the
    // next import would find 8 against 10.
    c.executar("UPDATE stock SET quantidade = 8 WHERE artigo_id = 1");
  }
  // The keys of a source row are in lower case, although linha_origem was given "DataFabrico".
  lotes()[0].erase("datafabrico");
  lotes()[0]["precocusto"] = 0.0;
  // Without the stock option, the 8 written above is what the batches are measured against.
  r = importar(false);
  EXPECT_EQ(teste::contagem_importada(r, "Lotes"), 1);
  EXPECT_EQ(r["avisos"], Json::array());
  // The quantity is the source's 10 plus the local movement of -2, while saldo_inicial stays at
  // 10. The missing date and the zero cost do not overwrite the stored values, and the batch
  // deactivated here stays inactive.
  EXPECT_EQ(ler(sql_lote), Json::parse(R"([
  {"quantidade":8.0,"saldo_inicial":10.0,"custo":200,"data_fabrico":"2024-01-02","ativo":0}])"));
  EXPECT_EQ(ler("SELECT controla_lote, aviso_validade_dias FROM artigos"),
            Json::parse(R"([{"controla_lote":1,"aviso_validade_dias":20}])"));
}

TEST_F(ImportacaoLotes, SemLotesNaoHaContagemNemAviso) {
  artigo_com_stock(1, "A", {{1, 10}});
  // The table is present but empty. That gives no count instead of 0, and an article with stock
  // but no batches is not reported as a mismatch.
  lotes() = {};
  const Json r = importar(true);
  EXPECT_EQ(teste::contagem_importada(r, "Lotes"), std::nullopt);
  EXPECT_EQ(r["avisos"], Json::array());
  EXPECT_EQ(ler("SELECT controla_lote FROM artigos"), Json::parse(R"([{"controla_lote":0}])"));
}

}  // namespace
}  // namespace mercalo::importacao

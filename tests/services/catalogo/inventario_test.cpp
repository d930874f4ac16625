/*
 * Checks the stock inventory of a year as `saft.inventario` returns it: which articles get a line,
 * at what quantity, cost and value, and how they are totalled. The fixture signs in as
 * administrator and seeds movements and current stock that disagree, so a result shows which of
 * the two it was computed from. A year already over is rebuilt from the movements up to its last
 * second, while the year the clock stands in is read from the stock table and marked provisional.
 * The clock is state outside the fixture, which sets it back at the end.
 */
#include <gtest/gtest.h>

#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"
#include "db/config.h"

namespace mercalo {
namespace {

// Articles A to E can appear in the inventory. The service and the article without stock control
// have movement balances of 9 and must stay out of it.
class Inventario : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t a = 0, b = 0, c_ = 0, d = 0, e = 0;

  void SetUp() override {
    loja.entrar_como_admin();
    auto c = loja.pool().obter();
    c.executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2')");
    a = teste::inserir_artigo(c, "A", "Arroz");
    b = teste::inserir_artigo(c, "B", "Bolachas");
    c_ = teste::inserir_artigo(c, "C", "Café");
    d = teste::inserir_artigo(c, "D", "Doce");
    e = teste::inserir_artigo(c, "E", "Ervilhas");
    const int64_t servico = teste::inserir_artigo(c, "S", "Serviço");
    const int64_t sem_stock = teste::inserir_artigo(c, "N", "Sem stock");
    c.executar("UPDATE artigos SET tipo = 'S' WHERE id = ?", {servico});
    c.executar("UPDATE artigos SET controla_stock = 0 WHERE id = ?", {sem_stock});
    c.executar("UPDATE artigos SET tipo_inventario = 'X', unidade_id = 2, familia_id = 1, codigo_barras = '560' "
               "WHERE id = ?",
               {d});
    c.executar("UPDATE artigos SET tipo_inventario = 'P', ativo = 0 WHERE id = ?", {e});
    // The articles' own cost of 999 matches no movement's cost, so a value tells where it came
    // from: 8 × 120 = 960 uses a movement's cost, 13 × 999 = 12987 the article's.
    c.executar("UPDATE artigos SET custo_medio = 999 WHERE id IN (?, ?, ?, ?, ?)", {a, b, c_, d, e});
    // `saldo` is the balance of the article in that store after the movement. The insert below
    // writes `quantidade` as 0, so an inventory that summed quantities would come out empty. A has
    // one movement in the last second of 2024 and one in the first of 2025.
    struct Mov {
      const char* data_hora;
      int64_t artigo, armazem;
      double saldo;
      int64_t custo;
    } movs[] = {
        {"2024-03-01T09:00:00", a, 1, 2, 90},  {"2024-06-01T09:00:00", a, 1, 5, 100},
        {"2024-12-31T23:59:59", a, 2, 3, 120}, {"2025-01-01T00:00:00", a, 1, 10, 150},
        {"2025-01-02T00:00:00", b, 1, 4, 80},  {"2024-05-05T00:00:00", c_, 1, -2, 70},
        {"2024-05-05T00:00:00", d, 1, 2.0004, 333}, {"2024-07-07T00:00:00", e, 1, 1.5, 40},
        {"2024-07-08T00:00:00", e, 2, -1.5004, 41}, {"2024-05-05T00:00:00", servico, 1, 9, 10},
        {"2024-05-05T00:00:00", sem_stock, 1, 9, 10},
    };
    for (const auto& m : movs)
      c.executar("INSERT INTO movimentos_stock (data_hora, artigo_id, armazem_id, quantidade, saldo, custo) "
                 "VALUES (?, ?, ?, 0, ?, ?)",
                 {m.data_hora, m.artigo, m.armazem, m.saldo, m.custo});
    // E's 1.25 here, against movements that sum to -0.0004, and the lack of a row for D, which has
    // a movement of 2.0004, tell a reading of this table from one of the movements. The service's
    // 7 must be left out because of its type.
    c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?1, 1, 10), (?1, 2, 3), (?2, 1, 4), "
               "(?3, 1, -0.0004), (?4, 1, 1.25), (?5, 1, 7)",
               {a, b, c_, e, servico});
  }
  // AnoCorrenteEProvisorio moves the clock, and the time set there would outlive the fixture and
  // reach the next test.
  ~Inventario() override { relogio::fixar_local(teste::kAgoraDeTeste); }
  Json inventario(int ano) { return loja.chamar("saft.inventario", {{"ano", ano}}); }
};

TEST_F(Inventario, FimDeUmAnoFechado) {
  auto c = loja.pool().obter();
  c.executar("INSERT INTO empresa (id, nome, nif) VALUES (1, 'Loja Exemplo', '5000000000')");
  db::gravar_config(c, "agt.numero_certificado", "123/AGT/2024");
  const Json r = inventario(2024);
  EXPECT_EQ(r["data_referencia"], "2024-12-31");
  EXPECT_EQ(r["data_geracao"], "2025-03-07T10:15:00");
  EXPECT_EQ(r["provisorio"], false);
  EXPECT_EQ(r["empresa"], Json({{"nif", "5000000000"}, {"nome", "Loja Exemplo"}}));
  EXPECT_EQ(r["software"], Json({{"nome", "Mercalo"}, {"versao", "1.4.2"}, {"certificado", "123/AGT/2024"}}));
  EXPECT_EQ(r["metodo_custeio"], "Custo médio ponderado");
  // A: 5 in the first store and 3 in the second by the year's last second,
  // at the cost of the latest of those movements; B only moved in 2025; the
  // other store of E ends at -1.5004, so E sums to -0.0004 and is left out.
  EXPECT_EQ(r["linhas"],
            Json({{{"referencia", "A"}, {"descricao", "Arroz"}, {"codigo_barras", nullptr}, {"tipo", "Mercadorias"},
                   {"tipo_codigo", "M"}, {"unidade", "UN"}, {"unidade_desc", nullptr}, {"familia", nullptr},
                   {"quantidade", 8.0}, {"custo_medio", 120}, {"valor", 960}, {"ativo", true}},
                  {{"referencia", "D"}, {"descricao", "Doce"}, {"codigo_barras", "560"}, {"tipo", "Mercadorias"},
                   {"tipo_codigo", "X"}, {"unidade", "KG"}, {"unidade_desc", "Quilograma"}, {"familia", "Geral"},
                   {"quantidade", 2.0}, {"custo_medio", 333}, {"valor", 666}, {"ativo", true}}}));
  // A negative balance is listed here and not in `linhas`, and takes nothing off the total: 960 +
  // 666 = 1626, without C's -2 × 70.
  EXPECT_EQ(r["negativos"], Json({{{"referencia", "C"}, {"descricao", "Café"}, {"quantidade", -2.0}}}));
  // D's type is none of the five: counted in the totals, in no type.
  EXPECT_EQ(r["por_tipo"], Json({{{"codigo", "M"}, {"tipo", "Mercadorias"}, {"artigos", 1}, {"valor", 960}}}));
  EXPECT_EQ(r["total_artigos"], 2);
  EXPECT_EQ(r["total_valor"], 1626);
  EXPECT_EQ(r["sem_operacoes"], false);
}

TEST_F(Inventario, AnoCorrenteEProvisorio) {
  // The year stays provisional up to its last hour; the same stock must give the same figures at
  // both times.
  for (const char* agora : {"2025-03-07T10:15:00", "2025-12-31T23:00:00"}) {
    relogio::fixar_local(agora);
    const Json r = inventario(2025);
    EXPECT_EQ(r["provisorio"], true) << agora;
    std::vector<std::string> refs;
    for (const auto& l : r["linhas"]) refs.push_back(l["referencia"]);
    // D has no stock row and so no line; E keeps its line although it is inactive.
    EXPECT_EQ(refs, (std::vector<std::string>{"A", "B", "E"})) << agora;
    EXPECT_EQ(r["linhas"][0]["quantidade"], 13.0);
    EXPECT_EQ(r["linhas"][0]["custo_medio"], 999);
    EXPECT_EQ(r["linhas"][2]["ativo"], false);
    EXPECT_EQ(r["linhas"][2]["valor"], 1249);  // 999 × 1.25 = 1248.75
    EXPECT_EQ(r["negativos"], Json::array());  // C's -0.0004 rounds to nothing
    // A and B together: 13 × 999 + 4 × 999 = 16983.
    EXPECT_EQ(r["por_tipo"],
              Json({{{"codigo", "M"}, {"tipo", "Mercadorias"}, {"artigos", 2}, {"valor", 16983}},
                    {{"codigo", "P"}, {"tipo", "Matérias-primas, subsidiárias e de consumo"}, {"artigos", 1},
                     {"valor", 1249}}}));
    EXPECT_EQ(r["empresa"], Json({{"nif", nullptr}, {"nome", nullptr}}));
    EXPECT_EQ(r["software"]["certificado"], nullptr);
  }
}

TEST_F(Inventario, SemOperacoesERecusas) {
  // No movement reaches back to 2000, which gives empty lists and zero totals, not an error. It is
  // also the earliest year taken: 1999 is refused below, as is 2026, a year after the clock's.
  const Json r = inventario(2000);
  EXPECT_EQ(r["linhas"], Json::array());
  EXPECT_EQ(r["por_tipo"], Json::array());
  EXPECT_EQ(r["sem_operacoes"], true);
  EXPECT_EQ(r["total_artigos"], 0);
  EXPECT_EQ(r["total_valor"], 0);
  for (int ano : {1999, 2026})
    EXPECT_EQ(loja.erro("saft.inventario", {{"ano", ano}}), "Indique um exercício já começado (o ano do inventário).");
  EXPECT_EQ(loja.erro("saft.inventario", Json::object()), "Parâmetros inválidos: missing field `ano`");
  loja.entrar_com({"relatorios.ver"});
  EXPECT_EQ(loja.erro("saft.inventario", {{"ano", 2024}}), "Sem permissão para esta operação.");
}

}  // namespace
}  // namespace mercalo

/*
 * Runs the article calls end to end against a test store and checks both the JSON they answer and
 * the rows they leave behind. Each test creates its articles through `artigos.guardar` and falls
 * back to direct SQL for states it sets up itself, such as stock rows, promotion dates or escaped
 * JSON. It then calls listing, reading, code lookup, code association or removal and compares
 * whole answers, including exact error texts. The tests share a fixed clock and an administrator
 * session, and the steps inside a test build on one another, so their order matters.
 */
#include <gtest/gtest.h>

#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"
#include "db/pool.h"
#include "services/catalogo/stock_movimentos.h"

namespace mercalo {
namespace {

// The test framework builds a new fixture for every test, so articles and codes created in one
// test can't collide with those of another.
class ArtigosConsulta : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;

  // The clock is fixed because the promotion test depends on which day is today, 2025-03-07. The
  // login comes before anything else because the tests create articles through calls that check
  // permissions.
  void SetUp() override {
    relogio::fixar_local("2025-03-07T10:15:00");
    loja.entrar_como_admin();
  }
  // Keys in `extra` replace the defaults or add to them, so a test names only what it cares about.
  // Unless given, every article is called "Artigo", costs 100 and uses tax rate 1. Gives the new
  // id.
  int64_t criar(Json extra) {
    Json a = {{"descricao", "Artigo"}, {"taxa_iva_id", 1}, {"preco1", 100}};
    a.update(extra);
    return loja.chamar("artigos.guardar", a)["id"];
  }
  // Keeps the order of the list, so comparing its result checks the sort order as well as which
  // rows came.
  std::vector<std::string> refs(const Json& lista) {
    std::vector<std::string> r;
    for (const auto& l : lista) r.push_back(l["referencia"]);
    return r;
  }
  // The result is dereferenced without a check, so the query must give a row with a value.
  // `COUNT(*)` does so even after the article is gone; a plain column needs the row to exist.
  int64_t contar(const std::string& sql, int64_t id) { return *loja.pool().obter().inteiro(sql, {id}); }
};

TEST_F(ArtigosConsulta, ListarPesquisaEFiltros) {
  loja.pool().obter().executar("INSERT INTO familias (id, descricao) VALUES (2, 'Bebidas')");
  const int64_t leite = criar({{"referencia", "LT1"}, {"descricao", "Leite meio-gordo"}});
  criar({{"referencia", "CAM"}, {"descricao", "Camisa"}, {"atributos", {{"cor", "Azul"}, {"tamanho", 42}}}});
  criar({{"referencia", "SUM"}, {"descricao", "Sumo"}, {"familia_id", 2}, {"codigo_barras", "5601111111111"}});
  criar({{"referencia", "OLD"}, {"descricao", "Antigo"}, {"ativo", false}});
  // Branch data stored by another writer, with JSON escapes in its text.
  criar({{"referencia", "ESC"}, {"descricao", "Chávena"}});
  // The raw string keeps the backslashes, so the column holds the escape sequences themselves.
  // Searching for "café" then finds the article only if the value is decoded before it is
  // compared.
  loja.pool().obter().executar(R"(UPDATE artigos SET atributos = '{"cor":"Caf\u00e9","marca":"a\"b"}' WHERE referencia = 'ESC')");
  {
    // Puts 4 units in warehouse 1. The commit has to come before the listing, which reads outside
    // this transaction.
    auto tx = db::iniciar_transacao(loja.pool());
    servicos::movimentar_stock(tx, std::nullopt, "x", "2025-03-07T10:00:00", leite, 1, 4, std::nullopt, false);
    tx.commit();
  }
  Json todos = loja.chamar("artigos.listar");
  // Rows come by description, not by order of creation: Camisa, Chávena, Leite, Sumo. The inactive
  // "Antigo" is left out by default.
  EXPECT_EQ(refs(todos), (std::vector<std::string>{"CAM", "ESC", "LT1", "SUM"}));
  EXPECT_EQ(todos[2]["stock"], 4.0);
  EXPECT_EQ(todos[0]["stock"], 0);
  EXPECT_EQ(todos[2]["taxa_pct"], 14.0);
  EXPECT_EQ(todos[2]["taxa_desc"], "IVA 14%");
  EXPECT_EQ(todos[2]["foto"], nullptr);

  // Each filter is paired with the references expected, in order. For "m" with a limit of 2,
  // Camisa, Leite meio-gordo and Sumo all match, and the limit keeps the first two by description.
  // A limit of 0 gives nothing, while -1 lifts the limit.
  struct Caso {
    Json filtro;
    std::vector<std::string> refs;
  } casos[] = {
      {{{"q", "  leite "}}, {"LT1"}},
      {{{"q", "LEITE"}}, {"LT1"}},
      {{{"q", "azu"}}, {"CAM"}},          // a text value of the branch data
      {{{"q", "42"}}, {}},                // a numeric one is not searched
      {{{"q", "560111"}}, {"SUM"}},       // the barcode
      {{{"q", "lt_"}}, {"LT1"}},          // the user's _ is a wildcard
      {{{"familia_id", 2}}, {"SUM"}},
      {{{"q", "café"}}, {"ESC"}},          // a value stored with an escape
      {{{"q", "a_b"}}, {"ESC"}},           // the same for a quote inside a value
      {{{"inativos", true}}, {"OLD", "CAM", "ESC", "LT1", "SUM"}},
      {{{"inativos", true}, {"q", "o"}}, {"OLD", "LT1", "SUM"}},
      {{{"limite", 0}}, {}},
      {{{"limite", 2}}, {"CAM", "ESC"}},
      {{{"limite", 2}, {"q", "m"}}, {"CAM", "LT1"}},   // a key of the branch data is not searched
      {{{"limite", 0}, {"q", "m"}}, {}},
      {{{"limite", -1}}, {"CAM", "ESC", "LT1", "SUM"}},
      {{{"armazem_id", 2}, {"q", "leite"}}, {"LT1"}},
  };
  for (const auto& c : casos) EXPECT_EQ(refs(loja.chamar("artigos.listar", c.filtro)), c.refs) << c.filtro;
  // The warehouse filter picks whose stock is shown, not which articles are listed: the 4 units
  // sit in warehouse 1, so for warehouse 2 the article still comes, with 0.
  EXPECT_EQ(loja.chamar("artigos.listar", {{"armazem_id", 2}, {"q", "leite"}})[0]["stock"], 0);

  // The search text is capped on decoding: 200 characters (accents count as
  // one, white space around is not counted) are searched, a longer one, up
  // to a whole mebibyte, is refused before any query runs.
  std::string longo;
  // Each "ã" takes two bytes in UTF-8, so this text is 400 bytes long yet exactly at the limit of
  // 200 characters. One more letter is refused.
  for (int i = 0; i < 200; ++i) longo += "ã";
  EXPECT_EQ(refs(loja.chamar("artigos.listar", {{"q", "  " + longo + "  "}})), std::vector<std::string>{});
  const std::string frase = "Texto demasiado longo em q (até 200 caracteres).";
  EXPECT_EQ(loja.erro("artigos.listar", {{"q", longo + "a"}}), frase);
  EXPECT_EQ(loja.erro("artigos.listar", {{"q", std::string(1 << 20, 'a')}}), frase);
}

TEST_F(ArtigosConsulta, PrecoComIvaEPromocaoDoDia) {
  const int64_t id = criar({{"preco1", 10000}, {"pvp1", 11400}});
  auto obter = [&] { return loja.chamar("artigos.obter", {{"id", id}}); };
  EXPECT_EQ(obter()["preco1_iva"], 11400);
  // Only `preco1` changes here, and the price with tax must follow it: 10500 at 14% is 11970,
  // although the article was saved with a `pvp1` of 11400.
  loja.pool().obter().executar("UPDATE artigos SET preco1 = 10500 WHERE id = ?", {id});
  EXPECT_EQ(obter()["preco1_iva"], 11970);

  // Both ends of the period are inclusive: a promotion that starts and ends on 2025-03-07 applies,
  // one starting the next day or ended the day before gives 0. A null end leaves the promotion
  // open.
  struct Caso {
    Json inicio, fim;
    double promo;
  } casos[] = {
      {"2025-03-08", nullptr, 0},    {"2025-03-07", "2025-03-07", 15}, {nullptr, "2025-03-06", 0},
      {nullptr, "", 15},             {"2025-01-01", nullptr, 15},
  };
  for (const auto& c : casos) {
    // A null date is bound as an SQL NULL; asking a null Json for a string would throw.
    loja.pool().obter().executar("UPDATE artigos SET promo_desconto = 15, promo_inicio = ?, promo_fim = ? WHERE id = ?",
                                 {c.inicio.is_null() ? db::Parametro(nullptr) : db::Parametro(c.inicio.get<std::string>()),
                                  c.fim.is_null() ? db::Parametro(nullptr) : db::Parametro(c.fim.get<std::string>()), id});
    EXPECT_EQ(obter()["promo_atual"], c.promo) << c.inicio << " " << c.fim;
  }
}

TEST_F(ArtigosConsulta, ObterPorIdsComponentesECodigoUsado) {
  const int64_t a = criar({{"referencia", "A"}, {"codigo_barras", "111"},
                           {"codigos", {{{"codigo", "X2"}, {"quantidade", 2}}, {{"codigo", "X1"}, {"descricao", "Um"}}}}});
  const int64_t b = criar({{"referencia", "B"}, {"ativo", false}});
  Json o = loja.chamar("artigos.obter", {{"id", a}});
  // The extra codes come back in the order given, X2 before X1, not sorted. A code saved without a
  // quantity sells 1.
  EXPECT_EQ(o["codigos"], Json::parse(R"([{"codigo":"X2","descricao":null,"quantidade":2.0},)"
                                      R"({"codigo":"X1","descricao":"Um","quantidade":1.0}])"));
  EXPECT_EQ(loja.chamar("artigos.obter", {{"id", b}})["ativo"], 0);
  EXPECT_EQ(loja.erro("artigos.obter", {{"id", 999}}), "Registo não encontrado.");
  EXPECT_EQ(loja.erro("artigos.obter"), "Parâmetros inválidos: missing field `id`");

  EXPECT_EQ(loja.chamar("artigos.porIds", {{"ids", Json::array()}}), Json::array());
  // A repeated id gives one row and an unknown one is dropped without an error. Inactive articles
  // are still found by id, as the next check shows.
  EXPECT_EQ(refs(loja.chamar("artigos.porIds", {{"ids", {a, a, 999}}})), std::vector<std::string>{"A"});
  EXPECT_EQ(loja.chamar("artigos.porIds", {{"ids", {b}}}).size(), 1u);
  EXPECT_EQ(loja.chamar("artigos.componentes", {{"id", a}}), Json::array());

  // The lookup covers references, barcodes and extra codes, trims the text and respects case, so
  // "x1" doesn't find X1. Passing an `id` leaves that article out, so its own barcode doesn't
  // count as taken. Inactive articles are reported too.
  struct Caso {
    Json params;
    Json resposta;
  } casos[] = {
      {{{"codigo", " A "}}, {{"id", a}, {"referencia", "A"}, {"descricao", "Artigo"}, {"ativo", true}}},
      {{{"codigo", "111"}, {"id", a}}, nullptr},
      {{{"codigo", "X1"}}, {{"id", a}, {"referencia", "A"}, {"descricao", "Artigo"}, {"ativo", true}}},
      {{{"codigo", "B"}}, {{"id", b}, {"referencia", "B"}, {"descricao", "Artigo"}, {"ativo", false}}},
      {{{"codigo", "  "}}, nullptr},
      {{{"codigo", "x1"}}, nullptr},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.chamar("artigos.codigoUsado", c.params), c.resposta) << c.params;
}

TEST_F(ArtigosConsulta, AssociarCodigo) {
  const int64_t a = criar({{"referencia", "A"}, {"codigo_barras", "5601234567892"}});
  const int64_t b = criar({{"referencia", "B"}, {"descricao", "Sumo"}});
  const int64_t inativo = criar({{"referencia", "Z"}, {"ativo", false}, {"codigos", {{{"codigo", "VELHO"}}}}});
  // The group separator character that ends a variable-length field in GS1 codes. In the scan
  // below, 01 introduces the 14 digits 04006381333931, and what follows the separator is not part
  // of the stored code.
  const std::string gs = "\x1D";
  // A GTIN-14 starting with 0 is stored in its 13-digit form.
  Json r = loja.chamar("artigos.associarCodigo",
                       {{"artigo_id", b}, {"codigo", "0104006381333931" + gs + "10L7"}, {"quantidade", 6},
                        {"descricao", " Caixa "}});
  EXPECT_EQ(r["id"], b);
  EXPECT_EQ(r["quantidade_lida"], 6.0);
  EXPECT_EQ(*loja.pool().obter().linha("SELECT codigo, descricao, quantidade FROM artigo_codigos WHERE artigo_id = ?", {b}),
            Json({{"codigo", "4006381333931"}, {"descricao", "Caixa"}, {"quantidade", 6.0}}));
  // Sorted newest first, so the row read is the one written by the association just made.
  Json audit = *loja.pool().obter().linha(
      "SELECT acao, entidade, registo_id, detalhe, antes, depois FROM auditoria WHERE entidade = 'artigos' AND acao = "
      "'ALTERAR' ORDER BY id DESC");
  EXPECT_EQ(audit["registo_id"], std::to_string(b));
  EXPECT_EQ(audit["detalhe"], "Artigo «Sumo» (n.º " + std::to_string(b) +
                                  "): código de barras 4006381333931 associado pelo leitor");
  EXPECT_EQ(audit["antes"], nullptr);
  // The column holds JSON as text; parsing it makes the comparison independent of key order and
  // spacing.
  EXPECT_EQ(ler_json(audit["depois"].get<std::string>()),
            Json({{"outro_codigo", "4006381333931"}, {"quantidade", 6.0}, {"descricao_codigo", "Caixa"}}));

  // 64 characters but 128 bytes, to pin the limit to characters. It must be accepted, while 65
  // digits are refused.
  const std::string multibyte64 = [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "ç";
    return s;
  }();
  // Codes are compared in their stored form: 05601234567892 loses its leading 0 and meets the
  // barcode of A, though the message repeats what was typed. An article's own reference is refused
  // as well, and a code held by an inactive article stays taken. A quantity of 100000 passes and
  // 100000.5 doesn't.
  struct Caso {
    Json params;
    std::string erro;  // empty: stored
  } casos[] = {
      {{{"artigo_id", b}, {"codigo", std::string(65, '9')}}, "Leia ou escreva o código (até 64 caracteres)."},
      {{{"artigo_id", b}, {"codigo", " \x01 "}}, "Leia ou escreva o código (até 64 caracteres)."},
      {{{"artigo_id", b}, {"codigo", "Q0"}, {"quantidade", 0}}, "A quantidade que o código vende tem de ser maior que zero."},
      {{{"artigo_id", b}, {"codigo", "Q1"}, {"quantidade", -1}}, "A quantidade que o código vende tem de ser maior que zero."},
      {{{"artigo_id", b}, {"codigo", "Q2"}, {"quantidade", 100000.5}},
       "A quantidade que o código vende tem de ser maior que zero."},
      {{{"artigo_id", b}, {"codigo", "05601234567892"}}, "O código 05601234567892 já está no artigo A «Artigo»."},
      {{{"artigo_id", a}, {"codigo", "A"}}, "O código A já está no artigo A «Artigo»."},
      {{{"artigo_id", b}, {"codigo", "VELHO"}}, "O código VELHO já está noutro artigo (pode estar desactivado)."},
      {{{"artigo_id", inativo}, {"codigo", "NOVO"}}, "Escolha um artigo activo."},
      {{{"artigo_id", 999}, {"codigo", "NOVO"}}, "Escolha um artigo activo."},
      {{{"artigo_id", b}, {"codigo", "Q3"}, {"quantidade", 100000}}, ""},
      {{{"artigo_id", b}, {"codigo", multibyte64}}, ""},
  };
  for (const auto& c : casos) {
    if (c.erro.empty())
      EXPECT_EQ(loja.chamar("artigos.associarCodigo", c.params)["id"], b) << c.params;
    else
      EXPECT_EQ(loja.erro("artigos.associarCodigo", c.params), c.erro) << c.params;
  }
  // This replaces the administrator session, so it comes last. Permission to create articles is
  // not enough to associate a code.
  loja.entrar_com({"artigos.criar"});
  EXPECT_EQ(loja.erro("artigos.associarCodigo", {{"artigo_id", b}, {"codigo", "N"}}), "Sem permissão para esta operação.");
}

TEST_F(ArtigosConsulta, Eliminar) {
  auto c = loja.pool().obter();
  const int64_t novo = criar({{"referencia", "N"}, {"codigos", {{{"codigo", "NX"}}}}});
  // A stock row of zero doesn't hold the article back; it is deleted together with it and its
  // extra codes.
  c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 1, 0)", {novo});
  EXPECT_EQ(loja.chamar("artigos.eliminar", {{"id", novo}}), Json({{"eliminado", true}}));
  EXPECT_EQ(contar("SELECT COUNT(*) FROM artigos WHERE id = ?", novo), 0);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM artigo_codigos WHERE artigo_id = ?", novo), 0);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM stock WHERE artigo_id = ?", novo), 0);

  const int64_t vendido = criar({{"referencia", "V"}});
  // Two lines on the same document: the answer must count documents, not lines, hence 1 below.
  const int64_t doc = teste::inserir_documento(c, "FR", 1);
  teste::inserir_linha(c, doc, vendido, 1);
  teste::inserir_linha(c, doc, vendido, 2);
  const int64_t promovido = criar({{"referencia", "P"}});
  c.executar("INSERT INTO promocao_regras (descricao, tipo, artigo_id) VALUES ('Leve 3', 'LEVE_PAGUE', ?)", {promovido});
  const int64_t com_stock = criar({{"referencia", "S"}});
  c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 1, 3)", {com_stock});

  // An article still in use is deactivated instead of deleted, and `documentos` tells how many
  // documents hold it. It is 0 when a promotion rule or remaining stock is what keeps it.
  const Json desactivado1 = {{"eliminado", false}, {"desactivado", true}, {"documentos", 1}};
  const Json desactivado0 = {{"eliminado", false}, {"desactivado", true}, {"documentos", 0}};
  EXPECT_EQ(loja.chamar("artigos.eliminar", {{"id", vendido}}), desactivado1);
  EXPECT_EQ(loja.chamar("artigos.eliminar", {{"id", vendido}}), desactivado1);  // already inactive
  EXPECT_EQ(loja.chamar("artigos.eliminar", {{"id", promovido}}), desactivado0);
  EXPECT_EQ(loja.chamar("artigos.eliminar", {{"id", com_stock}}), desactivado0);  // refused by the stock row
  for (int64_t id : {vendido, promovido, com_stock})
    EXPECT_EQ(contar("SELECT ativo FROM artigos WHERE id = ?", id), 0);
  // Deactivating leaves the stock row in place, unlike the deletion above.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM stock WHERE artigo_id = ?", com_stock), 1);
  EXPECT_EQ(loja.erro("artigos.eliminar", {{"id", 999}}), "Registo não encontrado.");
  // The call frame records each call, whichever way it went.
  EXPECT_EQ(*c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'ELIMINAR' AND entidade = 'artigos'"), 1);
  // Four entries from three articles, because `vendido` was asked for twice and the second call
  // counts although nothing changed. The unknown id 999 adds to neither count.
  EXPECT_EQ(*c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'DESACTIVAR' AND entidade = 'artigos'"), 4);
}

}  // namespace
}  // namespace mercalo

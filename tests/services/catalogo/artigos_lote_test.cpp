/*
 * Exercises artigos.lote, which applies one action to a list of articles, by checking the returned
 * count, the stored rows and the audit trail. Articles are put straight into the table and not
 * saved through the service, so a test can start from states such as a missing or contradictory
 * price with VAT. The action then runs through the call layer, and its "alterados" count is
 * compared with what really changed. Audit rows are measured as differences from a baseline taken
 * just before the actions.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_de_teste.h"

namespace mercalo {
namespace {

class ArtigosLote : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }

  int64_t artigo(const std::string& ref, int64_t preco1 = 0, std::optional<int64_t> pvp1 = std::nullopt) {
    auto c = loja.pool().obter();
    const int64_t id = teste::inserir_artigo(c, ref, "Artigo " + ref);
    // An absent pvp1 is written as NULL, which the price cases use to represent an article without
    // a stored price with VAT.
    c.executar("UPDATE artigos SET preco1 = ?, pvp1 = ? WHERE id = ?", {preco1, pvp1, id});
    return id;
  }
  int64_t alterados(Json params) { return loja.chamar("artigos.lote", params)["alterados"]; }
  int64_t auditados(int64_t id) {
    return *loja.pool().obter().inteiro(
        "SELECT COUNT(*) FROM auditoria WHERE entidade = 'artigos' AND acao = 'ALTERAR' AND registo_id = ?",
        {std::to_string(id)});
  }
};

TEST_F(ArtigosLote, Preco) {
  // Without rounding, 1000 plus 10 % is 1100, and 14 % VAT gives 1254. Rounding acts on the price
  // with VAT, in whole kwanzas of 100 units: for 5, 1254 goes to the nearest multiple of 500,
  // which is 1500, and the net price is worked back as 1500 / 1.14 = 1316. A negative rounding
  // step is ignored.
  struct Caso {
    int64_t preco1;
    std::optional<int64_t> pvp1;
    double percentagem;
    Json arredondar;
    int64_t novo_preco1, novo_pvp1;
  } casos[] = {
      {1000, 1140, 10, nullptr, 1100, 1254},
      {1000, 1140, 10, 5, 1316, 1500},
      {1000, std::nullopt, 10, nullptr, 1100, 1254},
      {1000, 2000, 10, nullptr, 1100, 1254},  // a price with VAT that disagrees is not trusted
      {1000, 1140, 10, -5, 1100, 1254},
      {8772, 10000, -99.99, nullptr, 1, 1},
      {1000, 1140, 1000, nullptr, 11000, 12540},
      // 200 000 Kz counts as 100 000: 66 000 Kz goes up to 100 000, not down to 0.
      {5263158, 6000000, 10, 200000, 8771930, 10000000},
      {5263158, 6000000, 10, 100000, 8771930, 10000000},
  };
  // Gives each article a unique reference and identifies the case when an expectation fails.
  int n = 0;
  for (const auto& k : casos) {
    const int64_t id = artigo("P" + std::to_string(++n), k.preco1, k.pvp1);
    Json p = {{"ids", {id}}, {"accao", "preco"}, {"percentagem", k.percentagem}};
    // Left out of the request when null, so these cases cover a missing key and not an explicit
    // null.
    if (!k.arredondar.is_null()) p["arredondar"] = k.arredondar;
    EXPECT_EQ(alterados(p), 1) << n;
    // preco2 is included to show that a price of zero stays at zero.
    EXPECT_EQ(*loja.pool().obter().linha("SELECT preco1, pvp1, preco2 FROM artigos WHERE id = ?", {id}),
              Json({{"preco1", k.novo_preco1}, {"pvp1", k.novo_pvp1}, {"preco2", 0}}))
        << n;
  }
}

TEST_F(ArtigosLote, ContaEAuditaSoOQueMuda) {
  auto c = loja.pool().obter();
  const int64_t outra = c.inserir("INSERT INTO familias (descricao) VALUES ('Bebidas')");
  const int64_t sub = c.inserir("INSERT INTO subfamilias (familia_id, descricao) VALUES (?, 'Sumos')", {outra});
  const int64_t a = artigo("A"), b = artigo("B");
  // A already sits in the target family with a matching subfamily, while B starts in another, so
  // the family action has one row to skip and one to move.
  c.executar("UPDATE artigos SET familia_id = ?, subfamilia_id = ? WHERE id = ?", {outra, sub, a});
  c.executar("UPDATE artigos SET familia_id = 1, subfamilia_id = 1 WHERE id = ?", {b});
  // A fixed old stamp makes any later write to the row visible.
  c.executar("UPDATE artigos SET alterado_em = '2024-01-01T00:00:00'");
  const int64_t antes_a = auditados(a), antes_b = auditados(b);

  // Already active: the row is left alone, its change stamp too.
  EXPECT_EQ(alterados({{"ids", {a, 999, b}}, {"accao", "activar"}}), 0);
  EXPECT_EQ(c.texto("SELECT alterado_em FROM artigos WHERE id = ?", {a}), "2024-01-01T00:00:00");
  EXPECT_EQ(alterados({{"ids", {a, 999}}, {"accao", "desactivar"}}), 1);
  EXPECT_EQ(c.inteiro("SELECT ativo FROM artigos WHERE id = ?", {a}), 0);
  EXPECT_EQ(alterados({{"ids", {a, b}}, {"accao", "activar"}}), 1);
  EXPECT_EQ(alterados({{"ids", {a, b}}, {"accao", "familia"}, {"familia_id", outra}}), 1);
  // A keeps its subfamily because nothing changed for it. B loses its own, which belonged to the
  // family it left.
  EXPECT_EQ(c.linhas("SELECT familia_id, subfamilia_id FROM artigos WHERE id IN (?, ?) ORDER BY id", {a, b}),
            Json({{{"familia_id", outra}, {"subfamilia_id", sub}}, {{"familia_id", outra}, {"subfamilia_id", nullptr}}}));
  // A is listed twice but counts once, and the type is trimmed and put in upper case before it is
  // stored.
  EXPECT_EQ(alterados({{"ids", {a, b, a}}, {"accao", "tipo_inventario"}, {"tipo_inventario", " p "}}), 2);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM artigos WHERE tipo_inventario = 'P'"), 2);

  // One row per real change: deactivate, activate and the type for A; the
  // family and the type for B.
  EXPECT_EQ(auditados(a) - antes_a, 3);
  EXPECT_EQ(auditados(b) - antes_b, 2);
}

TEST_F(ArtigosLote, Recusas) {
  const int64_t a = artigo("A", 1000, 1140);
  // Ids 1 to 5001, one above the limit; the refusal depends on the length of the list, not on
  // whether the articles exist.
  std::vector<int64_t> muitos(5001);
  std::iota(muitos.begin(), muitos.end(), 1);
  // The percentage limits are inclusive: -99.99 and 1000 pass in the price test, while -100 and
  // 1000.01 fail here. Action names are case-sensitive, so "Activar" is unknown, and a missing
  // action is already refused when the parameters are read.
  struct Caso {
    Json params;
    const char* erro;
  } casos[] = {
      {{{"ids", Json::array()}, {"accao", "activar"}}, "Escolha pelo menos um artigo."},
      {{{"ids", muitos}, {"accao", "activar"}}, "De uma vez, no máximo 5 000 artigos."},
      {{{"ids", {a}}, {"accao", "familia"}}, "Escolha a família."},
      {{{"ids", {a}}, {"accao", "familia"}, {"familia_id", 999}}, "A família escolhida já não existe."},
      {{{"ids", {a}}, {"accao", "tipo_inventario"}}, "Escolha o tipo de inventário (M, P, A, S ou T)."},
      {{{"ids", {a}}, {"accao", "tipo_inventario"}, {"tipo_inventario", "X"}},
       "Escolha o tipo de inventário (M, P, A, S ou T)."},
      {{{"ids", {a}}, {"accao", "preco"}}, "Indique uma percentagem entre -99,99% e 1 000% (diferente de zero)."},
      {{{"ids", {a}}, {"accao", "preco"}, {"percentagem", 0}},
       "Indique uma percentagem entre -99,99% e 1 000% (diferente de zero)."},
      {{{"ids", {a}}, {"accao", "preco"}, {"percentagem", -100}},
       "Indique uma percentagem entre -99,99% e 1 000% (diferente de zero)."},
      {{{"ids", {a}}, {"accao", "preco"}, {"percentagem", 1000.01}},
       "Indique uma percentagem entre -99,99% e 1 000% (diferente de zero)."},
      {{{"ids", {a}}, {"accao", "Activar"}}, "Acção desconhecida."},
      {{{"ids", {a}}}, "Parâmetros inválidos: missing field `accao`"},
  };
  // The dump is cut to 80 characters because one case carries 5001 ids.
  for (const auto& k : casos) EXPECT_EQ(loja.erro("artigos.lote", k.params), k.erro) << k.params.dump().substr(0, 80);
  // Joins the three columns into one text to show that no refused call touched the article.
  EXPECT_EQ(loja.pool().obter().texto("SELECT preco1 || ' ' || pvp1 || ' ' || ativo FROM artigos WHERE id = ?", {a}),
            "1000 1140 1");

  // 5 000 is accepted; unknown ids are skipped.
  muitos.pop_back();
  // Puts the real article in the list whatever its id, and it counts once even if that id is also
  // among the others.
  muitos.back() = a;
  EXPECT_EQ(alterados({{"ids", muitos}, {"accao", "desactivar"}}), 1);

  loja.entrar_com({"artigos.criar"});
  // The article was just deactivated, so activating it would be a real change; the right to create
  // articles is not enough for it.
  EXPECT_EQ(loja.erro("artigos.lote", {{"ids", {a}}, {"accao", "activar"}}), "Sem permissão para esta operação.");
}

}  // namespace
}  // namespace mercalo

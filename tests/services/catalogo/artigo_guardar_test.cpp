/*
 * Exercises artigos.guardar end to end: each test builds an article as JSON, sends it through the
 * call layer of a test shop, and then compares either the error text or the rows read back with
 * plain SQL. The fixture logs in as administrator before each test, and gtest builds a new fixture
 * for each one, so tests share no fixture state. Within a test the steps do depend on each other,
 * because generated ids, references and table counts follow from the articles saved before.
 * Expected messages are compared in full, so a change of wording in the service breaks these
 * tests.
 */
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "db/config.h"

namespace mercalo {
namespace {

class ArtigoGuardar : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  // Runs before each test body; a test that needs fewer rights logs in again with entrar_com.
  void SetUp() override { loja.entrar_como_admin(); }

  // A minimal article at 14 % with the extra fields given.
  static Json artigo(Json extra = Json::object()) {
    Json a = {{"descricao", "Leite"}, {"taxa_iva_id", 1}, {"preco1", 1000}};
    // Keys in extra replace the defaults of the same name, so a case can override the price, the
    // rate or the description. A key given as null stays in the object as null and is not removed.
    a.update(extra);
    return a;
  }
  // Goes through the real call, not an INSERT, so all the checks of the service apply; use
  // loja.erro when a refusal is expected.
  int64_t criar(Json extra = Json::object()) { return loja.chamar("artigos.guardar", artigo(std::move(extra)))["id"]; }
  // The id must exist, since the result is dereferenced directly. SELECT * lets a test compare
  // whole rows as well as single columns.
  Json linha(int64_t id) { return *loja.pool().obter().linha("SELECT * FROM artigos WHERE id = ?", {id}); }
  int64_t contar(const char* sql) { return *loja.pool().obter().inteiro(sql); }
};

TEST_F(ArtigoGuardar, PrecosComESemIva) {
  // Prices are integers. A price with VAT wins over the net one: pvp1 1000 at 14 % gives 1000 /
  // 1.14 = 877.19, stored as 877, and the 5 sent as preco1 is dropped. With only the net price,
  // 250 gives 285. Negative values end as 0, and a price left out is stored as 0, not null.
  struct Caso {
    Json campos;
    int64_t preco1, pvp1, preco2, pvp2;
  } casos[] = {
      {{{"preco1", 1000}}, 1000, 1140, 0, 0},
      {{{"preco1", 5}, {"pvp1", 1000}}, 877, 1000, 0, 0},
      {{{"preco1", -7}, {"preco2", 250}}, 0, 0, 250, 285},
      {{{"preco1", 0}, {"pvp2", -10}}, 0, 0, 0, 0},
      {{{"preco1", 1}, {"taxa_iva_id", 3}}, 1, 1, 0, 0},  // 1.07 rounds to 1
      {{{"preco1", 50}, {"taxa_iva_id", 3}}, 50, 54, 0, 0},  // 53.5 rounds away from zero
  };
  // No case sends a reference, so each article gets its own generated one and the cases do not
  // collide.
  for (const auto& c : casos) {
    Json l = linha(criar(c.campos));
    EXPECT_EQ(l["preco1"], c.preco1) << c.campos;
    EXPECT_EQ(l["pvp1"], c.pvp1) << c.campos;
    EXPECT_EQ(l["preco2"], c.preco2) << c.campos;
    EXPECT_EQ(l["pvp2"], c.pvp2) << c.campos;
  }
}

TEST_F(ArtigoGuardar, ReferenciaGeradaEUnica) {
  // Inserted directly with a fixed id so that the next article gets id 42, which makes the
  // generated reference predictable: the letter A and the id padded to five digits.
  loja.pool().obter().executar(
      "INSERT INTO artigos (id, referencia, descricao, taxa_iva_id) VALUES (41, 'X41', 'Quarenta e um', 1)");
  Json r = loja.chamar("artigos.guardar", artigo());
  EXPECT_EQ(r, Json({{"id", 42}, {"referencia", "A00042"}}));
  // The next id is 101, whose generated reference would be A00101. Row 100 already holds it, so a
  // generated reference has to pass the same uniqueness check as a typed one.
  loja.pool().obter().executar(
      "INSERT INTO artigos (id, referencia, descricao, taxa_iva_id) VALUES (100, 'A00101', 'Cem', 1)");
  EXPECT_EQ(loja.erro("artigos.guardar", artigo()), "Já existe um artigo com a referência A00101.");
  // The blanks are removed before the comparison, and the message quotes the trimmed reference.
  EXPECT_EQ(loja.erro("artigos.guardar", artigo({{"referencia", " X41 "}})), "Já existe um artigo com a referência X41.");
  // An update without a reference keeps the stored one.
  EXPECT_EQ(loja.chamar("artigos.guardar", artigo({{"id", 42}}))["referencia"], "A00042");
  EXPECT_EQ(loja.erro("artigos.guardar", artigo({{"id", 999}})), "Registo não encontrado.");
  // Here no stored reference has to be fetched, yet the missing row must still be reported instead
  // of the save passing as an update of nothing.
  EXPECT_EQ(loja.erro("artigos.guardar", artigo({{"id", 999}, {"referencia", "Z"}})), "Registo não encontrado.");
}

TEST_F(ArtigoGuardar, RecusasAntesDeEscrever) {
  // This article owns the reference R1, the barcode and the extra code PACK12 that the cases below
  // collide with. All three share one space of codes: a barcode may not repeat an extra code, nor
  // an extra code a reference.
  loja.chamar("artigos.guardar", artigo({{"referencia", "R1"}, {"codigo_barras", "5601234567892"},
                                         {"codigos", {{{"codigo", "PACK12"}, {"quantidade", 12}}}}}));
  const int64_t antes = contar("SELECT COUNT(*) FROM artigos");
  // Each case breaks one rule. A description made only of blanks, the no-break space included,
  // counts as empty. Codes are compared after trimming, so "C1" and " C1" clash within one list.
  // Where the message names "Queijo", the clash is with the article being saved itself, through
  // its own reference or an earlier code in its list. 2025-02-30 has the right shape but is not a
  // calendar date.
  struct Caso {
    Json campos;
    std::string erro;
  } casos[] = {
      {{{"descricao", " \u00a0 "}}, "A descrição do artigo é obrigatória."},
      {{{"taxa_iva_id", 77}}, "Taxa de IVA inválida."},
      {{{"taxa_iva_id", 2}}, "Artigos isentos de IVA exigem motivo de isenção."},
      {{{"taxa_iva_id", 2}, {"motivo_isencao", ""}}, "Artigos isentos de IVA exigem motivo de isenção."},
      {{{"codigo_barras", " PACK12 "}}, "O código de barras PACK12 já é um código de \"Leite\"."},
      {{{"codigo_barras", "5601234567892"}}, "O código de barras 5601234567892 já é do artigo \"Leite\"."},
      {{{"tipo_inventario", "x"}}, "Tipo de inventário inválido (M, P, A, S ou T)."},
      {{{"codigo_balanca", "1234567"}}, "O código da balança tem até 6 algarismos."},
      {{{"codigo_balanca", "12A"}}, "O código da balança tem até 6 algarismos."},
      {{{"codigos", {{{"codigo", "C1"}, {"quantidade", 0}}}}}, "A quantidade do código C1 tem de ser positiva."},
      {{{"codigos", {{{"codigo", "R1"}}}}}, "O código R1 já está em uso (\"Leite\")."},
      {{{"codigos", {{{"codigo", "C1"}}, {{"codigo", " C1"}}}}}, "O código C1 já está em uso (\"Queijo\")."},
      {{{"referencia", "NOVO"}, {"codigos", {{{"codigo", "NOVO"}}}}}, "O código NOVO já está em uso (\"Queijo\")."},
      {{{"promo_desconto", 10}, {"promo_inicio", "2025-02-30"}}, "Data da promoção inválida."},
      {{{"promo_desconto", 100.5}}, "O desconto da promoção tem de estar entre 0 e 100%."},
      {{{"promo_desconto", -1}}, "O desconto da promoção tem de estar entre 0 e 100%."},
      {{{"promo_desconto", 5}, {"promo_inicio", "2025-03-10"}, {"promo_fim", "2025-03-01"}},
       "A promoção termina antes de começar."},
      {{{"composto", true}, {"componentes", Json::array()}}, "Indique os componentes do artigo composto."},
      {{{"composto", true}, {"componentes", {{{"componente_id", 999}, {"quantidade", 1}}}}}, "Componente não encontrado."},
      {{{"composto", true}, {"componentes", {{{"componente_id", 1}, {"quantidade", 0}}}}},
       "Componente inválido: um kit não se pode conter a si próprio e as quantidades têm de ser positivas."},
      {{{"atributos", "x"}}, "Os dados do ramo do artigo são inválidos."},
  };
  for (const auto& c : casos) {
    Json a = artigo(c.campos);
    // The article under test is called "Queijo" unless the case sets a description, so a message
    // naming "Leite" proves that the clash is with the stored article.
    a["descricao"] = c.campos.value("descricao", "Queijo");
    EXPECT_EQ(loja.erro("artigos.guardar", a), c.erro) << c.campos;
  }
  // Every refusal rolled back: no article, code or component left behind.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM artigos"), antes);
  // The one code left is PACK12, from the article saved at the start.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM artigo_codigos"), 1);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM artigo_componentes"), 0);
}

TEST_F(ArtigoGuardar, RecusaDepoisDaLinhaPrincipalDesfazTudo) {
  const int64_t id = criar({{"codigos", {{{"codigo", "C1"}}}}, {"promo_desconto", 5}});
  // Taken as a full row, so the comparison after the refusal also catches columns that this test
  // does not name.
  Json antes = linha(id);
  // The main row, the codes and the promotion are written before the
  // components refuse: none of it may stay.
  EXPECT_EQ(loja.erro("artigos.guardar",
                      artigo({{"id", id}, {"descricao", "Outro"}, {"codigos", {{{"codigo", "C2"}}}},
                              {"promo_desconto", 50}, {"composto", true}, {"componentes", Json::array()}})),
            "Indique os componentes do artigo composto.");
  Json depois = linha(id);
  EXPECT_EQ(depois, antes);
  // A code list sent in an update replaces the stored one, so finding C1 and not C2 shows that the
  // replacement was undone too.
  EXPECT_EQ(*loja.pool().obter().texto("SELECT codigo FROM artigo_codigos WHERE artigo_id = ?", {id}), "C1");
}

TEST_F(ArtigoGuardar, TipoStockLotesKitsEValidade) {
  // Types S and P never control stock, even when the request asks for it, and a lower-case type is
  // accepted. The expiry warning defaults to 30 days and is clamped to the range 0 to 3650: 5000
  // becomes 3650 and -3 becomes 0.
  struct Caso {
    Json campos;
    int64_t controla_stock, controla_lote, composto, aviso;
  } casos[] = {
      {{{"tipo", "S"}, {"controla_stock", true}}, 0, 0, 0, 30},
      {{{"tipo", "p"}}, 0, 0, 0, 30},
      {{{"controla_lote", true}, {"aviso_validade_dias", 5000}}, 1, 1, 0, 3650},
      {{{"aviso_validade_dias", -3}}, 1, 0, 0, 0},
  };
  for (const auto& c : casos) {
    Json l = linha(criar(c.campos));
    EXPECT_EQ(l["controla_stock"], c.controla_stock) << c.campos;
    EXPECT_EQ(l["controla_lote"], c.controla_lote) << c.campos;
    EXPECT_EQ(l["aviso_validade_dias"], c.aviso) << c.campos;
  }
  const int64_t agua = criar({{"descricao", "Água"}});
  // Lot control is requested on purpose: a composite article must end with both stock and lot
  // control off, whatever was sent.
  const int64_t kit = criar({{"descricao", "Cabaz"}, {"composto", true}, {"controla_lote", true},
                             {"componentes", {{{"componente_id", agua}, {"quantidade", 6}}}}});
  Json l = linha(kit);
  EXPECT_EQ(l["composto"], 1);
  EXPECT_EQ(l["controla_stock"], 0);
  EXPECT_EQ(l["controla_lote"], 0);
  // The expected reference is "A0000" followed by the id, which holds only while that id has one
  // digit. Adding many articles earlier in this test would break the comparison.
  EXPECT_EQ(loja.chamar("artigos.componentes", {{"id", kit}}),
            Json::parse(R"([{"componente_id":)" + std::to_string(agua) +
                        R"(,"custo_medio":0,"descricao":"Água","quantidade":6.0,"referencia":"A0000)" +
                        std::to_string(agua) + R"(","unidade":null}])"));
  // A kit cannot contain itself nor another kit.
  EXPECT_EQ(loja.erro("artigos.guardar", artigo({{"id", kit}, {"composto", true},
                                                 {"componentes", {{{"componente_id", kit}, {"quantidade", 1}}}}})),
            "Componente inválido: um kit não se pode conter a si próprio e as quantidades têm de ser positivas.");
  // A new article is used here, so the refusal comes from the component being composite and not
  // from the self-reference rule above.
  EXPECT_EQ(loja.erro("artigos.guardar", artigo({{"composto", true},
                                                 {"componentes", {{{"componente_id", kit}, {"quantidade", 1}}}}})),
            "Um componente não pode ser, ele próprio, um artigo composto.");
  // Saved as not composite without a list: the components stay.
  loja.chamar("artigos.guardar", artigo({{"id", kit}, {"descricao", "Cabaz"}}));
  EXPECT_EQ(contar("SELECT COUNT(*) FROM artigo_componentes"), 1);
  // Saved as not composite with a list: it ends without components.
  loja.chamar("artigos.guardar", artigo({{"id", kit}, {"componentes", {{{"componente_id", agua}, {"quantidade", 1}}}}}));
  EXPECT_EQ(contar("SELECT COUNT(*) FROM artigo_componentes"), 0);
}

TEST_F(ArtigoGuardar, ActualizacaoRepoeOmitidosEMantemOsOpcionais) {
  // Scale codes are compared without their leading zeros, so " 0042 " collides with "42". The
  // message still quotes the code as typed, only trimmed.
  const int64_t balanca = criar({{"descricao", "Queijo"}, {"codigo_balanca", "42"}});
  EXPECT_EQ(loja.erro("artigos.guardar", artigo({{"codigo_balanca", " 0042 "}})),
            "O código de balança 0042 já é do artigo \"Queijo\".");
  // Sets every field whose fate in a later update is checked below. Attributes are cleaned on the
  // way in: text is trimmed, while false and null entries are dropped.
  const int64_t id = criar({{"custo", 300},     {"preco2", 20},        {"familia_id", 1},
                            {"codigos", {{{"codigo", "EXTRA"}, {"descricao", "  "}}}},
                            {"atributos", {{"autor", "  A  "}, {"esgotado", false}, {"ano", 2021}, {"x", nullptr}}},
                            {"codigo_balanca", "0043"}, {"tipo_inventario", " p "},
                            {"promo_desconto", 0},      {"promo_inicio", "2025-01-01"}});
  Json l = linha(id);
  EXPECT_EQ(l["custo"], 300);
  // On creation the average cost starts from the cost given.
  EXPECT_EQ(l["custo_medio"], 300);
  // The column holds JSON as text, so the expected value is a string with its keys in alphabetical
  // order.
  EXPECT_EQ(l["atributos"], R"({"ano":2021,"autor":"A"})");
  // Leading zeros are kept in storage, although they are ignored when looking for duplicates.
  EXPECT_EQ(l["codigo_balanca"], "0043");
  EXPECT_EQ(l["tipo_inventario"], "P");
  // With a discount of zero there is no promotion, so the start date sent with it is not stored.
  EXPECT_EQ(l["promo_inicio"], nullptr);
  EXPECT_TRUE(loja.pool().obter().linha("SELECT descricao FROM artigo_codigos WHERE codigo = 'EXTRA'")->at("descricao").is_null());

  // Sends only the id and the defaults of artigo(). Plain fields left out fall back to zero or
  // null, while attributes, scale code, inventory type and extra codes keep their stored values.
  loja.chamar("artigos.guardar", artigo({{"id", id}}));
  l = linha(id);
  EXPECT_EQ(l["custo"], 0);
  EXPECT_EQ(l["custo_medio"], 300);  // only stock entries change the average
  EXPECT_EQ(l["preco2"], 0);
  EXPECT_EQ(l["familia_id"], nullptr);
  EXPECT_EQ(l["atributos"], R"({"ano":2021,"autor":"A"})");
  EXPECT_EQ(l["codigo_balanca"], "0043");
  EXPECT_EQ(l["tipo_inventario"], "P");
  EXPECT_EQ(contar("SELECT COUNT(*) FROM artigo_codigos WHERE codigo = 'EXTRA'"), 1);

  // The optional fields are cleared only when sent empty: a blank scale code and attributes
  // without any usable value become null, and an empty list deletes the extra codes. A discount of
  // 100 is the highest accepted.
  loja.chamar("artigos.guardar", artigo({{"id", id}, {"codigo_balanca", " "}, {"atributos", {{"x", ""}}},
                                         {"codigos", Json::array()}, {"promo_desconto", 100},
                                         {"promo_fim", "2025-12-31"}, {"ativo", false}}));
  l = linha(id);
  EXPECT_EQ(l["codigo_balanca"], nullptr);
  EXPECT_EQ(l["atributos"], nullptr);
  EXPECT_EQ(l["promo_desconto"], 100.0);
  EXPECT_EQ(l["promo_fim"], "2025-12-31");
  EXPECT_EQ(l["ativo"], 0);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM artigo_codigos"), 0);
  (void)balanca;
}

TEST_F(ArtigoGuardar, IsbnNaLivraria) {
  // Only the "livraria" branch treats barcodes as ISBNs. A valid ten-digit ISBN becomes thirteen
  // digits: 978 is put before 972000452, the weighted sum is 101, so the check digit is 9 and the
  // result 9789720004529. A wrong check digit is refused there, while "comercio" stores the same
  // text as typed. A barcode that is no ISBN passes unchanged in both branches' spirit of a plain
  // code.
  struct Caso {
    const char* ramo;
    const char* codigo;
    std::string guardado;  // empty: refused
  } casos[] = {
      {"livraria", "972-0-00452-5", "9789720004529"},
      {"livraria", "978 972 0 00452 9", "9789720004529"},
      {"livraria", "972-0-00452-4", ""},
      {"comercio", "972-0-00452-5", "972-0-00452-5"},
      {"comercio", "972-0-00452-4", "972-0-00452-4"},
      {"livraria", "5601234567892", "5601234567892"},
  };
  for (const auto& c : casos) {
    db::gravar_config(loja.pool(), "empresa.ramo", c.ramo);
    // The first two cases end in the same barcode, so without emptying the table the second would
    // be refused as a duplicate.
    loja.pool().obter().executar("DELETE FROM artigos");
    Json a = artigo({{"codigo_barras", c.codigo}});
    if (c.guardado.empty()) {
      EXPECT_EQ(loja.erro("artigos.guardar", a),
                "O ISBN " + std::string(c.codigo) + " não é válido (confira os algarismos).");
    } else {
      EXPECT_EQ(linha(loja.chamar("artigos.guardar", a)["id"])["codigo_barras"], c.guardado) << c.codigo;
    }
  }
}

// A code typed with blanks around it is saved without them, so that a second
// article cannot take the same code and the first still scans.
TEST_F(ArtigoGuardar, CodigosGuardadosSemBrancos) {
  const int64_t leite = criar({{"codigo_barras", " 5601234567892"}, {"referencia", "LEI"},
                               {"codigos", {{{"codigo", "\u00a05601234567908\u00a0"}, {"quantidade", 6}}}}});
  EXPECT_EQ(linha(leite)["codigo_barras"], "5601234567892");
  EXPECT_EQ(loja.pool().obter().texto("SELECT codigo FROM artigo_codigos WHERE artigo_id = ?", {leite}),
            "5601234567908");
  const int64_t nata = criar({{"descricao", "Nata"}, {"codigo_barras", "\u00a05601234567915\u3000"}});
  EXPECT_EQ(linha(nata)["codigo_barras"], "5601234567915");

  EXPECT_EQ(loja.erro("artigos.guardar", artigo({{"descricao", "Queijo"}, {"codigo_barras", "5601234567892"}})),
            "O código de barras 5601234567892 já é do artigo \"Leite\".");
  EXPECT_EQ(loja.erro("artigos.guardar", artigo({{"descricao", "Queijo"}, {"codigo_barras", " 5601234567908 "}})),
            "O código de barras 5601234567908 já é um código de \"Leite\".");
  // The lookups trim the scanned text in the same way as the save, so a code is found with or
  // without blanks around it.
  EXPECT_EQ(loja.chamar("artigos.codigo", {{"codigo", "5601234567892"}})["id"], leite);
  EXPECT_EQ(loja.chamar("artigos.codigo", {{"codigo", " 5601234567915 "}})["id"], nata);
  EXPECT_EQ(loja.chamar("artigos.codigoUsado", {{"codigo", "\u00a05601234567892"}})["id"], leite);
}

TEST_F(ArtigoGuardar, PermissaoAuditoriaEArray) {
  // Replaces the administrator session. Creating and editing are separate rights, and neither
  // implies the other: editing alone cannot create, and creating alone cannot update.
  loja.entrar_com({"artigos.editar"});
  EXPECT_EQ(loja.erro("artigos.guardar", artigo()), "Sem permissão para esta operação.");
  loja.entrar_com({"artigos.criar"});
  const int64_t id = criar();
  EXPECT_EQ(loja.erro("artigos.guardar", artigo({{"id", id}})), "Sem permissão para esta operação.");
  // The call frame writes the change row; the service writes none of its own.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE entidade = 'artigos'"), 1);
  // The array form: 32 positions, the defaults of the last four.
  Json arr = Json::array({nullptr, "ARR", nullptr, "Pão", nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                          nullptr, 200, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  // The session still holds only artigos.criar, so this call passes only if the array is taken as
  // a new article.
  EXPECT_EQ(loja.chamar("artigos.guardar", arr)["referencia"], "ARR");
}

}  // namespace
}  // namespace mercalo

/*
 * Exercises the commands that save rows of the reference tables, return them all in one package,
 * and read or set the shop's line of business, then the clean-up of an article's extra data. The
 * fixture tests go through loja.chamar or loja.erro, where the answer or the error text comes
 * back, and then read the database directly to see what was really stored. Steps inside a test
 * build on one another: rows saved early are edited or looked up later. A change of user comes
 * last or nearly so, because it replaces the administrator session that the earlier calls depend
 * on.
 */
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "core/erro.h"
#include "db/config.h"
#include "services/catalogo/ramos.h"
#include "state/contexto.h"

namespace mercalo {
namespace {

class Tabelas : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }
  // Reads the stored row past the commands, so a test does not rely on a command's own answer. The
  // result is dereferenced unchecked: the id must belong to an existing row.
  Json linha(const std::string& sql, int64_t id) { return *loja.pool().obter().linha(sql, {id}); }
};

TEST_F(Tabelas, GuardarLinhasDasTabelas) {
  // With just a description sent, the code falls back to NOR, the rate to 0 and the row is active.
  // The description loses its outer spaces, unlike the code further down.
  Json taxa = loja.chamar("tabela.guardar", {{"tabela", "taxas"}, {"descricao", "  IVA 2% "}});
  EXPECT_EQ(linha("SELECT codigo, descricao, percentagem, ativo FROM taxas_iva WHERE id = ?", taxa["id"]),
            Json({{"codigo", "NOR"}, {"descricao", "IVA 2%"}, {"percentagem", 0.0}, {"ativo", 1}}));
  // A negative rate is refused (the rates' bounds have their own test); the code is kept as sent.
  EXPECT_EQ(loja.erro("tabela.guardar", {{"tabela", "taxas"}, {"descricao", "X"}, {"codigo", " red"}, {"percentagem", -3}}),
            "Valor inválido em percentagem: entre 0 e 100 %.");
  Json taxa2 = loja.chamar("tabela.guardar", {{"tabela", "taxas"}, {"descricao", "X"}, {"codigo", " red"}, {"percentagem", 3}});
  EXPECT_EQ(linha("SELECT codigo, percentagem FROM taxas_iva WHERE id = ?", taxa2["id"]),
            Json({{"codigo", " red"}, {"percentagem", 3.0}}));

  // A subfamily saved without a family lands in family 1.
  Json sub = loja.chamar("tabela.guardar", {{"tabela", "subfamilias"}, {"descricao", "Leites"}});
  EXPECT_EQ(linha("SELECT familia_id FROM subfamilias WHERE id = ?", sub["id"])["familia_id"], 1);
  Json fam = loja.chamar("tabela.guardar", {{"tabela", "familias"}, {"descricao", "Lacticínios"}});
  loja.chamar("tabela.guardar", {{"tabela", "subfamilias"}, {"id", sub["id"]}, {"descricao", "Leites"}, {"familia_id", fam["id"]}});
  EXPECT_EQ(linha("SELECT familia_id FROM subfamilias WHERE id = ?", sub["id"])["familia_id"], fam["id"]);
  // A save writes the whole row, so leaving familia_id out of an edit does not keep the family
  // chosen just before: it goes back to 1.
  loja.chamar("tabela.guardar", {{"tabela", "subfamilias"}, {"id", sub["id"]}, {"descricao", "Leites"}});
  EXPECT_EQ(linha("SELECT familia_id FROM subfamilias WHERE id = ?", sub["id"])["familia_id"], 1);

  // An abbreviation left out is stored as empty text, not as NULL, and one that is sent keeps its
  // spaces.
  loja.chamar("tabela.guardar", {{"tabela", "unidades"}, {"id", 1}, {"descricao", "Unidade"}});
  EXPECT_EQ(linha("SELECT abreviatura FROM unidades WHERE id = ?", 1)["abreviatura"], "");
  Json un = loja.chamar("tabela.guardar", {{"tabela", "unidades"}, {"descricao", "Grama"}, {"abreviatura", " g "}});
  EXPECT_EQ(linha("SELECT abreviatura FROM unidades WHERE id = ?", un["id"])["abreviatura"], " g ");

  // For warehouses the description goes into the column nome.
  Json arm = loja.chamar("tabela.guardar", {{"tabela", "armazens"}, {"descricao", "Loja 2"}});
  EXPECT_EQ(linha("SELECT nome, ativo, conta_id FROM armazens WHERE id = ?", arm["id"]),
            Json({{"nome", "Loja 2"}, {"ativo", 1}, {"conta_id", nullptr}}));
  // Editing an id that has no row is not an error and the id is simply echoed, so the answer alone
  // does not prove that anything was written.
  EXPECT_EQ(loja.chamar("tabela.guardar", {{"tabela", "familias"}, {"id", 777}, {"descricao", "Nada"}}), Json({{"id", 777}}));

  // The description is checked before the table: motivos with "M" fails on the table, but with a
  // blank description it fails on the description. The ideographic space U+3000 counts as blank.
  // Table names are case-sensitive, and taxas is refused once an id is given, so rates can be
  // added here but not edited.
  struct Caso {
    Json params;
    std::string erro;
  } casos[] = {
      {{{"tabela", "taxas"}, {"id", 1}, {"descricao", "IVA"}}, "Tabela não suportada."},
      {{{"tabela", "motivos"}, {"descricao", "M"}}, "Tabela não suportada."},
      {{{"tabela", "Familias"}, {"descricao", "F"}}, "Tabela não suportada."},
      {{{"tabela", "motivos"}, {"descricao", " \u3000 "}}, "A descrição é obrigatória."},
      {{{"tabela", "subfamilias"}, {"descricao", "S"}, {"familia_id", 99}},
       "Um dos valores indicados não existe (ou o registo ainda está em uso noutro lado)."},
      {{{"descricao", "S"}}, "Parâmetros inválidos: missing field `tabela`"},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("tabela.guardar", c.params), c.erro) << c.params;
  // The refused edit of rate 1 must have left its row alone.
  EXPECT_EQ(linha("SELECT descricao FROM taxas_iva WHERE id = ?", 1)["descricao"], "IVA 14%");

  // The call frame audits each save under the table chosen.
  EXPECT_EQ(*loja.pool().obter().inteiro(
                "SELECT COUNT(*) FROM auditoria WHERE entidade = 'taxas_iva' AND registo_id = ?", {taxa["id"].dump()}),
            1);
  // Being allowed to create articles does not include saving tables.
  loja.entrar_com({"artigos.criar"});
  EXPECT_EQ(loja.erro("tabela.guardar", {{"tabela", "familias"}, {"descricao", "F"}}), "Sem permissão para esta operação.");
}

TEST_F(Tabelas, PacoteDeConsulta) {
  auto c = loja.pool().obter();
  // One closed warehouse and one inactive rate are put in so that the lists below can be seen to
  // leave them out.
  c.executar("INSERT INTO armazens (id, nome, ativo) VALUES (2, 'Loja 2', 1), (3, 'Fechada', 0)");
  c.executar("UPDATE taxas_iva SET ativo = 0 WHERE id = 5");
  c.executar("UPDATE postos SET armazem_id = 2 WHERE id = 1");
  // DE is switched on so that its absence from the list below cannot be put down to the ativo
  // flag.
  c.executar("UPDATE modos_pagamento SET ativo = 1 WHERE codigo = 'DE'");
  // The post is selected after its warehouse was changed to 2, and the package must then report 2
  // as the current warehouse.
  loja.chamar("posto.selecionar", {{"id", 1}});

  Json r = loja.chamar("tabelas");
  std::vector<std::string> chaves;
  // The keys come out sorted, so this comparison fixes the complete set of members: adding one to
  // the answer fails here.
  for (auto it = r.begin(); it != r.end(); ++it) chaves.push_back(it.key());
  EXPECT_EQ(chaves, (std::vector<std::string>{"armazem_id", "armazens", "familias", "fidelizacao", "modo",
                                              "modos_pagamento", "motivos", "posto", "posto_id", "postos",
                                              "precos_com_iva", "ramo", "subfamilias", "taxas", "tipos_documento",
                                              "unidades"}));
  std::vector<double> taxas;
  for (const auto& t : r["taxas"]) taxas.push_back(t["percentagem"]);
  // Rates run from highest to lowest, without the one made inactive above.
  EXPECT_EQ(taxas, (std::vector<double>{14, 7, 5, 0}));
  EXPECT_EQ(r["armazens"].size(), 2u);
  EXPECT_EQ(r["motivos"].size(), 22u);
  EXPECT_EQ(r["motivos"][0]["codigo"], "M00");
  for (const auto& m : r["modos_pagamento"]) EXPECT_NE(m["codigo"], "DE");
  EXPECT_EQ(r["tipos_documento"][0]["codigo"], "FT");
  EXPECT_EQ(r["postos"][0], Json({{"id", 1}, {"descricao", "Posto#1"}, {"armazem_id", 2}, {"serie_prefixo", ""}}));
  EXPECT_EQ(r["posto_id"], 1);
  EXPECT_EQ(r["armazem_id"], 2);
  EXPECT_EQ(r["posto"]["armazem_id"], 2);
  EXPECT_EQ(r["precos_com_iva"], false);
  EXPECT_EQ(r["fidelizacao"],
            Json({{"ativa", false}, {"compra_por_ponto", 100000}, {"valor_ponto", 1000}, {"minimo_resgate", 50}}));
  EXPECT_EQ(r["ramo"], "comercio");
  EXPECT_EQ(r["modo"], "loja");

  // A text setting has to match exactly: "1" turns prices with VAT on, while "true" and "01" do
  // not. For fidelizacao a missing member takes its own default, but one of the wrong type (5.5)
  // discards the whole object, so even ativa goes back to false.
  struct Caso {
    const char* chave;
    const char* valor;
    const char* campo;
    Json esperado;
  } casos[] = {
      {"vendas.precos_com_iva", "1", "precos_com_iva", true},
      {"vendas.precos_com_iva", "true", "precos_com_iva", false},
      {"vendas.precos_com_iva", "01", "precos_com_iva", false},
      {"fidelizacao", R"({"ativa":true,"valor_ponto":500})", "fidelizacao",
       {{"ativa", true}, {"compra_por_ponto", 100000}, {"valor_ponto", 500}, {"minimo_resgate", 50}}},
      {"fidelizacao", R"({"ativa":true,"valor_ponto":5.5})", "fidelizacao",
       {{"ativa", false}, {"compra_por_ponto", 100000}, {"valor_ponto", 1000}, {"minimo_resgate", 50}}},
      {"empresa.ramo", "livraria", "ramo", "livraria"},
      {"empresa.ramo", "Livraria", "ramo", "comercio"},
      {"empresa.modo", "escola", "modo", "escola"},
  };
  // The cases share one database and run in order, which matters: "Livraria" is written over a
  // valid "livraria" and yields comercio, so the fallback is the default and not the previous
  // value.
  for (const auto& k : casos) {
    db::gravar_config(c, k.chave, k.valor);
    EXPECT_EQ(loja.chamar("tabelas")[k.campo], k.esperado) << k.chave << " = " << k.valor;
  }
  loja.sair();
  EXPECT_EQ(loja.erro("tabelas"), "Sessão inválida. Inicie sessão novamente.");
}

TEST_F(Tabelas, RamoDeActividade) {
  EXPECT_EQ(loja.chamar("ramo.obter"), Json({{"ramo", "comercio"}}));
  // Reading does not trim or fold case: a stored value that is not an exact known name is answered
  // as comercio.
  for (const char* guardado : {"Livraria", "livraria ", "qualquer"}) {
    db::gravar_config(loja.pool(), "empresa.ramo", guardado);
    EXPECT_EQ(loja.chamar("ramo.obter")["ramo"], "comercio") << guardado;
  }
  // Setting does trim, and the answer carries the trimmed name.
  EXPECT_EQ(loja.chamar("ramo.definir", {{"ramo", "  livraria  "}}), Json({{"ramo", "livraria"}}));
  EXPECT_EQ(loja.chamar("ramo.obter")["ramo"], "livraria");
  // The oldest CONFIG row already belongs to this call, so the direct writes in the loop above
  // left none before it.
  EXPECT_EQ(*loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'CONFIG' ORDER BY id LIMIT 1"),
            "Ramo de actividade: livraria");
  // Case is not folded on setting either, and a refusal keeps the earlier value.
  EXPECT_EQ(loja.erro("ramo.definir", {{"ramo", "Livraria"}}), "Ramo de actividade desconhecido.");
  EXPECT_EQ(loja.chamar("ramo.obter")["ramo"], "livraria");
  loja.entrar_com({"artigos.criar"});
  EXPECT_EQ(loja.erro("ramo.definir", {{"ramo", "moda"}}), "Sem permissão para esta operação.");
  EXPECT_EQ(loja.chamar("ramo.obter")["ramo"], "livraria");
}

TEST(DadosDoRamo, Limpeza) {
  // Null, false and blank text are dropped and other text is trimmed, while true and numbers stay.
  // If nothing remains the result is empty, shown here as "-". Names with capitals, accents or 41
  // characters are refused, and so are nested values and anything that is not an object.
  struct Caso {
    Json valor;
    std::string resultado;  // "-": nothing (NULL)
    std::string erro;
  } casos[] = {
      {{{"autor", "  A  "}, {"esgotado", false}, {"ano", 2021}, {"x", nullptr}}, R"({"ano":2021,"autor":"A"})", ""},
      {{{"receita", true}, {"preco", 2.5}}, R"({"preco":2.5,"receita":true})", ""},
      {Json::object(), "-", ""},
      {{{"nota", "   "}}, "-", ""},
      {{{"Autor", "A"}}, "", "Nome de dado de ramo inválido: «Autor»."},
      {{{"autor_é", "A"}}, "", "Nome de dado de ramo inválido: «autor_é»."},
      {{{std::string(41, 'a'), "A"}}, "", "Nome de dado de ramo inválido: «" + std::string(41, 'a') + "»."},
      {{{"cores", {"azul"}}}, "", "O dado «cores» tem de ser texto, número ou sim/não."},
      {{{"t", std::string(301, 'x')}}, "", "O dado «t» é demasiado longo (máximo 300 caracteres)."},
      {Json::array(), "", "Os dados do ramo do artigo são inválidos."},
      {"texto", "", "Os dados do ramo do artigo são inválidos."},
  };
  for (const auto& c : casos) {
    try {
      auto r = servicos::validar_dados_ramo(c.valor);
      // Reached when nothing was thrown, so a case that expects an error fails here instead of
      // passing unnoticed.
      EXPECT_EQ(c.erro, "") << c.valor;
      EXPECT_EQ(r.value_or("-"), c.resultado) << c.valor;
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), c.erro) << c.valor;
    }
  }
  // 300 characters of two bytes each pass; 41 members do not.
  std::string longo;
  for (int i = 0; i < 300; ++i) longo += "é";
  EXPECT_TRUE(servicos::validar_dados_ramo({{"t", longo}}).has_value());
  Json muitos = Json::object();
  // Makes k0 to k40, one member above the limit of 40.
  for (int i = 0; i < 41; ++i) muitos["k" + std::to_string(i)] = 1;
  try {
    servicos::validar_dados_ramo(muitos);
    // Without this line a call that accepted the 41 members would let the test pass.
    ADD_FAILURE() << "41 membros aceites";
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(), "No máximo 40 dados de ramo por artigo.");
  }
  // Removing one leaves exactly 40, which is still accepted.
  muitos.erase("k0");
  EXPECT_TRUE(servicos::validar_dados_ramo(muitos).has_value());
}

}  // namespace
}  // namespace mercalo

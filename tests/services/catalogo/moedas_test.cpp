/*
 * Checks the calls that save and list currencies, the list of stock lots with their expiry dates,
 * and the limits on exchange and VAT rates. Each test goes through the shop's calls as a signed-in
 * user and then reads the tables directly, so it sees both the reply and what was stored. Refusals
 * are compared by their exact message, and where it matters the tables are compared before and
 * after.
 */
#include <gtest/gtest.h>

#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/relogio.h"

namespace mercalo {
namespace {

class Moedas : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }
  // The whole row as stored, defaults included. Use it only for a code that has a row, since the
  // result is dereferenced at once.
  Json moeda(const std::string& codigo) {
    return *loja.pool().obter().linha("SELECT * FROM moedas WHERE codigo = ?", {codigo});
  }
  // The name and symbol carry spaces around them, so a stored row shows that saving trims them.
  // Keys in `extra` are added to the base or replace its values.
  static Json params(const char* codigo, double cambio, Json extra = Json::object()) {
    Json p = {{"codigo", codigo}, {"descricao", " Dólar "}, {"simbolo", " $ "}, {"cambio", cambio}};
    p.update(extra);
    return p;
  }
};

TEST_F(Moedas, Guardar) {
  // The code is trimmed and upper-cased before it is saved, and the reply gives it in that form.
  EXPECT_EQ(loja.chamar("moedas.guardar", params("  gbp ", 1100)), Json({{"codigo", "GBP"}}));
  EXPECT_EQ(moeda("GBP"), Json({{"codigo", "GBP"}, {"descricao", "Dólar"}, {"simbolo", "$"}, {"cambio", 1100.0},
                                {"ativo", 1}, {"pos", 0}}));
  loja.chamar("moedas.guardar", params("USD", 900, {{"pos", true}}));
  EXPECT_EQ(moeda("USD")["pos"], 1);
  loja.chamar("moedas.guardar", params("USD", 950, {{"ativo", false}}));  // pos kept
  EXPECT_EQ(moeda("USD")["pos"], 1);
  EXPECT_EQ(moeda("USD")["ativo"], 0);
  // Only an explicit `pos` changes the flag; the save before this one left it out and kept 1.
  loja.chamar("moedas.guardar", params("USD", 950, {{"pos", false}}));
  EXPECT_EQ(moeda("USD")["pos"], 0);
  // A difference of 1e-10 from 1 is let through for the Kwanza and stored as sent, while 1.01 is
  // refused below.
  loja.chamar("moedas.guardar", params("AOA", 1.0000000001));
  EXPECT_EQ(moeda("AOA")["cambio"], 1.0000000001);
  // A rate of 0 is accepted as long as the currency is not taken at the POS; ZAR with 0 and `pos`
  // true is refused below.
  loja.chamar("moedas.guardar", params("EUR", 0));

  // ÉUR has three letters, but one lies outside A to Z. A missing `cambio` is an error and does
  // not count as 0.
  struct Caso {
    Json params;
    std::string erro;
  } casos[] = {
      {params("US", 1), "O código da moeda deve ter 3 letras (ex.: USD)."},
      {params("USDD", 1), "O código da moeda deve ter 3 letras (ex.: USD)."},
      {params("US1", 1), "O código da moeda deve ter 3 letras (ex.: USD)."},
      {params("ÉUR", 1), "O código da moeda deve ter 3 letras (ex.: USD)."},
      {params("AOA", 1.01), "O câmbio do Kwanza é sempre 1."},
      {params("ZAR", -1), "Câmbio inválido."},
      {params("AOA", 1, {{"pos", true}}), "O Kwanza é a moeda do POS; as outras aceitam-se além dele."},
      {params("ZAR", 0, {{"pos", true}}), "Para aceitar esta moeda no POS, active-a e indique o câmbio do dia."},
      {params("ZAR", 10, {{"pos", true}, {"ativo", false}}),
       "Para aceitar esta moeda no POS, active-a e indique o câmbio do dia."},
      {{{"codigo", "ZAR"}, {"descricao", "R"}, {"simbolo", "R"}}, "Parâmetros inválidos: missing field `cambio`"},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("moedas.guardar", c.params), c.erro) << c.params;

  // The call frame audits the save under the upper-cased code.
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE entidade = 'moedas' AND registo_id = 'GBP'"), 1);
  // Saving needs a permission this session lacks, yet the same session may list. ZAR is in the
  // list although every save of it above was refused: it was there from the start.
  loja.entrar_com({"artigos.criar"});
  EXPECT_EQ(loja.erro("moedas.guardar", params("GBP", 1)), "Sem permissão para esta operação.");
  std::vector<std::string> codigos;
  for (const auto& m : loja.chamar("moedas.listar")) codigos.push_back(m["codigo"]);
  EXPECT_EQ(codigos, (std::vector<std::string>{"AOA", "CNY", "EUR", "GBP", "USD", "ZAR"}));
}

TEST_F(Moedas, ListarLotes) {
  // Fixes today for the lots below: VENCIDO is three days past, HOJE and TARDE expire today, VAZIO
  // in three days.
  relogio::fixar_local("2025-03-07T10:15:00");
  auto c = loja.pool().obter();
  c.executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2')");
  const int64_t a = teste::inserir_artigo(c, "A", "Arroz");
  const int64_t b = teste::inserir_artigo(c, "B", "Bolachas");
  c.executar(
      "INSERT INTO lotes (artigo_id, armazem_id, lote, validade, quantidade, ativo) VALUES "
      "(?1, 1, 'VENCIDO', '2025-03-04', 2, 1), (?1, 1, 'HOJE', '2025-03-07', 1, 1), (?1, 2, 'SEM', NULL, 5, 1), "
      "(?2, 1, 'VAZIO', '2025-03-10', 0, 1), (?2, 1, 'INATIVO', '2025-04-01', 3, 0), (?2, 1, 'TARDE', '2025-03-07', 4, 1)",
      {a, b});
  auto lotes = [&](Json filtro) {
    std::vector<std::string> r;
    for (const auto& l : loja.chamar("lotes.listar", filtro)) r.push_back(l["lote"]);
    return r;
  };
  using V = std::vector<std::string>;
  // By default lots with nothing left are hidden, so VAZIO is missing, but INATIVO shows in spite
  // of `ativo` 0. The order is by expiry date, with the undated SEM last.
  EXPECT_EQ(lotes(nullptr), (V{"VENCIDO", "HOJE", "TARDE", "INATIVO", "SEM"}));
  EXPECT_EQ(lotes({{"com_stock", false}}), (V{"VENCIDO", "HOJE", "TARDE", "VAZIO", "INATIVO", "SEM"}));
  // `dias` is an upper limit only: lots already expired stay in, and undated ones drop out.
  EXPECT_EQ(lotes({{"dias", 0}}), (V{"VENCIDO", "HOJE", "TARDE"}));
  // The limit is inclusive: today plus 3 is the 10th, the very day VAZIO expires.
  EXPECT_EQ(lotes({{"artigo_id", b}, {"com_stock", false}, {"dias", 3}}), (V{"TARDE", "VAZIO"}));
  EXPECT_EQ(lotes({{"armazem_id", 2}}), (V{"SEM"}));

  Json l = loja.chamar("lotes.listar", {{"artigo_id", a}});
  // Days from today to the expiry date: the 4th less the 7th gives -3. The lot that expires today
  // has 0 and the undated one null.
  EXPECT_EQ(l[0]["dias_validade"], -3);
  EXPECT_EQ(l[0]["referencia"], "A");
  EXPECT_EQ(l[0]["descricao"], "Arroz");
  EXPECT_EQ(l[0]["armazem"], "Principal");
  EXPECT_EQ(l[0]["aviso_validade_dias"], 30);
  EXPECT_EQ(l[1]["dias_validade"], 0);
  EXPECT_EQ(l[2]["dias_validade"], nullptr);
  EXPECT_EQ(l[2]["saldo_inicial"], 0.0);
  loja.sair();
  EXPECT_EQ(loja.erro("lotes.listar"), "Sessão inválida. Inicie sessão novamente.");
  EXPECT_EQ(loja.erro("moedas.listar"), "Sessão inválida. Inicie sessão novamente.");
}

// Rates within what their fields hold: an exchange rate up to a billion
// kwanzas per unit (six decimals in the SAF-T file stay exact) and a VAT rate
// from 0 to 100 %. Nothing is written on a refusal.
TEST_F(Moedas, TaxasForaDosLimitesRecusadas) {
  const std::string iva = "Valor inválido em percentagem: entre 0 e 100 %.";
  // No id is sent, so each save that is accepted adds a row, even under the same code.
  auto taxa = [](double pct) {
    return Json{{"tabela", "taxas"}, {"codigo", "NOR"}, {"descricao", "Taxa"}, {"percentagem", pct}};
  };
  // One unit above 1e9 is enough for a refusal. The document has no lines either, but it is its
  // rate that the error must name.
  struct Caso {
    const char* metodo;
    Json params;
    std::string erro;
  } casos[] = {
      {"moedas.guardar", params("ZAR", 1.7e308), "Câmbio inválido."},
      {"moedas.guardar", params("CHF", 1e9 + 1), "Câmbio inválido."},
      {"tabela.guardar", taxa(-14), iva},
      {"tabela.guardar", taxa(100.5), iva},
      {"tabela.guardar", taxa(1e308), iva},
      {"documentos.emitir",
       {{"tipo", "FT"}, {"entidade_id", 1}, {"moeda", "USD"}, {"cambio", 1.7e308}, {"linhas", Json::array()}},
       "Câmbio inválido."},
  };
  const int64_t taxas = *loja.pool().obter().inteiro("SELECT COUNT(*) FROM taxas_iva");
  // The currencies are compared row by row, because a save of ZAR would change an existing row and
  // leave the count as it was.
  const Json moedas = loja.pool().obter().linhas("SELECT * FROM moedas ORDER BY codigo");
  for (const auto& c : casos) EXPECT_EQ(loja.erro(c.metodo, c.params), c.erro) << c.metodo << c.params;
  EXPECT_EQ(loja.pool().obter().linhas("SELECT * FROM moedas ORDER BY codigo"), moedas);
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM taxas_iva"), taxas);

  // The ends of the ranges are rates like any other.
  loja.chamar("moedas.guardar", params("CHF", 1e9));
  EXPECT_EQ(moeda("CHF")["cambio"], 1e9);
  loja.chamar("tabela.guardar", taxa(100));
  loja.chamar("tabela.guardar", taxa(0));
  EXPECT_EQ(*loja.pool().obter().inteiro("SELECT COUNT(*) FROM taxas_iva"), taxas + 2);
}

}  // namespace
}  // namespace mercalo

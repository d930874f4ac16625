// Sales commissions: rates, the per-family report with its rounding and the
// posting of a month into the payroll.
#include <gtest/gtest.h>

#include "apoio/emissao_de_teste.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;
using L = LojaDeEmissao;

// Gives each test a seller and a new family, Bebidas, that holds the Feijão article, so one
// invoice can bring together a line inside that family and a line outside it.
struct Comissoes : ::testing::Test {
  LojaDeEmissao loja;
  int64_t vendedor = 0, bebidas = 0;
  // Empty until vender() fills it, so relatorio() needs a sale first.
  std::string hoje;

  void SetUp() override {
    auto c = loja.pool().obter();
    vendedor = c.inserir("INSERT INTO funcionarios (nome) VALUES ('Vendedor Vivo')");
    bebidas = c.inserir("INSERT INTO familias (descricao) VALUES ('Bebidas')");
    c.executar("UPDATE artigos SET familia_id = ? WHERE id = ?", {bebidas, loja.feijao});
  }
  // An invoice of one Arroz (1 000 without VAT) and one Feijão (2 000) sold by the seller.
  int64_t vender() {
    const int64_t id = loja.emitir({{"tipo", "FT"},
                                    {"entidade_id", loja.cliente},
                                    {"linhas", {L::linha(loja.arroz, 1), L::linha(loja.feijao, 1)}}})["documento"]["id"];
    // The seller is written straight onto the issued document, as the emission parameters here do
    // not name one.
    loja.pool().obter().executar("UPDATE documentos SET vendedor_id = ? WHERE id = ?", {vendedor, id});
    // The day is taken from the document itself and not from a clock, so the report's period is
    // sure to contain the sale.
    hoje = *loja.pool().obter().texto("SELECT data_emissao FROM documentos WHERE id = ?", {id});
    return id;
  }
  void taxa(const char* tipo, int64_t id, Json pct) {
    loja.chamar("comissoes.taxaGuardar", {{"tipo", tipo}, {"id", id}, {"pct", pct}});
  }
  Json relatorio() { return loja.chamar("comissoes.relatorio", {{"de", hoje}, {"ate", hoje}}); }
};

TEST_F(Comissoes, TaxaDaFamiliaSubstituiADoVendedor) {
  vender();
  taxa("VENDEDOR", vendedor, 5);
  taxa("FAMILIA", bebidas, 0);
  const Json r = relatorio();
  ASSERT_EQ(r["vendedores"].size(), 1u);
  const Json& v = r["vendedores"][0];
  // The seller's 5 % applies to the Arroz line: 1000 gives 50. The family's 0 % replaces it for
  // Feijão, so 2000 gives 0, yet that amount still counts in the base of 3000.
  EXPECT_EQ((Json{v["pct"], v["base"], v["comissao"], v["documentos"]}), (Json{5.0, 3000, 50, 2}));
  EXPECT_EQ((Json{r["base"], r["total"]}), (Json{3000, 50}));
  EXPECT_EQ(v["familias"][1]["familia"], "Bebidas");
  EXPECT_EQ(v["familias"][1]["comissao"], 0);

  // Without a rate of his own the seller earns nothing, whatever the family says.
  taxa("FAMILIA", bebidas, 10);
  taxa("VENDEDOR", vendedor, 0);
  EXPECT_EQ(relatorio()["total"], 0);
  // Setting a seller's rate to 0 deletes its row instead of storing a zero.
  EXPECT_EQ(loja.inteiro("SELECT COUNT(*) FROM comissao_taxas WHERE ref_id = ? AND tipo = 'VENDEDOR'", vendedor), 0);
}

TEST_F(Comissoes, ArredondadaPorGrupoAoCentimoMaisProximo) {
  // Halves round away from zero: 1 at 50 % is 0.5 and gives 1, and -1 gives -1. At 2.5 %, 1003 is
  // 25.075 and gives 25, while 1020 is 25.5 and gives 26.
  struct Caso {
    int64_t base;
    double pct;
    int64_t comissao;
  } casos[] = {{1, 50, 1}, {-1, 50, -1}, {3, 50, 2}, {1001, 2.5, 25}, {1003, 2.5, 25}, {1020, 2.5, 26}};
  int dia = 1;
  for (const auto& c : casos) {
    auto db = loja.pool().obter();
    // Each case has its own day, so its report sees one document. The fixed "0" before the day
    // holds for up to nine cases.
    const std::string data = "2020-01-0" + std::to_string(dia++);
    // The day was already advanced above, so the first document is number 2 on 2020-01-01. The
    // numbered placeholders let one value fill two columns.
    const int64_t doc = db.inserir(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
        "entidade_nif, utilizador_id, vendedor_id) VALUES ('FT', 'T', ?1, 'FT T/' || ?1, ?2, ?2, 'X', '999999999', 1, ?3)",
        {dia, data, vendedor});
    // Quantity 1 at price 0 shows that the base comes from valor_liquido. The line names no
    // article, which places it under "(sem família)".
    db.executar(
        "INSERT INTO documento_linhas (documento_id, linha, referencia, descricao, quantidade, preco_unitario, "
        "valor_liquido, valor_iva, total) VALUES (?, 1, 'R', 'Serviço', 1, 0, ?, 0, 0)",
        {doc, c.base});
    taxa("VENDEDOR", vendedor, c.pct);
    const Json r = loja.chamar("comissoes.relatorio", {{"de", data}, {"ate", data}});
    EXPECT_EQ(r["total"], c.comissao) << c.base << " a " << c.pct;
    EXPECT_EQ(r["vendedores"][0]["familias"][0]["familia"], "(sem família)");
  }
}

TEST_F(Comissoes, TaxasGuardadasComDuasCasas) {
  // Rates are kept to two decimals. A seller's 0 leaves no row, but 0.004 is stored as 0.0. A
  // family's 0 is stored, because it has to override the seller's rate.
  struct Caso {
    const char* tipo;
    Json pct;
    Json guardada;  // null: no row
    const char* erro;
  } casos[] = {
      {"VENDEDOR", 12.346, 12.35, ""},
      {"VENDEDOR", 0.004, 0.0, ""},
      {"VENDEDOR", 0, nullptr, ""},
      {"FAMILIA", 0, 0.0, ""},
      {"VENDEDOR", 100.5, nullptr, "A comissão é uma percentagem entre 0 e 100."},
      {"vendedor", 5, nullptr, "Tipo de taxa inválido."},
  };
  for (const auto& c : casos) {
    const std::string tipo = c.tipo;
    const int64_t id = tipo == "FAMILIA" ? bebidas : vendedor;
    // Emptying the table first lets the query below read the rate without a filter.
    loja.pool().obter().executar("DELETE FROM comissao_taxas");
    const Json params = {{"tipo", c.tipo}, {"id", id}, {"pct", c.pct}};
    // An empty error text marks a case that must succeed.
    if (*c.erro) {
      EXPECT_EQ(loja.erro("comissoes.taxaGuardar", params), c.erro);
    } else {
      loja.chamar("comissoes.taxaGuardar", params);
    }
    const auto guardada = loja.pool().obter().real("SELECT pct FROM comissao_taxas");
    EXPECT_EQ(guardada ? Json(*guardada) : Json(nullptr), c.guardada) << c.tipo << " " << c.pct;
  }
  // The rate of 500 is out of range too, but the unknown family is what gets reported.
  EXPECT_EQ(loja.erro("comissoes.taxaGuardar", {{"tipo", "FAMILIA"}, {"id", 999}, {"pct", 500}}),
            "Registo não encontrado.");
  EXPECT_EQ(loja.erro("comissoes.relatorio", {{"de", "2025-02-30"}, {"ate", "2025-03-01"}}), "Período inválido.");
}

TEST_F(Comissoes, LancarSubstituiOsLancamentosDoMes) {
  vender();
  taxa("VENDEDOR", vendedor, 10);
  // Year and month are cut out of the ISO date, and stoi reads a month such as "03" as 3.
  const Json mes = {{"ano", std::stoi(hoje.substr(0, 4))}, {"mes", std::stoi(hoje.substr(5, 2))}};
  const Json r = loja.chamar("comissoes.lancar", mes);
  // 10 % of 1000 and of 2000 make 100 + 200 = 300, posted as one entry for the one seller.
  EXPECT_EQ((Json{r["lancados"], r["total"], r["mes"]}),
            (Json{1, 300, hoje.substr(5, 2) + "/" + hoje.substr(0, 4)}));
  // Posting the same month again must replace the entry: the count below stays at one row of 300,
  // neither doubled nor added up.
  loja.chamar("comissoes.lancar", mes);
  EXPECT_EQ(loja.inteiro("SELECT COUNT(*) FROM rh_alteracoes WHERE rubrica = '019' AND valor = 300 AND funcionario_id = ?",
                         vendedor),
            1);
  EXPECT_EQ(loja.erro("comissoes.lancar", {{"ano", 2025}, {"mes", 13}}), "Mês inválido.");
}

}  // namespace
}  // namespace mercalo

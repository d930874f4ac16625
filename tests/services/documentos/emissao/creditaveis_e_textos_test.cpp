// Issue helpers: what an invoice still has to credit, and the small texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apoio/base_de_teste.h"
#include "core/erro.h"
#include "core/texto.h"
#include "services/documentos/emissao/creditaveis.h"
#include "services/documentos/emissao/textos.h"

namespace mercalo::emissao {
namespace {

TEST(Creditaveis, FacturadoECreditadoPorArtigo) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  // Invoice 1 has two rice lines, a freight line with no article and a bean line, 6000 in all.
  // Credit note 2 and debit note 3 both point to it. The credit note also has a salt line, an
  // article the invoice never had.
  c.executar_script(R"(
    INSERT INTO utilizadores (id, nome, login, senha_hash) VALUES (1, 'Ana', 'ana', 'x');
    INSERT INTO artigos (id, referencia, descricao, taxa_iva_id)
      VALUES (10, 'A10', 'Arroz', 1), (20, 'A20', 'Feijão', 1), (30, 'A30', 'Sal', 1);
    INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome,
                            entidade_nif, utilizador_id, total, doc_origem_id, estado)
      VALUES (1, 'FT', 'A', 1, 'FT A/1', '2025-03-07', '2025-03-07T10:00:00', 'C', '999999999', 1, 6000, NULL, 'N'),
             (2, 'NC', 'A', 1, 'NC A/1', '2025-03-08', '2025-03-08T10:00:00', 'C', '999999999', 1, 1000, 1, 'N'),
             (3, 'ND', 'A', 1, 'ND A/1', '2025-03-08', '2025-03-08T10:00:00', 'C', '999999999', 1, 700, 1, 'N');
    INSERT INTO documento_linhas (documento_id, linha, artigo_id, referencia, descricao, quantidade, preco_unitario,
                                  pvp_unitario, desconto_pct, valor_liquido, valor_iva, total)
      VALUES (1, 1, 10, 'A10', 'Arroz 1kg', 2, 1000, 1140, 5, 2000, 0, 2000),
             (1, 2, NULL, '', 'Portes', 1, 500, NULL, 0, 500, 0, 500),
             (1, 3, 10, 'A10', 'Arroz (outro)', 3, 900, NULL, 0, 2700, 0, 2700),
             (1, 4, 20, 'A20', 'Feijão', 1, 800, NULL, 0, 800, 0, 800),
             (2, 1, 10, 'A10', 'Arroz', 1, 1000, NULL, 0, 1000, 0, 1000),
             (2, 2, 30, 'A30', 'Sal', 1, 100, NULL, 0, 100, 0, 100),
             (3, 1, 20, 'A20', 'Feijão', 1, 700, NULL, 0, 700, 0, 700);
  )");
  Creditaveis r = linhas_creditaveis(c, 1);
  // Only rice and beans are listed: the freight line has no article to group by, and salt appears
  // only on the credit note.
  ASSERT_EQ(r.artigos.size(), 2u);
  const LinhaCreditavel& arroz = r.artigos.at(10);
  // The two rice lines merge into one entry. Description, price and discount come from the first,
  // while quantities and values add up: 2 + 3 = 5 and 2000 + 2700 = 4700.
  EXPECT_EQ(arroz.descricao, "Arroz 1kg");
  EXPECT_EQ(arroz.preco_unitario, 1000);
  EXPECT_EQ(arroz.pvp_unitario, 1140);
  EXPECT_EQ(arroz.desconto_pct, 5);
  EXPECT_EQ(arroz.facturado, 5);
  EXPECT_EQ(arroz.valor_facturado, 4700);
  EXPECT_EQ(arroz.creditado, 1);
  EXPECT_EQ(arroz.valor_creditado, 1000);
  EXPECT_EQ(r.artigos.at(20).creditado, 0);  // a debit note does not credit
  EXPECT_EQ(r.total, 6000);
  // Comes from the credit note's document total, 1000, and not from its lines, which add up to
  // 1100.
  EXPECT_EQ(r.creditado, 1000);

  // A cancelled credit note no longer counts.
  c.executar("UPDATE documentos SET estado = 'A' WHERE id = 2");
  r = linhas_creditaveis(c, 1);
  EXPECT_EQ(r.artigos.at(10).creditado, 0);
  EXPECT_EQ(r.artigos.at(10).valor_creditado, 0);
  EXPECT_EQ(r.creditado, 0);

  // An unknown invoice throws an error of type Db instead of returning an empty result.
  try {
    linhas_creditaveis(c, 99);
    FAIL();
  } catch (const Erro& e) {
    EXPECT_EQ(e.tipo(), Erro::Tipo::Db);
  }
}

// A term of zero or fewer days leaves the date as it is. Text that is not a real date, such as
// 15/01/2026 or 2026-02-30, also comes back unchanged instead of failing. The other cases cross a
// month, a leap day and a year, and reach 9999-12-31, the last date allowed.
TEST(TextosDeEmissao, DataDeVencimento) {
  struct {
    const char* data;
    int64_t dias;
    const char* esperado;
  } casos[] = {
      {"2026-01-15", 30, "2026-02-14"}, {"2026-01-15", 0, "2026-01-15"}, {"2026-01-15", -5, "2026-01-15"},
      {"15/01/2026", 30, "15/01/2026"}, {"2024-02-28", 1, "2024-02-29"}, {"2025-12-31", 1, "2026-01-01"},
      {"9999-12-30", 1, "9999-12-31"},  {"2026-02-30", 3, "2026-02-30"},
  };
  for (const auto& c : casos) EXPECT_EQ(data_vencimento_prazo(c.data, c.dias), c.esperado) << c.data << " " << c.dias;
  // 3000000 days is over 8200 years, which takes 2026 past the year 9999. The largest int64_t
  // checks that the limit is applied without overflowing the sum.
  for (int64_t dias : {int64_t(3000000), std::numeric_limits<int64_t>::max()}) {
    try {
      data_vencimento_prazo("2026-01-15", dias);
      ADD_FAILURE() << dias;
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), "Prazo de pagamento demasiado longo.");
    }
  }
}

// At most three decimals, with trailing zeros and a bare point removed. 0.0625 and 0.1875 are
// exact in binary, so they are true ties and give 0.062 and 0.188. A tiny negative value must
// print as "0", not "-0", and no exponent is used.
TEST(TextosDeEmissao, DecimalCurto) {
  struct {
    double valor;
    const char* texto;
  } casos[] = {
      {2.5, "2.5"},
      {3.0, "3"},
      {0.1234, "0.123"},
      {10.0, "10"},
      {0.0, "0"},
      {-1.5, "-1.5"},
      {0.0625, "0.062"},
      {0.1875, "0.188"} /* exact ties go to the even digit */,
      {1e-7, "0"},
      {-1e-7, "0"},
      {1234567.891, "1234567.891"},
      {100.0, "100"},
  };
  for (const auto& c : casos) EXPECT_EQ(decimal_texto(c.valor), c.texto) << c.valor;
}

TEST(TextosDeEmissao, CustosTransporteETextos) {
  // Only costs above zero survive, so the entries with 0 and -5 are dropped. Descriptions are
  // trimmed, and a blank one becomes no description while its cost is kept.
  auto custos = custos_validos({{"FRETE", " Frete ", 1000}, {"X", "nada", 0}, {"SEGURO", "  ", 200}, {"Y", "", -5}});
  ASSERT_EQ(custos.size(), 2u);
  EXPECT_EQ(custos[0].tipo, "FRETE");
  EXPECT_EQ(custos[0].descricao, "Frete");
  EXPECT_EQ(custos[1].descricao, std::nullopt);
  EXPECT_EQ(custos[1].valor, 200);

  // The object is written compactly with its keys in alphabetical order, whatever order they
  // arrived in.
  EXPECT_EQ(transporte_texto(Json::parse(R"({"descarga_local":"Luanda", "carga_data":"2026-01-02"})")),
            R"({"carga_data":"2026-01-02","descarga_local":"Luanda"})");
  // Only a JSON object counts as transport data; null, text, arrays and numbers give no text
  // instead of an error.
  for (const Json& nao : {Json(nullptr), Json("texto"), Json::array({1}), Json(5)})
    EXPECT_EQ(transporte_texto(nao), std::nullopt) << nao;
  EXPECT_EQ(transporte_texto(std::nullopt), std::nullopt);

  EXPECT_EQ(texto_opcional("  a b "), "a b");
  EXPECT_EQ(texto_opcional(" \t "), std::nullopt);
  EXPECT_EQ(texto_opcional(std::nullopt), std::nullopt);
  EXPECT_EQ(json_de_texto(R"({"a":[1]})"), Json::parse(R"({"a":[1]})"));
  // Malformed JSON is treated like missing text and does not throw.
  EXPECT_EQ(json_de_texto("{não"), std::nullopt);
  EXPECT_EQ(json_de_texto(std::nullopt), std::nullopt);
  EXPECT_EQ(estado_ou_pendente("VALIDO"), "VALIDO");
  EXPECT_EQ(estado_ou_pendente(std::nullopt), "PENDENTE");
}

}  // namespace
}  // namespace mercalo::emissao

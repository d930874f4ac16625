/*
 * Checks documentos.quadro, which returns the documents of the sales or purchases board as rows,
 * newest first. The tests insert documents straight into the database, mostly with doc(), then
 * compare ids, or a whole row, with what the call returns. The insertion order matters: the
 * numbers given by the helper rise with each document whatever its type, and the expected numbers
 * depend on it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "apoio/documentos_de_relatorio.h"
#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"

namespace mercalo {
namespace {

using teste::DocumentoDeRelatorio;

class QuadroDocumentos : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;

  void SetUp() override { loja.entrar_com({}); }  // any session will do

  int64_t doc(const std::string& tipo, const std::string& data, const std::string& estado = "N",
              std::optional<int64_t> origem = std::nullopt) {
    DocumentoDeRelatorio d;
    d.tipo = tipo;
    d.data = data;
    d.estado = estado;
    d.doc_origem_id = origem;
    auto c = loja.pool().obter();
    return teste::inserir_documento_relatorio(c, d);
  }
  std::vector<int64_t> ids(const Json& params) {
    std::vector<int64_t> v;
    for (const auto& l : loja.chamar("documentos.quadro", params)) v.push_back(l["id"].get<int64_t>());
    return v;
  }
};

TEST_F(QuadroDocumentos, QuadrosDeVendasEDeCompras) {
  const int64_t or_aberto = doc("OR", "2024-06-01");
  const int64_t pp_facturado = doc("PP", "2024-07-01", "F");
  const int64_t ft = doc("FT", "2024-07-02", "N", pp_facturado);
  const int64_t pp_anulado = doc("PP", "2025-02-10", "A");
  const int64_t ne = doc("NE", "2025-02-11");
  const int64_t vne = doc("VNE", "2025-02-12");
  const int64_t vor = doc("VOR", "2023-01-01", "A");
  // VGT and FT appear on neither board; they are here to be left out.
  doc("VGT", "2025-02-13");

  const std::vector<int64_t> vendas = {ne, pp_anulado, pp_facturado, or_aberto};
  // Just the exact "COMPRAS" selects purchases; another text, even in lower case or empty, falls
  // to sales.
  for (const Json& grupo : {Json("VENDAS"), Json("vendas"), Json("compras"), Json("")})
    EXPECT_EQ(ids({{"grupo", grupo}}), vendas) << grupo;
  EXPECT_EQ(ids({{"grupo", "COMPRAS"}}), (std::vector<int64_t>{vne, vor}));
  EXPECT_EQ(ids({{"grupo", "VENDAS"}, {"desde", nullptr}}), vendas);
  EXPECT_EQ(ids({{"grupo", "VENDAS"}, {"desde", ""}}), vendas);
  // From 2025 on: open documents of any date, the others of 2025 only.
  EXPECT_EQ(ids({{"grupo", "VENDAS"}, {"desde", "2025-01-01"}}), (std::vector<int64_t>{ne, pp_anulado, or_aberto}));
  // desde is compared as text and not checked as a date: "~" sorts after the digits, so no closed
  // document is recent enough and the open ones remain.
  EXPECT_EQ(ids({{"grupo", "VENDAS"}, {"desde", "~"}}), (std::vector<int64_t>{ne, or_aberto}));

  // Index 2 is pp_facturado in the order of vendas.
  const Json linha = loja.chamar("documentos.quadro", {{"grupo", "VENDAS"}})[2];
  // The FT made from it was inserted third, hence FT R/3.
  EXPECT_EQ(linha, (Json{{"id", pp_facturado}, {"numero_doc", "PP R/2"}, {"tipo_codigo", "PP"},
                         {"tipo_desc", "Factura Proforma"}, {"data_emissao", "2024-07-01"},
                         {"data_hora", "2024-07-01T10:00:00"}, {"data_vencimento", nullptr}, {"entidade_id", nullptr},
                         {"entidade_nome", "Cliente Bom"}, {"total", 0}, {"estado", "F"}, {"importado", 0},
                         {"convertido_id", ft}, {"convertido_em", "FT R/3"}}));

  EXPECT_EQ(loja.erro("documentos.quadro", Json::object()), "Parâmetros inválidos: missing field `grupo`");
  loja.sair();
  EXPECT_EQ(loja.erro("documentos.quadro", {{"grupo", "VENDAS"}}), teste::kSemSessao);
}

// The first invoice is annulled and is passed over; of the two valid ones the earlier wins, so the
// row shows the second and not the last. When the annulled one is the sole invoice, both fields
// stay null.
TEST_F(QuadroDocumentos, DocumentoEmQueSeConverteu) {
  const int64_t pp = doc("PP", "2025-01-01", "F");
  doc("FT", "2025-01-02", "A", pp);
  const int64_t segunda = doc("FT", "2025-01-03", "N", pp);
  doc("FT", "2025-01-04", "N", pp);
  const int64_t so_anuladas = doc("OR", "2025-01-01", "F");
  doc("FT", "2025-01-02", "A", so_anuladas);

  for (const auto& l : loja.chamar("documentos.quadro", {{"grupo", "VENDAS"}})) {
    if (l["id"] == pp) {
      EXPECT_EQ(l["convertido_id"], segunda);
      EXPECT_EQ(l["convertido_em"], "FT R/3");
    } else {
      EXPECT_EQ(l["convertido_id"], nullptr);
      EXPECT_EQ(l["convertido_em"], nullptr);
    }
  }
}

TEST_F(QuadroDocumentos, MaisRecentesPrimeiroAteMil) {
  // 1500 quotations, one a minute; the higher number the newer.
  loja.pool().obter().executar_script(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id) SELECT 'OR', 'Q', i, 'OR Q/' || i, '2025-01-01', "
      "strftime('%Y-%m-%dT%H:%M:%S', '2025-01-01', '+' || i || ' minutes'), 'C', '999999999', 1 FROM n");
  // Two at the same moment: the higher id first.
  const int64_t a = doc("NE", "2026-01-01");
  const int64_t b = doc("NE", "2026-01-01");
  const Json r = loja.chamar("documentos.quadro", {{"grupo", "VENDAS"}});
  // Stops here when short, because r[999] on a const JSON array is not bounds-checked.
  ASSERT_EQ(r.size(), 1000u);
  EXPECT_EQ(r[0]["id"], b);
  EXPECT_EQ(r[1]["id"], a);
  EXPECT_EQ(r[2]["numero_doc"], "OR Q/1500");
  // The two NE take the first places, leaving 998 for quotations: 1500 down to 503.
  EXPECT_EQ(r[999]["numero_doc"], "OR Q/503");
}

}  // namespace
}  // namespace mercalo

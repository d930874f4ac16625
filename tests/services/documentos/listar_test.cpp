// documentos.listar, documentos.creditavel and documentos.auxiliares.
#include <gtest/gtest.h>

#include "apoio/emissao_de_teste.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;
using L = LojaDeEmissao;

// Plain unsigned rows, `n` of them, dated one second apart from `inicio`.
void inserir_documentos_simples(LojaDeEmissao& loja, int n, int64_t armazem) {
  loja.pool().obter().executar(
      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ?1) "
      "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
      "entidade_nif, utilizador_id, armazem_id) SELECT 'PP', 'X' || ?2, i, 'PP X' || ?2 || '/' || i, '2024-03-01', "
      "datetime('2024-03-01 08:00:00', '+' || i || ' seconds'), 'Consumidor final', '999999999', 1, ?2 FROM s",
      {n, armazem});
}

std::vector<std::string> numeros(const Json& lista) {
  std::vector<std::string> r;
  for (const auto& d : lista) r.push_back(d["numero_doc"]);
  return r;
}

TEST(ListaDocumentos, LimitePorOmissaoOrdemEFiltros) {
  LojaDeEmissao loja;
  inserir_documentos_simples(loja, 1003, 1);
  Json todos = loja.chamar("documentos.listar", nullptr);
  ASSERT_EQ(todos.size(), 1000u);
  EXPECT_EQ(todos[0]["numero_doc"], "PP X1/1003");
  EXPECT_EQ(todos[999]["numero_doc"], "PP X1/4");
  EXPECT_EQ(todos[0]["utilizador"], "Administrador");
  EXPECT_EQ(todos[0]["tipo_desc"], *loja.pool().obter().texto("SELECT descricao FROM tipos_documento WHERE codigo = 'PP'"));
  EXPECT_EQ(todos[0].size(), 22u);
  EXPECT_EQ(loja.chamar("documentos.listar", {{"limite", 200}}).size(), 200u);
  EXPECT_EQ(loja.chamar("documentos.listar", {{"limite", -1}}).size(), 1003u);

  const int64_t ft = loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 1)}}})
                         ["documento"]["id"];
  loja.chamar("documentos.anular", {{"id", ft}, {"motivo", "Engano no cliente"}});
  struct Caso {
    Json filtro;
    std::vector<std::string> esperados;
  };
  const Caso casos[] = {
      {{{"estado", "A"}}, {"FT 2025/1"}},
      {{{"q", "  bom "}, {"limite", 5}}, {"FT 2025/1"}},
      {{{"q", "5000000001"}}, {"FT 2025/1"}},
      {{{"q", "x1/100"}, {"limite", 3}}, {"PP X1/1003", "PP X1/1002", "PP X1/1001"}},
      {{{"entidade_id", loja.cliente}, {"classe", "VENDA"}, {"grupo", "VENDAS"}}, {"FT 2025/1"}},
      {{{"tipo", "PP"}, {"de", "2024-03-01"}, {"ate", "2024-03-01"}, {"limite", 1}}, {"PP X1/1003"}},
      {{{"tipo", "FT"}, {"ate", "2024-12-31"}}, {}},
  };
  for (const auto& c : casos) EXPECT_EQ(numeros(loja.chamar("documentos.listar", c.filtro)), c.esperados) << c.filtro;
  // Blank text filters filter nothing.
  EXPECT_EQ(loja.chamar("documentos.listar", {{"q", "   "}, {"tipo", ""}, {"limite", -1}}).size(), 1004u);
}

TEST(ListaDocumentos, UtilizadorDeUmaLojaSoVeOsDessaLoja) {
  LojaDeEmissao loja;
  auto c = loja.pool().obter();
  c.executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2'), (3, 'Loja 3')");
  inserir_documentos_simples(loja, 2, 2);
  inserir_documentos_simples(loja, 3, 3);
  c.executar("UPDATE documentos SET armazem_id = NULL WHERE numero_doc = 'PP X3/1'");
  EXPECT_EQ(loja.chamar("documentos.listar", nullptr).size(), 5u);  // no shop: sees all

  Sessao s = loja.entrar_como_admin();
  s.armazem_id = 2;
  definir_sessao(loja.estado(), s);
  EXPECT_EQ(numeros(loja.chamar("documentos.listar", nullptr)), (std::vector<std::string>{"PP X2/2", "PP X2/1"}));
  EXPECT_EQ(loja.chamar("documentos.listar", {{"q", "X3"}}).size(), 0u);
}

TEST(ValorCreditavel, PorArtigoEmQuantidadeEValor) {
  LojaDeEmissao loja;
  Json ft = loja.emitir({{"tipo", "FT"},
                         {"entidade_id", loja.cliente},
                         {"linhas", {L::linha(loja.arroz, 2), L::linha(loja.arroz, 3), L::linha(loja.feijao, 1)}}});
  const int64_t id = ft["documento"]["id"];
  Json r = loja.chamar("documentos.creditavel", {{"id", id}});
  ASSERT_EQ(r["artigos"].size(), 2u);
  EXPECT_EQ(r["artigos"][0], Json::parse(R"({"artigo_id":)" + std::to_string(loja.arroz) + R"(,"descricao":"Arroz",
      "facturado":5.0,"creditado":0.0,"disponivel":5.0,"valor_facturado":5700,"valor_creditado":0,
      "valor_disponivel":5700})"));
  EXPECT_EQ(r["artigos"][1]["valor_facturado"], 2280);
  EXPECT_EQ(r["total"], 7980);
  EXPECT_EQ(r["disponivel"], 7980);

  const int64_t nc = loja.emitir({{"tipo", "NC"},
                                  {"doc_origem_id", id},
                                  {"entidade_id", loja.cliente},
                                  {"motivo", "Devolução"},
                                  {"linhas", {L::linha(loja.arroz, 1)}}})["documento"]["id"];
  r = loja.chamar("documentos.creditavel", {{"id", id}});
  EXPECT_EQ(r["artigos"][0]["creditado"], 1.0);
  EXPECT_EQ(r["artigos"][0]["disponivel"], 4.0);
  EXPECT_EQ(r["artigos"][0]["valor_disponivel"], 4560);
  EXPECT_EQ(r["creditado"], 1140);

  loja.chamar("documentos.anular", {{"id", nc}, {"motivo", "Nota errada"}});
  r = loja.chamar("documentos.creditavel", {{"id", id}});
  EXPECT_EQ(r["artigos"][0]["disponivel"], 5.0);
  EXPECT_EQ(r["creditado"], 0);
  EXPECT_NE(loja.erro("documentos.creditavel", {{"id", 999999}}), "");
}

TEST(AuxiliaresDoFormulario, ListasActivasComOKwanzaPrimeiro) {
  LojaDeEmissao loja;
  auto c = loja.pool().obter();
  c.executar("INSERT INTO moedas (codigo, descricao, simbolo, cambio, ativo) VALUES ('AAA', 'Teste', 'A', 1, 1)");
  c.executar("INSERT INTO moedas (codigo, descricao, simbolo, cambio, ativo) VALUES ('ABB', 'Inactiva', 'B', 1, 0)");
  Json r = loja.chamar("documentos.auxiliares", {{"ignorado", 1}});
  ASSERT_GE(r["moedas"].size(), 2u);
  EXPECT_EQ(r["moedas"][0]["codigo"], "AOA");
  EXPECT_EQ(r["moedas"][1]["codigo"], "AAA");
  for (const auto& m : r["moedas"]) EXPECT_NE(m["codigo"], "ABB");
  for (const auto& t : r["retencoes"]) EXPECT_EQ(t["ativo"], 1);
  EXPECT_EQ(r["prazos"].size(), size_t(*c.inteiro("SELECT COUNT(*) FROM prazos_pagamento")));
  EXPECT_EQ(r["tipos_custo"].size(), size_t(*c.inteiro("SELECT COUNT(*) FROM tipos_custo")));
}

}  // namespace
}  // namespace mercalo

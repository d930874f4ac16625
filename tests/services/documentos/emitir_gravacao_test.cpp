// What one issue stores: the answer is the document as a fresh read finds it,
// each row is written once, and the look-ups by columns most documents leave
// empty, or by the audit's action, still go through their indexes.
#include <gtest/gtest.h>

#include "apoio/emissao_de_teste.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;
using L = LojaDeEmissao;

class EmissaoGravacao : public ::testing::Test {
 protected:
  LojaDeEmissao loja;

  int64_t contar(const std::string& sql, const std::vector<db::Parametro>& ps) {
    return loja.pool().obter().inteiro(sql, ps).value_or(-1);
  }
};

TEST_F(EmissaoGravacao, RespostaEOQueFicouGuardadoComCadaLinhaUmaVez) {
  const Json fr = {{"tipo", "FR"},
                   {"linhas", {L::linha(loja.arroz, 3, 10), L::linha(loja.feijao, 1)}},
                   {"pagamentos", {L::pagamento("NU", 5358)}}};
  const int64_t fr_id = loja.emitir(fr)["documento"]["id"];
  struct {
    Json pedido;
    int64_t linhas, pagamentos;
  } casos[] = {
      {fr, 2, 1},
      {{{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.feijao, 2)}}}, 1, 0},
      {{{"tipo", "NC"}, {"doc_origem_id", fr_id}, {"motivo", "Devolução"}, {"linhas", {L::linha(loja.arroz, 1)}}},
       1, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.pedido.dump());
    const Json r = loja.emitir(c.pedido);
    const int64_t id = r["documento"]["id"];
    EXPECT_EQ(r, loja.chamar("documentos.obter", {{"id", id}}));
    EXPECT_EQ(contar("SELECT COUNT(*) FROM documento_linhas WHERE documento_id = ?", {id}), c.linhas);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM documento_pagamentos WHERE documento_id = ?", {id}), c.pagamentos);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM movimentos_stock WHERE documento_id = ?", {id}), c.linhas);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'EMITIR' AND detalhe = ?",
                     {r["documento"]["numero_doc"].get<std::string>()}),
              1);
  }
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE selo IS NULL", {}), 0);
}

// The answer skips the reads whose result the issue already knows: those it
// does make (settlements, withholdings, extra costs, points) must still match.
TEST_F(EmissaoGravacao, RespostaDeQuemLiquidaRetemOuTemCustosEOQueFicouGuardado) {
  const int64_t fornecedor =
      loja.pool().obter().inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('F', 'Grossista', '5000000009')");
  const int64_t ft_id =
      loja.emitir({{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 100)}}})
          ["documento"]["id"];
  const Json pedidos[] = {
      {{"tipo", "RC"},
       {"entidade_id", loja.cliente},
       {"liquidar", {{{"documento_id", ft_id}, {"valor", 114000}}}},
       {"retencoes", {{{"codigo", "II"}}}},
       {"pagamentos", {L::pagamento("NU", 107500)}}},
      {{"tipo", "FC"},
       {"entidade_id", fornecedor},
       {"doc_externo", "AB12"},
       {"linhas", {{{"artigo_id", loja.arroz}, {"quantidade", 10}, {"preco_unitario", 900}}}},
       {"custos", {{{"tipo", "FRETE"}, {"valor", 1000}}}}},
  };
  for (const auto& pedido : pedidos) {
    SCOPED_TRACE(pedido.dump());
    const Json r = loja.emitir(pedido);
    EXPECT_EQ(r, loja.chamar("documentos.obter", {{"id", r["documento"]["id"]}}));
    EXPECT_EQ(r["liquidacoes"].size() + r["retencoes"].size() + r["custos"].size(), pedido.contains("custos") ? 1u : 2u);
  }
}

TEST_F(EmissaoGravacao, ProcurasPorColunasPoucoPreenchidasUsamOIndice) {
  const Json fr =
      loja.emitir({{"tipo", "FR"}, {"linhas", {L::linha(loja.arroz, 1)}}, {"pagamentos", {L::pagamento("NU", 1140)}}})
          ["documento"];
  const int64_t fr_id = fr["id"];
  const int64_t nc_id = loja.emitir({{"tipo", "NC"},
                                     {"doc_origem_id", fr_id},
                                     {"motivo", "Devolução"},
                                     {"linhas", {L::linha(loja.arroz, 1)}}})["documento"]["id"];
  auto c = loja.pool().obter();
  c.executar("INSERT INTO auditoria (acao, entidade, registo_id) VALUES ('ALTERAR', 'artigos', '7')");
  struct {
    std::string sql;
    db::Parametro valor;
    const char* indice;
    int64_t achado;  // the first column of the first row, or -1 for none
  } casos[] = {
      {"SELECT id FROM documentos WHERE doc_origem_id = ?", fr_id, "idx_docs_origem", nc_id},
      {"SELECT id FROM documentos WHERE api_chave_id = ?", int64_t(1), "idx_docs_api_chave", -1},
      {"SELECT id FROM documentos WHERE vendedor_id = ?", int64_t(1), "idx_doc_vendedor", -1},
      {"SELECT COUNT(*) FROM auditoria WHERE entidade = ? AND registo_id = '7'", "artigos", "idx_auditoria_ficha", 1},
      // The signed documents' guards look their issue up by action and number.
      {"SELECT COUNT(*) FROM auditoria WHERE acao = 'EMITIR' AND detalhe = ?", fr["numero_doc"].get<std::string>(),
       "idx_auditoria_acao (acao=? AND detalhe=?)", 1},
      {"SELECT COUNT(*) FROM auditoria WHERE acao = ?", "ALTERAR", "idx_auditoria_acao (acao=?)", 1},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.sql);
    std::string plano;
    auto q = c.consultar("EXPLAIN QUERY PLAN " + k.sql, {k.valor});
    while (q.passo()) plano += q.texto(3) + "\n";
    EXPECT_NE(plano.find(k.indice), std::string::npos) << plano;
    EXPECT_EQ(c.inteiro(k.sql, {k.valor}).value_or(-1), k.achado);
  }
}

// Each line's article is read once, family included: a family's quantity
// promotion counts the lines of that family together and leaves the others.
TEST_F(EmissaoGravacao, PromocaoDaFamiliaContaAsLinhasDaFamilia) {
  auto c = loja.pool().obter();
  const int64_t familia = c.inserir("INSERT INTO familias (descricao) VALUES ('Mercearia')");
  c.executar("UPDATE artigos SET familia_id = ? WHERE id = ?", {familia, loja.feijao});
  loja.chamar("promocoes.regraGuardar", {{"descricao", "Família"},
                                         {"tipo", "QUANTIDADE"},
                                         {"familia_id", familia},
                                         {"quantidade_min", 3},
                                         {"desconto_pct", 10}});
  struct {
    double feijao;
    double desconto;
  } casos[] = {{3, 10}, {2, 0}};
  for (const auto& k : casos) {
    SCOPED_TRACE(k.feijao);
    const Json linhas = loja.emitir({{"tipo", "FR"},
                                     {"linhas", {L::linha(loja.feijao, k.feijao), L::linha(loja.arroz, 5)}},
                                     {"pagamentos", {L::pagamento("NU", 100000)}}})["linhas"];
    EXPECT_EQ(linhas[0]["desconto_pct"], k.desconto);
    EXPECT_EQ(linhas[1]["desconto_pct"], 0);
  }
}

}  // namespace
}  // namespace mercalo

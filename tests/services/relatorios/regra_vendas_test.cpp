// The shared sales rule: the channel check, the warehouse of the caller's
// session (window or call context) and the warehouse filter text, and the
// rule with its sign over a few documents.
#include <gtest/gtest.h>

#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "services/relatorios/regra_vendas.h"
#include "state/contexto.h"

namespace mercalo {
namespace {

using teste::erro_de;

// Matching is exact: capitals, the accented form, a leading space and even the empty text are
// refused, while an absent channel passes.
TEST(RegraVendas, CanalValidoSoAceitaApiEBalcao) {
  const std::string recusa = "Canal inválido: use «api» ou «balcao».";
  struct Caso {
    std::optional<std::string> canal;
    std::string esperado;
  } casos[] = {{std::nullopt, "(sem erro)"}, {"api", "(sem erro)"}, {"balcao", "(sem erro)"},
               {"API", recusa},           {"", recusa},          {"balcão", recusa}, {" api", recusa}};
  for (const auto& c : casos)
    EXPECT_EQ(erro_de([&] { servicos::canal_valido(c.canal); }), c.esperado) << c.canal.value_or("(nenhum)");
  // A NULL parameter keeps both channels. Otherwise the two comparisons must agree: 'api' gives 1
  // and matches rows with a key, 'balcao' gives 0 and matches rows without one.
  EXPECT_EQ(servicos::condicao_canal(6), "(?6 IS NULL OR (?6 = 'api') = (d.api_chave_id IS NOT NULL))");
}

TEST(RegraVendas, FiltroArmazemEscreveSoOInteiro) {
  EXPECT_EQ(servicos::filtro_armazem(std::nullopt), "");
  // The text starts with " AND", so it can only follow an existing condition; with no warehouse it
  // is empty and filters nothing.
  EXPECT_EQ(servicos::filtro_armazem(2), " AND d.armazem_id = 2");
  EXPECT_EQ(servicos::filtro_armazem(-7), " AND d.armazem_id = -7");
}

TEST(RegraVendas, ArmazemDaSessaoVemDoContextoDaChamada) {
  teste::LojaDeTeste loja;
  EXPECT_EQ(servicos::armazem_da_sessao(loja.estado()), std::nullopt);  // nobody signed in
  Sessao s = loja.entrar_como_admin();
  EXPECT_EQ(servicos::armazem_da_sessao(loja.estado()), std::nullopt);  // bound to no warehouse
  // s is a local copy, so the change counts only once definir_sessao hands it back.
  s.armazem_id = 2;
  definir_sessao(loja.estado(), s);
  EXPECT_EQ(servicos::armazem_da_sessao(loja.estado()), 2);

  // A remote call (or the integration API) answers with its own session.
  ContextoChamada ctx;
  ctx.tipo = ContextoChamada::Tipo::Api;
  Sessao remota = s;
  remota.armazem_id = 3;
  ctx.sessao->substituir(remota);
  {
    ComContexto com(ctx);
    EXPECT_EQ(servicos::armazem_da_sessao(loja.estado()), 3);
    // A call context without a session does not fall back on the window's session: the answer is
    // no warehouse, not 2. The 2 returns once the scope of com ends.
    ctx.sessao->substituir(std::nullopt);
    EXPECT_EQ(servicos::armazem_da_sessao(loja.estado()), std::nullopt);
  }
  EXPECT_EQ(servicos::armazem_da_sessao(loja.estado()), 2);
}

TEST(RegraVendas, ContaFacturasENotasComSinalEDeixaAnuladas) {
  teste::LojaDeTeste loja;
  auto c = loja.pool().obter();
  // A TEMP table belongs to its connection, so the query below has to run on this same c.
  c.executar_script(
      "CREATE TEMP TABLE docs_regra (id INTEGER PRIMARY KEY, tipo_codigo TEXT, estado TEXT, total INTEGER);"
      "INSERT INTO docs_regra (tipo_codigo, estado, total) VALUES"
      " ('FT','N',1000), ('FR','N',200), ('ND','N',30), ('NC','N',400), ('FT','A',5000),"
      " ('PP','N',7000), ('RC','N',9000), ('NC','F',1);");
  const std::string sql = "SELECT COUNT(*), SUM(" + std::string(servicos::SINAL_VENDA) +
                          " * d.total) FROM docs_regra d WHERE " + std::string(servicos::REGRA_VENDAS);
  auto q = c.consultar(sql);
  ASSERT_TRUE(q.passo());
  // FT, FR, ND and both NC count, the one in state F included. The cancelled FT, the PP and the RC
  // stay out, so the sum is 829.
  EXPECT_EQ(q.inteiro(0), 5);
  EXPECT_EQ(q.inteiro(1), 1000 + 200 + 30 - 400 - 1);
}

}  // namespace
}  // namespace mercalo

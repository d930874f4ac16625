// inteligencia.painel through the method table.
#include <gtest/gtest.h>

#include "apoio/vendas_de_teste.h"

namespace mercalo {
namespace {

// The clock stands on the first day of a month, so yesterday, the day the summary reports, is 28
// February and lies in the month before.
struct PainelDeAnalise : teste::LojaDeRelatorios {
  PainelDeAnalise() : LojaDeRelatorios("2026-03-01T09:00:00") {}
};

TEST_F(PainelDeAnalise, BaseVaziaDaResumoAZeroESemPrevisoes) {
  // The extra parameter has to be ignored, not refused.
  const Json r = loja.chamar("inteligencia.painel", {{"ignorado", 1}});
  EXPECT_EQ(r["hoje"], "2026-03-01");
  // Sums and counts are 0 on an empty base, while values that need data to exist are null. The
  // whole object is compared, so an added or renamed key fails here.
  EXPECT_EQ(r["resumo"], (Json{{"dia", "2026-02-28"},
                               {"dia_semana", "sábado"},
                               {"vendas", 0},
                               {"docs", 0},
                               {"ticket", 0},
                               {"habitual", nullptr},
                               {"variacao", nullptr},
                               {"margem", nullptr},
                               {"lucro", nullptr},
                               {"top_artigo", nullptr},
                               {"melhor_cliente", nullptr}}));
  EXPECT_EQ(r["previsoes"]["fecho_mes"], nullptr);
  EXPECT_EQ(r["previsoes"]["ruptura"], (Json{{"artigos", Json::array()}, {"n", 0}}));
  EXPECT_EQ(r["previsoes"]["tesouraria"],
            (Json{{"entra", 0}, {"entra_atraso", 0}, {"sai", 0}, {"sai_atraso", 0}, {"saldo", 0}}));
  EXPECT_EQ(r["alertas"], Json::array());
  // The four keys are hoje, resumo, previsoes and alertas.
  EXPECT_EQ(r.size(), 4u);
}

TEST_F(PainelDeAnalise, ResumoDeOntemNoArmazemDaSessao) {
  exec("INSERT INTO armazens (id, nome) VALUES (2, 'Norte');");
  doc({.data = "2026-02-28", .total = 700, .armazem = 2});
  doc({.data = "2026-02-28", .total = 50, .armazem = 1});
  doc({.data = "2026-03-01", .total = 9});
  doc({.data = "2025-12-01", .total = 5, .armazem = 2, .pendente = 5});  // an old debt in warehouse 2
  doc({.data = "2025-12-01", .total = 3, .armazem = 1, .pendente = 3});

  // The session is not yet tied to a warehouse, so both count: 700 + 50 = 750 in sales and 5 + 3 =
  // 8 in overdue debt. The sale of 9 is from today and stays out of the summary.
  Json r = loja.chamar("inteligencia.painel");
  EXPECT_EQ((Json{r["resumo"]["dia"], r["resumo"]["vendas"], r["resumo"]["docs"]}), (Json{"2026-02-28", 750, 2}));
  EXPECT_EQ(r["previsoes"]["tesouraria"]["entra_atraso"], 8);
  ASSERT_EQ(r["alertas"].size(), 1u);
  EXPECT_EQ(r["alertas"][0]["valor"], 8);

  // The same data is read again, now limited to warehouse 2: the 50 and the debt of 3 have to
  // disappear from summary, forecast and alert alike.
  prender_ao_armazem(2);
  r = loja.chamar("inteligencia.painel");
  EXPECT_EQ((Json{r["resumo"]["vendas"], r["resumo"]["docs"]}), (Json{700, 1}));
  EXPECT_EQ(r["previsoes"]["tesouraria"]["entra_atraso"], 5);
  ASSERT_EQ(r["alertas"].size(), 1u);
  EXPECT_EQ((Json{r["alertas"][0]["tipo"], r["alertas"][0]["valor"]}), (Json{"devedores", 5}));
  EXPECT_NE(r["previsoes"]["fecho_mes"], nullptr);  // first sale in warehouse 2 is 90 days old
}

TEST_F(PainelDeAnalise, SemPermissaoNaoLe) {
  loja.entrar_com({"documentos.ver"});
  EXPECT_EQ(loja.erro("inteligencia.painel"), "Sem permissão para esta operação.");
  // Without a session the message changes, which shows that the session is checked before the
  // permission.
  loja.sair();
  EXPECT_EQ(loja.erro("inteligencia.painel"), "Sessão inválida. Inicie sessão novamente.");
}

}  // namespace
}  // namespace mercalo

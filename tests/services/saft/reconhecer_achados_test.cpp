// An administrator acknowledges the findings the program recorded: one sealed
// audit row says who, when and up to which finding; the dashboard's danger row
// then counts only the findings recorded after it, while the check still
// lists them all.
#include <gtest/gtest.h>

#include <string>

#include "apoio/loja_de_teste.h"
#include "apoio/registos_de_teste.h"
#include "apoio/sqlite_de_teste.h"
#include "core/json.h"
#include "db/pool.h"
#include "rpc/records/empresa.h"
#include "state/permissoes.h"

namespace mercalo {
namespace {

using teste::LojaDeTeste;

class ReconhecerAchados : public ::testing::Test {
 protected:
  LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }

  // A trigger put in beside the program; the check's seal (a write) has the
  // program take it out and record it.
  Json plantar_e_verificar(const std::string& nome) {
    teste::executar_sql_em(loja.pool().caminho(),
                           "CREATE TRIGGER " + nome + " AFTER UPDATE ON utilizadores BEGIN SELECT 1; END;");
    return loja.chamar("agt.verificarIntegridade");
  }
  int64_t no_painel() { return loja.chamar("dashboard")["alertas"]["alteracoes_fora"].get<int64_t>(); }
  int64_t linhas(const std::string& acao) {
    return loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = ?", {acao}).value_or(0);
  }
};

TEST_F(ReconhecerAchados, OPainelSoVoltaComUmAchadoNovo) {
  const Json r = plantar_e_verificar("zz_um");
  EXPECT_EQ(no_painel(), 1);
  const int64_t ultimo = r["registados"]["ultimo"];
  EXPECT_EQ(r["registados"], (Json{{"total", 1}, {"ultimo", ultimo}, {"por_reconhecer", 1}, {"reconhecimento", nullptr}}));

  const Json g = loja.chamar("agt.reconhecerAchados", {{"ate", ultimo}});
  EXPECT_EQ(g["por_reconhecer"], 0);
  EXPECT_EQ(g["reconhecimento"]["ate"], ultimo);
  EXPECT_EQ(g["reconhecimento"]["achados"], 1);
  EXPECT_EQ(no_painel(), 0);
  // Who, when and up to which finding, in one sealed row.
  const auto linha = loja.pool().obter().linha(
      "SELECT utilizador_id, registo_id, detalhe, selo IS NOT NULL AS selada, data_hora FROM auditoria "
      "WHERE acao = 'ACHADOS_RECONHECIDOS'");
  ASSERT_TRUE(linha);
  EXPECT_EQ((*linha)["utilizador_id"], 1);
  EXPECT_EQ((*linha)["registo_id"], std::to_string(ultimo));
  EXPECT_EQ((*linha)["selada"], 1);
  EXPECT_EQ((*linha)["detalhe"], "Tomou conhecimento de 1 achado da verificação da integridade, até à linha n.º " +
                                     std::to_string(ultimo) + " do registo de auditoria.");
  EXPECT_EQ(g["reconhecimento"]["em"], (*linha)["data_hora"]);

  // The check still lists it, as acknowledged.
  const Json depois = loja.chamar("agt.verificarIntegridade");
  EXPECT_FALSE(depois["ok"]);
  EXPECT_EQ(depois["achados"][0]["tipo"], "OBJETO_ALHEIO");
  EXPECT_EQ(depois["registados"]["por_reconhecer"], 0);
  EXPECT_EQ(no_painel(), 0);

  // A new finding brings the row back, counting it alone.
  plantar_e_verificar("zz_dois");
  EXPECT_EQ(no_painel(), 1);
}

TEST_F(ReconhecerAchados, RecusasNaoEscrevemNada) {
  const int64_t ultimo = plantar_e_verificar("zz_um")["registados"]["ultimo"];
  const int64_t verificacao =
      loja.pool().obter().inteiro("SELECT MAX(id) FROM auditoria WHERE acao = 'VERIFICAR_INTEGRIDADE'").value_or(0);
  struct Caso {
    const char* nome;
    std::vector<std::string> permissoes;
    int64_t ate;
    std::string erro;
  } casos[] = {
      {"sem a permissão da certificação", {"sistema.auditoria", "relatorios.ver"}, ultimo,
       "Sem permissão para esta operação."},
      {"uma linha que não é achado", todas_permissoes(), verificacao,
       "A linha n.º " + std::to_string(verificacao) + " do registo de auditoria não é um achado da verificação."},
      {"uma linha que não existe", todas_permissoes(), 999999,
       "A linha n.º 999999 do registo de auditoria não é um achado da verificação."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    loja.entrar_com(c.permissoes);
    EXPECT_EQ(loja.erro("agt.reconhecerAchados", {{"ate", c.ate}}), c.erro);
    EXPECT_EQ(linhas("ACHADOS_RECONHECIDOS"), 0);
  }
  loja.entrar_como_admin();
  EXPECT_EQ(no_painel(), 1);
  loja.chamar("agt.reconhecerAchados", {{"ate", ultimo}});
  EXPECT_EQ(loja.erro("agt.reconhecerAchados", {{"ate", ultimo}}),
            "Já foi tomado conhecimento dos achados até à linha n.º " + std::to_string(ultimo) +
                " do registo de auditoria.");
  EXPECT_EQ(linhas("ACHADOS_RECONHECIDOS"), 1);
}

// An acknowledgement written beside the program, with a seal of its own
// making, acknowledges nothing: the row stays on the dashboard.
TEST_F(ReconhecerAchados, ReconhecimentoForjadoNaoApagaOAlarme) {
  plantar_e_verificar("zz_um");
  teste::executar_sql_em(loja.pool().caminho(),
                         "INSERT INTO auditoria (acao, detalhe, registo_id, selo) VALUES ('ACHADOS_RECONHECIDOS', "
                         "'Tomou conhecimento.', '999999', 'ab12');");
  EXPECT_EQ(no_painel(), 1);
}

// An acknowledgement whose boundary lies past its own row, sealed as the
// program seals (a client that recomputes the chain): it covers what was
// recorded before it, and a later finding brings the row back.
TEST_F(ReconhecerAchados, FronteiraAlemDaPropriaLinhaNaoCobreOsSeguintes) {
  plantar_e_verificar("zz_um");
  {
    auto tx = db::iniciar_transacao(loja.pool());
    tx.executar(
        "INSERT INTO auditoria (utilizador_id, acao, detalhe, registo_id, depois) VALUES (1, 'ACHADOS_RECONHECIDOS', "
        "'Tomou conhecimento.', '999999', '{\"achados\":1,\"ate\":999999}')");
    tx.commit();
  }
  EXPECT_EQ(no_painel(), 0);
  const Json r = plantar_e_verificar("zz_dois");
  EXPECT_EQ(no_painel(), 1);
  EXPECT_EQ(r["registados"]["por_reconhecer"], 1);
  EXPECT_LT(r["registados"]["reconhecimento"]["ate"].get<int64_t>(), r["registados"]["ultimo"].get<int64_t>());
}

TEST(RegistoReconhecerAchados, Forma) {
  teste::verificar({teste::ficha<rpc::agt::ReconhecerIn>("ate", 1, "struct ReconhecerIn with 1 element", "ate")});
}

}  // namespace
}  // namespace mercalo

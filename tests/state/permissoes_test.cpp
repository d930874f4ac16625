/*
 * Checks how permission lists are chosen and enforced. Built-in lists per profile are tested
 * first, then exigir_permissao against the session held in the state, and last
 * permissoes_do_perfil, which combines a user's own list, the profile's row and the built-in
 * defaults.
 */
#include <gtest/gtest.h>

#include "apoio/base_de_teste.h"
#include "core/erro.h"
#include "state/permissoes.h"

namespace mercalo {
namespace {

TEST(Permissoes, ListasPadrao) {
  EXPECT_EQ(todas_permissoes().size(), 50u);
  EXPECT_EQ(permissoes_padrao("ADMIN").size(), 50u);
  auto gestor = permissoes_padrao("GESTOR");
  EXPECT_EQ(gestor.size(), 40u);
  EXPECT_FALSE(tem_permissao(gestor, "sistema.api"));
  EXPECT_TRUE(tem_permissao(gestor, "sistema.tabelas"));
  EXPECT_EQ(permissoes_padrao("CAIXA"), permissoes_base());
  // Profile codes are case-sensitive: "admin" is an unknown profile and gets the base list.
  EXPECT_EQ(permissoes_padrao("admin"), permissoes_base());
  EXPECT_EQ(permissoes_base().size(), 11u);
}

TEST(Permissoes, ExigirCorrespondenciaExacta) {
  teste::BaseDeTeste base;
  EstadoApp estado(base.pool());
  // With nobody signed in the call throws before any permission can match.
  EXPECT_THROW(exigir_permissao(estado, "clientes"), Erro);
  Sessao s;
  s.id = 1;
  s.permissoes = {"sistema.configuracoes"};
  definir_sessao(estado, s);
  EXPECT_EQ(exigir_permissao(estado, "sistema.configuracoes")->id, 1);
  // Near misses in case, prefix, trailing space and wildcard; a match has to be exact.
  for (const char* nome : {"Sistema.configuracoes", "sistema", "sistema.configuracoes ", "sistema.*"}) {
    try {
      exigir_permissao(estado, nome);
      // Reached only when the call did not throw.
      ADD_FAILURE() << nome;
    } catch (const Erro& e) {
      EXPECT_EQ(e.tipo(), Erro::Tipo::SemPermissao);
      EXPECT_EQ(e.mensagem(), "Sem permissão para esta operação.");
    }
  }
}

TEST(Permissoes, DoPerfil) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  c.executar_script(R"(
    UPDATE perfis SET permissoes = '["clientes"]' WHERE codigo = 'ADMIN';
    INSERT INTO perfis (codigo, descricao, nivel, permissoes) VALUES ('ZERO', 'z', 0, NULL);
    INSERT INTO perfis (codigo, descricao, nivel, permissoes) VALUES ('SETE', 's', 7, '["clientes","nao.existe","clientes"]');
    INSERT INTO perfis (codigo, descricao, nivel, permissoes) VALUES ('TEXTO', 't', 2, 'clientes');
  )");
  // A user's own list wins over the profile's, and "[]" is a valid list that grants nothing, while
  // unreadable JSON or NULL falls back. ADMIN keeps the full list whatever is stored. Levels are
  // held between 1 and 3 (0 gives 1, 7 gives 3). Unknown names are dropped but duplicates stay, so
  // SETE yields "clientes" twice.
  struct Caso {
    std::string perfil;
    std::optional<std::string> proprias;
    int nivel;
    std::vector<std::string> esperado;
  } casos[] = {
      {"ADMIN", std::string(R"(["clientes"])"), 3, permissoes_padrao("ADMIN")},
      {"GESTOR", std::nullopt, 2, permissoes_padrao("GESTOR")},
      {"CAIXA", std::nullopt, 1, permissoes_base()},
      {"CAIXA", std::string("[]"), 1, {}},
      {"SETE", std::nullopt, 3, {"clientes", "clientes"}},
      {"ZERO", std::nullopt, 1, permissoes_base()},
      {"TEXTO", std::nullopt, 2, permissoes_base()},
      {"APAGADO", std::nullopt, 1, permissoes_base()},
      {"APAGADO", std::string(R"(["escola"])"), 1, {"escola"}},
      {"CAIXA", std::string("nao json"), 1, permissoes_base()},
  };
  for (const auto& caso : casos) {
    auto r = permissoes_do_perfil(base.pool(), caso.perfil, caso.proprias);
    EXPECT_EQ(r.nivel, caso.nivel) << caso.perfil;
    EXPECT_EQ(r.permissoes, caso.esperado) << caso.perfil;
  }
}

}  // namespace
}  // namespace mercalo

/*
 * Exercises the signed-in session and the current workstation as read through free functions that
 * take an EstadoApp. While a ComContexto is in scope, those functions use its ContextoChamada
 * instead of the window's own state, so the tests compare answers inside and outside such scopes.
 * The fixture gives each test a new database and state. One test runs reader threads against a
 * writer, and the last takes a session to JSON and back without the fixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "apoio/base_de_teste.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "state/estado.h"

namespace mercalo {
namespace {

// The name and login derive from the id (5 gives "U5" and "u5"), so a single record shows whether
// its fields belong together. The thread test depends on this.
Sessao sessao_de(int64_t id) {
  Sessao s;
  s.id = id;
  s.nome = "U" + std::to_string(id);
  s.login = "u" + std::to_string(id);
  s.perfil = "CAIXA";
  return s;
}

class EstadoDaApp : public ::testing::Test {
 protected:
  teste::BaseDeTeste base;
  // Must stay below base: members are built in declaration order and destroyed in reverse, so the
  // pool exists before the state and outlives it.
  EstadoApp estado{base.pool()};
};

TEST_F(EstadoDaApp, JanelaSemNinguem) {
  EXPECT_FALSE(sessao_atual(estado));
  EXPECT_THROW(sessao_obrigatoria(estado), Erro);
  EXPECT_EQ(origem_atual(), "local");
  EXPECT_EQ(token_sessao_atual(), "local");
  Posto p = posto_atual(estado);
  EXPECT_EQ(p.id, 1);
  EXPECT_EQ(p.descricao, "Posto#1");
  EXPECT_EQ(p.armazem_id, 1);
  EXPECT_EQ(p.serie_prefixo, "");
  // Null options mark this as a default not read from the table: the row for id 1 in the test
  // database does have options.
  EXPECT_TRUE(p.opcoes.is_null());
}

TEST_F(EstadoDaApp, SessaoDesdeSoMudaComOUtilizador) {
  relogio::fixar_local("2025-03-07T09:00:00");
  definir_sessao(estado, sessao_de(5));
  EXPECT_EQ(estado.sessao_desde(), "2025-03-07T09:00:00");
  relogio::fixar_local("2025-03-07T09:30:00");
  // Same id as before, so this replaces the record but keeps the 09:00 start. Only the change to
  // id 9 below takes the new time, 09:30.
  Sessao bloqueada = sessao_de(5);
  bloqueada.bloqueada = true;
  definir_sessao(estado, bloqueada);
  EXPECT_EQ(estado.sessao_desde(), "2025-03-07T09:00:00");
  EXPECT_TRUE(sessao_obrigatoria(estado)->bloqueada);
  definir_sessao(estado, sessao_de(9));
  EXPECT_EQ(estado.sessao_desde(), "2025-03-07T09:30:00");
  definir_sessao(estado, std::nullopt);
  EXPECT_FALSE(estado.sessao());
  EXPECT_FALSE(estado.sessao_desde());
}

TEST_F(EstadoDaApp, ContextoRemotoMudaSoOSeuLugar) {
  definir_sessao(estado, sessao_de(5));
  auto desde = estado.sessao_desde();
  ContextoChamada ctx;
  ctx.tipo = ContextoChamada::Tipo::Rede;
  ctx.internet = true;
  ctx.token = "tok";
  ctx.posto.id = 3;
  Posto novo;
  novo.id = 7;
  {
    ComContexto com(ctx);
    EXPECT_EQ(origem_atual(), "internet");
    EXPECT_EQ(token_sessao_atual(), "tok");
    // A context without a session does not fall back to the window's user 5.
    EXPECT_FALSE(sessao_atual(estado));
    definir_sessao(estado, sessao_de(9));
    EXPECT_EQ(sessao_obrigatoria(estado)->id, 9);
    definir_posto(estado, novo);
    // definir_posto writes to the window's state even here, while posto_atual keeps answering from
    // the context. The 7 shows once the scope has closed.
    EXPECT_EQ(posto_atual(estado).id, 3);
  }
  // The session set inside the scope was written to the holder that ctx keeps, so it is still
  // there after ComContexto has ended.
  EXPECT_EQ(ctx.sessao->copiar()->id, 9);
  EXPECT_EQ(estado.sessao()->id, 5);
  EXPECT_EQ(estado.sessao_desde(), desde);
  EXPECT_EQ(posto_atual(estado).id, 7);

  ContextoChamada api;
  api.tipo = ContextoChamada::Tipo::Api;
  api.posto.id = 4;
  ComContexto com(api);
  EXPECT_EQ(origem_atual(), "api");
  EXPECT_EQ(token_sessao_atual(), "local");
  EXPECT_EQ(posto_atual(estado).id, 4);
  ctx.internet = false;
  // Opened while the api context is still in scope: the innermost one answers.
  ComContexto rede(ctx);
  EXPECT_EQ(origem_atual(), "rede");
}

// A caller that took the shared record keeps reading the one it took, whole;
// the next caller sees the change (a lock, a sign-out).
TEST_F(EstadoDaApp, SessaoPartilhadaGuardaORegistoQueTomou) {
  definir_sessao(estado, sessao_de(5));
  auto antes = sessao_partilhada(estado);
  Sessao bloqueada = sessao_de(5);
  bloqueada.bloqueada = true;
  definir_sessao(estado, bloqueada);
  EXPECT_TRUE(sessao_partilhada(estado)->bloqueada);
  definir_sessao(estado, std::nullopt);
  EXPECT_FALSE(sessao_partilhada(estado));
  EXPECT_FALSE(antes->bloqueada);
  EXPECT_EQ(antes->nome, "U5");

  ContextoChamada ctx;
  // A default-built context already has a session holder, so it can be filled before the context
  // enters scope.
  ctx.sessao->substituir(sessao_de(9));
  ComContexto com(ctx);
  EXPECT_EQ(sessao_partilhada(estado)->id, 9);
}

// Readers on other threads never see a record half replaced.
TEST_F(EstadoDaApp, SessaoPartilhadaInteiraEntreThreads) {
  definir_sessao(estado, sessao_de(1));
  std::atomic<bool> parar = false;
  std::atomic<int> partidas = 0;
  std::vector<std::thread> leitores;
  for (int i = 0; i < 3; ++i)
    leitores.emplace_back([&] {
      while (!parar) {
        auto s = sessao_partilhada(estado);
        // A mix of two records would break the match between name and id. A missing session counts
        // too, since the writer replaces records and never clears them.
        if (!s || s->nome != "U" + std::to_string(s->id)) ++partidas;
      }
    });
  for (int i = 0; i < 2000; ++i) definir_sessao(estado, sessao_de(i % 7 + 1));
  // Must come before the joins, as the readers loop until they see it.
  parar = true;
  for (auto& t : leitores) t.join();
  EXPECT_EQ(partidas, 0);
}

TEST(SessaoJson, ChavesNulasEIdaEVolta) {
  Sessao s = sessao_de(3);
  s.permissoes = {"clientes"};
  s.limite_desconto = 10;
  Json j = sessao_para_json(s);
  // Unset optionals are written as null rather than left out, keys come in alphabetical order, and
  // the discount limit of 10 is written as 10.0.
  EXPECT_EQ(json_compacto(j),
            R"({"armazem_id":null,"bloqueada":false,"id":3,"limite_desconto":10.0,"login":"u3","mudar_senha":false,)"
            R"("nivel":1,"nome":"U3","perfil":"CAIXA","perfil_descricao":null,"permissoes":["clientes"]})");
  // An unknown key is ignored when reading.
  j["extra"] = 1;
  Sessao lida = sessao_de_json(j);
  EXPECT_EQ(lida.id, 3);
  EXPECT_EQ(lida.permissoes, s.permissoes);
  EXPECT_FALSE(lida.armazem_id);
}

}  // namespace
}  // namespace mercalo

/*
 * Drives the table of remote sessions the way a request does: a token is registered, its slot may
 * be given another session, and the request is concluded. The results are then read through two
 * views, sessoes_remotas() for tokens with a user and entradas_sessoes_remotas() for the unexpired
 * entries, signed in or not. The table is reached through free functions and outlives a fixture,
 * so it is emptied around each test. Time moves only when a test advances the clock, which makes
 * the expected times exact.
 */
#include "rede/sessoes_remotas.h"

#include <gtest/gtest.h>

#include "apoio/base_de_teste.h"
#include "core/relogio.h"

namespace mercalo {
namespace {

class SessoesRemotas : public ::testing::Test {
 protected:
  // The clock starts at 10:15:00, so after avancar_ms(5000) a sign-in reads 10:15:05.
  teste::BaseDeTeste base;  // fixes the clock
  void SetUp() override { rede::esvaziar_sessoes_remotas(); }
  void TearDown() override { rede::esvaziar_sessoes_remotas(); }

  Sessao sessao(int64_t id, const std::string& nome) {
    Sessao s;
    s.id = id;
    s.nome = nome;
    return s;
  }
  // A request of the token that signs in (or out) during its call.
  void pedido(const std::string& token, std::optional<Sessao> passa_a = std::nullopt, bool mexe = false) {
    auto slot = rede::registar_pedido(token, {.posto = 3, .descricao_posto = "Caixa 3", .endereco = "10.0.0.9",
                                              .aparelho = "Programa Mercalo (Caixa 3)", .local = "Rede da loja"});
    // mexe tells a request that leaves the slot alone from one that replaces its session with
    // nothing, which is a sign-out; passa_a is empty in both.
    if (mexe) slot->substituir(passa_a);
    rede::concluir_pedido(token);
  }
};

TEST_F(SessoesRemotas, IdCurto) {
  // The first 6 bytes of SHA-256("abc").
  EXPECT_EQ(rede::id_curto_sessao("abc"), "ba7816bf8f01");
  // Six bytes in hex make 12 characters, for an empty token too.
  EXPECT_EQ(rede::id_curto_sessao("").size(), 12u);
}

TEST_F(SessoesRemotas, EntradaDoUtilizadorNoAparelho) {
  pedido("t1");
  EXPECT_TRUE(rede::sessoes_remotas().empty());  // entries without a user are not listed
  relogio::avancar_ms(5000);
  pedido("t1", sessao(7, "Ana"), true);
  auto lista = rede::sessoes_remotas();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].id, rede::id_curto_sessao("t1"));
  EXPECT_EQ(lista[0].utilizador, "Ana");
  EXPECT_EQ(lista[0].utilizador_id, 7);
  EXPECT_EQ(lista[0].posto, "Caixa 3");
  EXPECT_EQ(lista[0].entrada, "2025-03-07T10:15:05");
  relogio::avancar_ms(5000);
  pedido("t1");  // the same user: the sign-in time stays
  EXPECT_EQ(rede::sessoes_remotas()[0].entrada, "2025-03-07T10:15:05");
  EXPECT_EQ(rede::sessoes_remotas()[0].ultimo, "2025-03-07T10:15:10");
  relogio::avancar_ms(5000);
  pedido("t1", sessao(8, "Rui"), true);  // another user: a new sign-in time
  EXPECT_EQ(rede::sessoes_remotas()[0].entrada, "2025-03-07T10:15:15");
  pedido("t1", std::nullopt, true);  // signed out
  EXPECT_TRUE(rede::sessoes_remotas().empty());
  auto entradas = rede::entradas_sessoes_remotas();
  ASSERT_EQ(entradas.size(), 1u);
  // The five calls of pedido("t1") above are counted, from the one before the sign-in to the one
  // that signed out.
  EXPECT_EQ(entradas[0].second.pedidos, 5);
  EXPECT_EQ(entradas[0].second.entrada, std::nullopt);
  EXPECT_EQ(entradas[0].second.utilizador, std::nullopt);
}

TEST_F(SessoesRemotas, ExpiraAsDozeHoras) {
  pedido("velho", sessao(1, "A"), true);
  relogio::avancar_ms(1000);
  pedido("novo", sessao(2, "B"), true);
  // The age of "velho" becomes 1000 + 43,199,000 = 43,200,000 ms. An entry that reaches the limit
  // exactly is already expired.
  relogio::avancar_ms(43'200'000 - 1000);  // "velho" is exactly 12 hours old, "novo" a second younger
  auto lista = rede::sessoes_remotas();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].utilizador, "B");
  EXPECT_EQ(rede::entradas_sessoes_remotas().size(), 1u);
  relogio::avancar_ms(1000);
  EXPECT_TRUE(rede::sessoes_remotas().empty());
}

TEST_F(SessoesRemotas, Terminar) {
  pedido("t1", sessao(1, "A"), true);
  pedido("t2", sessao(1, "A"), true);
  pedido("t3", sessao(2, "B"), true);
  pedido("t4");
  EXPECT_FALSE(rede::terminar_sessao_remota("000000000000"));
  EXPECT_FALSE(rede::terminar_sessao_remota(rede::id_curto_sessao("t4")));  // its slot was already empty
  EXPECT_TRUE(rede::terminar_sessao_remota(rede::id_curto_sessao("t3")));
  EXPECT_FALSE(rede::terminar_sessao_remota(rede::id_curto_sessao("t3")));
  EXPECT_EQ(rede::entradas_sessoes_remotas().size(), 4u);  // the entries stay until they expire
  // User 2 signs in again so that the calls below, which end user 1's sessions, have another
  // user's session to leave alone.
  pedido("t3", sessao(2, "B"), true);
  // User 1 holds t1 and t2. The second argument spares t2, so only t1 ends and the count is 1.
  EXPECT_EQ(rede::terminar_sessoes_remotas_de(1, rede::id_curto_sessao("t2")), 1);
  auto lista = rede::sessoes_remotas();
  ASSERT_EQ(lista.size(), 2u);
  // With no session to spare, t2 ends as well.
  EXPECT_EQ(rede::terminar_sessoes_remotas_de(1, std::nullopt), 1);
  EXPECT_EQ(rede::sessoes_remotas().size(), 1u);
  EXPECT_EQ(rede::sessoes_remotas()[0].utilizador_id, 2);
}

}  // namespace
}  // namespace mercalo

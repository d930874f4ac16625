#include "janela/pecas_guardadas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/erro_de_teste.h"

namespace mercalo::janela {
namespace {

using std::chrono::seconds;
using teste::erro_de;

const std::string kRespostaFora = "A resposta já não está na janela.";
const std::string kEnvioFora = "O envio já não está na janela.";

// A store with small bounds, its own clock and a count of the bytes it let go.
struct Guardadas {
  PecasGuardadas::Instante relogio{};
  std::vector<size_t> largados;
  PecasGuardadas pecas;

  explicit Guardadas(LimitesPecas limites)
      : pecas(limites, [this] { return relogio; }, [this](size_t n) { largados.push_back(n); }) {}

  void passar(seconds s) { relogio += s; }
  bool tem_resposta(int64_t n) { return erro_de([&] { pecas.tirar_peca(n); }) != kRespostaFora; }
};

TEST(PecasGuardadas, RespostaDadaPecaAPecaEDepoisLargada) {
  Guardadas g({});
  const int64_t n = g.pecas.guardar_resposta({"um", "dois"});
  EXPECT_EQ(g.pecas.tirar_peca(n), "um");
  EXPECT_EQ(g.pecas.bytes(), 4u);
  EXPECT_EQ(g.pecas.tirar_peca(n), "dois");
  EXPECT_EQ(g.pecas.entradas(), 0u);
  EXPECT_EQ(erro_de([&] { g.pecas.tirar_peca(n); }), kRespostaFora);
  EXPECT_TRUE(g.largados.empty());  // taken whole, not abandoned
}

TEST(PecasGuardadas, EnvioJuntadoETomadoUmaVez) {
  Guardadas g({});
  const int64_t n = g.pecas.juntar_envio(0, "QUJD");
  EXPECT_EQ(g.pecas.juntar_envio(n, "REVG"), n);
  EXPECT_EQ(g.pecas.tirar_envio(n), (std::vector<std::string>{"QUJD", "REVG"}));
  EXPECT_EQ(g.pecas.bytes(), 0u);
  // Taken, unknown, or a number of the other kind: the page is told.
  EXPECT_EQ(erro_de([&] { g.pecas.tirar_envio(n); }), kEnvioFora);
  EXPECT_EQ(erro_de([&] { g.pecas.juntar_envio(n, "x"); }), kEnvioFora);
  EXPECT_EQ(erro_de([&] { g.pecas.juntar_envio(-3, "x"); }), kEnvioFora);
  const int64_t r = g.pecas.guardar_resposta({"a"});
  EXPECT_EQ(erro_de([&] { g.pecas.tirar_envio(r); }), kEnvioFora);
  const int64_t e = g.pecas.juntar_envio(0, "a");
  EXPECT_EQ(erro_de([&] { g.pecas.tirar_peca(e); }), kRespostaFora);
}

// Past the count, the least recently used entry goes first, never the one in use.
TEST(PecasGuardadas, ContagemLargaAMenosUsadaHaMaisTempo) {
  Guardadas g({.entradas = 3});
  const int64_t a = g.pecas.guardar_resposta({"a1", "a2"});
  g.passar(seconds(1));
  const int64_t b = g.pecas.guardar_resposta({"b1", "b2"});
  g.passar(seconds(1));
  const int64_t c = g.pecas.juntar_envio(0, "c");
  g.passar(seconds(1));
  EXPECT_EQ(g.pecas.tirar_peca(a), "a1");  // a is used again: b is now the oldest
  g.passar(seconds(1));
  const int64_t d = g.pecas.guardar_resposta({"d1", "d2"});
  EXPECT_EQ(g.pecas.entradas(), 3u);
  EXPECT_FALSE(g.tem_resposta(b));
  EXPECT_EQ(g.largados, (std::vector<size_t>{4}));
  EXPECT_EQ(g.pecas.tirar_peca(a), "a2");
  EXPECT_EQ(g.pecas.tirar_peca(d), "d1");
  EXPECT_EQ(g.pecas.tirar_envio(c), std::vector<std::string>{"c"});
}

// Past the bytes, older entries go; the one growing stays, even alone past them.
TEST(PecasGuardadas, BytesLargamAsOutrasMasNuncaADaVez) {
  Guardadas g({.bytes = 10});
  const int64_t a = g.pecas.guardar_resposta({"aaaa"});
  g.passar(seconds(1));
  const int64_t b = g.pecas.guardar_resposta({"bbbb"});
  g.passar(seconds(1));
  const int64_t e = g.pecas.juntar_envio(0, "eee");
  EXPECT_FALSE(g.tem_resposta(a));
  EXPECT_EQ(g.pecas.bytes(), 7u);
  g.pecas.juntar_envio(e, std::string(20, 'e'));
  EXPECT_FALSE(g.tem_resposta(b));
  EXPECT_EQ(g.largados, (std::vector<size_t>{4, 4}));
  EXPECT_EQ(g.pecas.entradas(), 1u);
  EXPECT_EQ(g.pecas.bytes(), 23u);
  EXPECT_EQ(g.pecas.tirar_envio(e).size(), 2u);
}

// Untouched past their age, entries go; one still being taken stays.
TEST(PecasGuardadas, IdadeLargaAsAbandonadas) {
  Guardadas g({.idade = seconds(60)});
  const int64_t velha = g.pecas.guardar_resposta({"v1", "v2"});
  const int64_t envio = g.pecas.juntar_envio(0, "xyz");
  const int64_t lida = g.pecas.guardar_resposta({"l1", "l2", "l3"});
  g.passar(seconds(50));
  EXPECT_EQ(g.pecas.tirar_peca(lida), "l1");
  g.passar(seconds(11));
  g.pecas.largar_velhas();
  EXPECT_EQ(g.largados, (std::vector<size_t>{7}));
  EXPECT_FALSE(g.tem_resposta(velha));
  EXPECT_EQ(erro_de([&] { g.pecas.tirar_envio(envio); }), kEnvioFora);
  EXPECT_EQ(g.pecas.tirar_peca(lida), "l2");
  g.pecas.largar_velhas();  // nothing past its age: nothing to give back
  EXPECT_EQ(g.largados.size(), 1u);
}

// The page went: everything it left goes, and new numbers never name the old entries.
TEST(PecasGuardadas, PaginaQueSaiLargaTudo) {
  Guardadas g({});
  const int64_t r = g.pecas.guardar_resposta({"r1", "r2"});
  const int64_t e = g.pecas.juntar_envio(0, "eeee");
  g.pecas.largar_tudo();
  EXPECT_EQ(g.pecas.entradas(), 0u);
  EXPECT_EQ(g.pecas.bytes(), 0u);
  EXPECT_EQ(g.largados, (std::vector<size_t>{8}));
  const int64_t nova = g.pecas.guardar_resposta({"n"});
  EXPECT_NE(nova, r);
  EXPECT_NE(nova, e);
  EXPECT_FALSE(g.tem_resposta(r));
}

}  // namespace
}  // namespace mercalo::janela

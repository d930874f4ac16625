/*
 * Checks the encrypted channel between a post and the server: a key is derived from the shop's
 * secret and a salt, a text is sealed with it under a label for its direction, and opening gives
 * the text back or nothing. It also covers what surrounds that exchange: decoding the request, the
 * clock difference allowed, repeated ids and the blocking of an address after wrong keys. Seen ids
 * outlive a single test, so the tests that use them clear them first and move the fixed clock. The
 * limiter is a separate object that is handed its instants.
 */
#include "rede/canal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "apoio/base_de_teste.h"
#include "core/base64.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo {
namespace {

Json vetores_canal() {
  std::ifstream f(std::string(MERCALO_DADOS_TESTE) + "/canal_vetores.json", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return ler_json(s.str());
}

std::string chave_de_teste() { return rede::derivar_chave_rede("segredo-da-loja", "AAECAwQFBgcICQoLDA0ODw=="); }

// The shared vectors (worked out apart, with Python's cryptography) give the
// same key, the same bytes on the wire and the same plaintext back.
TEST(CanalRede, VetoresPartilhados) {
  Json v = vetores_canal();
  // The constants are compared before anything derived from them, so a changed label or iteration
  // count shows up by name and not just as a wrong key.
  EXPECT_EQ(v["prefixo_sal"], rede::kPrefixoSalRede);
  EXPECT_EQ(v["rotulo_pedido"], rede::kRotuloPedidoRede);
  EXPECT_EQ(v["rotulo_resposta"], rede::kRotuloRespostaRede);
  EXPECT_EQ(v["iteracoes"], rede::kIteracoesChaveRede);
  // Without the size check, an empty list would let the loop pass with nothing compared.
  ASSERT_EQ(v["derivacao"].size(), 2u);
  for (const Json& d : v["derivacao"]) {
    // Trimming comes before the derivation, so blanks around a typed network key do not change the
    // channel key.
    std::string k = rede::derivar_chave_rede(aparar_unicode(d["chave_rede"].get<std::string>()), d["sal"].get<std::string>());
    EXPECT_EQ(para_hex(k), d["chave_canal_hex"]) << d["chave_rede"];
    EXPECT_EQ(base64_codificar(k), d["chave_canal_base64"]);
  }
  ASSERT_EQ(v["selagem"].size(), 2u);
  for (const Json& s : v["selagem"]) {
    std::string k = *base64_decodificar(s["chave_canal_base64"].get<std::string>());
    bool pedido = s["rotulo"] == "pedido";
    auto rotulo = pedido ? rede::kRotuloPedidoRede : rede::kRotuloRespostaRede;
    auto outro = pedido ? rede::kRotuloRespostaRede : rede::kRotuloPedidoRede;
    // The nonce comes from the vector so that the sealed bytes can be compared exactly.
    Json env = rede::selar_com_nonce(k, rotulo, s["claro"].get<std::string>(),
                                     *base64_decodificar(s["nonce_base64"].get<std::string>()));
    EXPECT_EQ(json_compacto(env), s["corpo"]);
    EXPECT_EQ(rede::abrir_pedido_cifrado(k, rotulo, s["envelope"]), s["claro"].get<std::string>());
    EXPECT_EQ(rede::abrir_pedido_cifrado(k, outro, s["envelope"]), std::nullopt);  // a label does not open the other
    // The URL-safe alphabet is not the channel's.
    std::string url = s["envelope"]["c"];
    for (char& x : url) x = x == '+' ? '-' : x == '/' ? '_' : x;
    // The ciphertext must hold a "+" or a "/", or the swapped text would equal the original and
    // the refusal below would test nothing.
    ASSERT_NE(url, s["envelope"]["c"]);
    EXPECT_EQ(rede::abrir_pedido_cifrado(k, rotulo, Json{{"n", s["envelope"]["n"]}, {"c", url}}), std::nullopt);
  }
}

// The same secret with two salts must give two keys, so a key derived before a change of salt no
// longer serves after it.
TEST(CanalRede, ChavePorPar) {
  EXPECT_NE(rede::derivar_chave_rede("segredo-da-loja", "c2FsLTE="), rede::derivar_chave_rede("segredo-da-loja", "c2FsLTI="));
  EXPECT_EQ(rede::derivar_chave_rede("segredo-da-loja", "c2FsLTE=").size(), 32u);
}

TEST(CanalRede, AberturaEstrita) {
  std::string k = chave_de_teste();
  // The text has 4 bytes and sealing adds 16. As 20 is 6 × 3 + 2, base64 ends in a single "=",
  // which the cases with one "=" too many and with none depend on.
  Json bom = rede::selar_resposta(k, rede::kRotuloPedidoRede, "[12]");  // 20 bytes: c ends in one "="
  std::string n = bom["n"], c = bom["c"];
  ASSERT_TRUE(c.ends_with("=") && !c.ends_with("=="));
  std::string c_decifrado = *base64_decodificar(c);
  // Each case alters one thing in a good envelope. The field v has no say: 1, a text or no v at
  // all open alike. Fifteen bytes are fewer than the 16 that sealing adds even to an empty text,
  // and "c alterado" flips a single bit of the first byte.
  struct Caso {
    const char* nome;
    Json env;
    bool abre;
  } casos[] = {
      {"v 1", {{"v", 1}, {"n", n}, {"c", c}}, true},
      {"v texto", {{"v", "x"}, {"n", n}, {"c", c}}, true},
      {"sem v", {{"n", n}, {"c", c}}, true},
      {"c com = a mais", {{"n", n}, {"c", c + "="}}, false},
      {"c sem preenchimento", {{"n", n}, {"c", c.substr(0, c.find('='))}}, false},
      {"nonce de 16 bytes", {{"n", base64_codificar(std::string(16, 'a'))}, {"c", c}}, false},
      {"c de 15 bytes", {{"n", n}, {"c", base64_codificar(c_decifrado.substr(0, 15))}}, false},
      {"c alterado", {{"n", n}, {"c", base64_codificar(std::string(1, char(c_decifrado[0] ^ 1)) + c_decifrado.substr(1))}}, false},
      {"n não é texto", {{"n", 5}, {"c", c}}, false},
      {"não é objecto", Json::array({n, c}), false},
  };
  for (const auto& caso : casos)
    EXPECT_EQ(rede::abrir_pedido_cifrado(k, rede::kRotuloPedidoRede, caso.env).has_value(), caso.abre) << caso.nome;
  // The same envelope opened above with its own key, so the key alone causes this refusal.
  EXPECT_FALSE(rede::abrir_pedido_cifrado(rede::derivar_chave_rede("outra-chave", "c2FsLTE="), rede::kRotuloPedidoRede, bom));
}

TEST(CanalRede, DecodificacaoDoPedido) {
  // The request leaves out posto and params and carries an unknown field x: posto falls back to 1,
  // params to null, and x is ignored.
  auto p = rede::decodificar_pedido(R"({"token":"a","metodo":"auth.sessao","t":5,"id":"x","x":1})");
  EXPECT_EQ(p.posto, 1);
  EXPECT_TRUE(p.params.is_null());
  EXPECT_FALSE(p.descricao_posto);
  // In turn: a t in floating-point form, refused although its value is whole; no t; a fractional
  // posto; and text that is not JSON. They all end in the same error type.
  for (const char* mau : {R"({"token":"a","metodo":"m","t":1.5e12,"id":"x"})", R"({"token":"a","metodo":"m","id":"x"})",
                          R"({"token":"a","metodo":"m","t":1,"id":"x","posto":2.5})", "nada"}) {
    try {
      rede::decodificar_pedido(mau);
      ADD_FAILURE() << mau;
    } catch (const Erro& e) {
      EXPECT_EQ(e.tipo(), Erro::Tipo::Json) << mau;
    }
  }
}

TEST(CanalRede, Relogio) {
  teste::BaseDeTeste base;  // fixes the clock
  int64_t agora = agora_ms();
  // A difference of exactly 900,000 ms, 15 minutes, passes on either side; one millisecond more is
  // refused.
  EXPECT_EQ(rede::recusa_relogio(agora - 900'000), std::nullopt);
  EXPECT_EQ(rede::recusa_relogio(agora + 900'000), std::nullopt);
  EXPECT_EQ(rede::recusa_relogio(agora - 900'001),
            "O relógio deste posto difere do servidor em 15 minutos. Acerte a data e a hora (nos dois computadores) e "
            "tente de novo.");
  // One millisecond short of an hour reads as 59 minutes, so the minutes are rounded down.
  EXPECT_NE(rede::recusa_relogio(agora + 3'599'999)->find(" 59 minutos"), std::string::npos);
  // Taking this value from the current time does not fit in a signed 64-bit integer, so it checks
  // that the extreme is refused as well.
  EXPECT_TRUE(rede::recusa_relogio(INT64_MIN).has_value());
}

TEST(CanalRede, PedidoRepetido) {
  teste::BaseDeTeste base;
  rede::esquecer_pedidos_vistos();
  // The call both asks and records: the first time it answers false and remembers the id, which
  // makes the next one a repeat.
  EXPECT_FALSE(rede::pedido_repetido("id-1"));
  relogio::avancar_ms(3'600'000);
  EXPECT_TRUE(rede::pedido_repetido("id-1"));  // forgotten only by a sweep of a full table
  EXPECT_FALSE(rede::pedido_repetido("id-2"));
}

TEST(CanalRede, PedidosVistosVarridosSoComATabelaCheia) {
  teste::BaseDeTeste base;
  rede::esquecer_pedidos_vistos();
  rede::pedido_repetido("velho");
  relogio::avancar_ms(1'800'000);
  for (int i = 0; i < 50'000; ++i) rede::pedido_repetido("n" + std::to_string(i));  // 50,001 ids, no sweep yet
  rede::pedido_repetido("n-mais");               // sweeps first: "velho" is 30 minutes old
  // False shows that the sweep dropped "velho"; this same call records it again.
  EXPECT_FALSE(rede::pedido_repetido("velho"));
  EXPECT_TRUE(rede::pedido_repetido("n0"));       // younger ids stay
  rede::esquecer_pedidos_vistos();
}

using Instante = rede::LimitadorChaveRede::Instante;

// The instants are made up, so twenty minutes pass without waiting. Each address has its own
// count: one ending in 6 is free while the one ending in 5 is blocked.
TEST(CanalRede, LimitadorBloqueiaAoDecimoErro) {
  rede::LimitadorChaveRede l;
  Instante t0{};
  using std::chrono::seconds;
  for (int i = 0; i < 9; ++i) l.registar_falha("10.0.0.5", t0 + seconds(i));
  EXPECT_FALSE(l.bloqueado("10.0.0.5", t0 + seconds(9)));
  l.registar_falha("10.0.0.5", t0 + seconds(600));  // the tenth, 600 s after the first: inside the window
  EXPECT_TRUE(l.bloqueado("10.0.0.5", t0 + seconds(601)));
  EXPECT_FALSE(l.bloqueado("10.0.0.6", t0 + seconds(601)));
  EXPECT_TRUE(l.bloqueado("10.0.0.5", t0 + seconds(1199)));
  EXPECT_FALSE(l.bloqueado("10.0.0.5", t0 + seconds(1200)));  // 600 s after the tenth: forgotten
  // Counting starts again from zero.
  for (int i = 0; i < 9; ++i) l.registar_falha("10.0.0.5", t0 + seconds(1201));
  // Nine new errors do not block, which they would if any of the ten before the block still
  // counted.
  EXPECT_FALSE(l.bloqueado("10.0.0.5", t0 + seconds(1202)));
}

// The window runs from its first error and does not slide. Nine errors at 0 s and one at 601 s
// would make ten, but the 600 s are over and the count restarts at 1; eight more make 9, and the
// one at 603 s is the tenth.
TEST(CanalRede, LimitadorJanelaFixa) {
  rede::LimitadorChaveRede l;
  Instante t0{};
  using std::chrono::seconds;
  for (int i = 0; i < 9; ++i) l.registar_falha("10.0.0.5", t0);
  l.registar_falha("10.0.0.5", t0 + seconds(601));  // a new window: the count is 1
  for (int i = 0; i < 8; ++i) l.registar_falha("10.0.0.5", t0 + seconds(602));
  EXPECT_FALSE(l.bloqueado("10.0.0.5", t0 + seconds(603)));
  l.registar_falha("10.0.0.5", t0 + seconds(603));
  EXPECT_TRUE(l.bloqueado("10.0.0.5", t0 + seconds(604)));
}

}  // namespace
}  // namespace mercalo

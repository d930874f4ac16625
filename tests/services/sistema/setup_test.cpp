/*
 * Tests the first start of an empty installation, where setup.inicializar creates the company, the
 * administrator, the accepted currencies, the colours and the mode, and setup.estado tells whether
 * that has happened. The tests change a common valid request and then count rows to see how far a
 * refused call got. Setup succeeds once: later calls are refused, and so are the losers among
 * parallel ones.
 */
#include <gtest/gtest.h>

#include <thread>

#include "apoio/loja_de_teste.h"
#include "core/erro.h"
#include "db/config.h"
#include "rpc/despacho.h"

namespace mercalo {
namespace {

// A valid request that is untidy on purpose: blanks around name, login and password, a lower-case
// currency code and upper-case colours. The first test shows which of these are normalised and
// that the password is not.
Json pedido() {
  return {{"empresa", {{"nome", "Loja Exemplo"}, {"nif", "5000000000"}}},
          {"admin", {{"nome", " Ana Silva "}, {"login", " ana "}, {"senha", " 1234 "}}},
          {"moedas_pos", {{{"codigo", "usd"}, {"cambio", 910.5}}}},
          {"cores", {{"paleta", "personalizada"}, {"marca", "#AA00CC"}, {"destaque", "#00FF00"}}}};
}

class Setup : public ::testing::Test {
 protected:
  // Starts without company or users, since setup.inicializar refuses a shop that is already set
  // up.
  teste::LojaDeTeste loja{teste::LojaDeTeste::Vazia{}};
  int64_t contar(const std::string& sql) { return *loja.pool().obter().inteiro(sql); }
};

TEST_F(Setup, EstadoAntesEDepois) {
  EXPECT_EQ(loja.chamar("setup.estado"), Json({{"inicializado", false}, {"empresa", nullptr}, {"cores", nullptr}}));
  EXPECT_EQ(loja.chamar("setup.inicializar", pedido()), Json(nullptr));
  EXPECT_EQ(loja.chamar("setup.estado"),
            Json({{"inicializado", true},
                  {"empresa", "Loja Exemplo"},
                  {"cores", {{"paleta", "personalizada"}, {"marca", "#aa00cc"}, {"destaque", "#00ff00"}}}}));
  auto c = loja.pool().obter();
  Json u = *c.linha("SELECT nome, login, perfil FROM utilizadores");
  EXPECT_EQ(u, Json({{"nome", "Ana Silva"}, {"login", "ana"}, {"perfil", "ADMIN"}}));
  // The currency was sent as "usd" and is found under its upper-case code, active and with the
  // rate given.
  EXPECT_EQ(c.linha("SELECT pos, ativo, cambio FROM moedas WHERE codigo = 'USD'"),
            Json({{"pos", 1}, {"ativo", 1}, {"cambio", 910.5}}));
  // The request names no mode, and "loja" is written as the default.
  EXPECT_EQ(db::ler_config(c, "empresa.modo"), "loja");
  EXPECT_EQ(contar("SELECT COUNT(*) FROM agt_chaves"), 1);
  // The password is hashed exactly as typed, blanks included.
  EXPECT_FALSE(loja.erro("auth.login", {{"login", "ana"}, {"senha", "1234"}}).empty());
  EXPECT_EQ(loja.entrar("ana", " 1234 ")["login"], "ana");
  EXPECT_EQ(loja.erro("setup.inicializar", pedido()), "O sistema já foi inicializado.");
}

TEST_F(Setup, RecusasNaoDeixamNadaMeioCriado) {
  // An alteration replaces whole top-level keys of the request: a new "admin" takes the place of
  // the complete object and is not merged with it field by field.
  struct Caso {
    Json alteracao;
    std::string erro;
  } casos[] = {
      {{{"admin", {{"nome", "A"}, {"login", "a"}, {"senha", "123"}}}}, "A senha deve ter pelo menos 4 caracteres."},
      {{{"moedas_pos", {{{"codigo", "AOA"}, {"cambio", 1}}}}}, "Moeda desconhecida: AOA."},
      {{{"moedas_pos", {{{"codigo", "xyz"}, {"cambio", 1}}}}}, "Moeda desconhecida: xyz."},
      {{{"moedas_pos", {{{"codigo", "EUR"}, {"cambio", 0}}}}},
       "Indique o câmbio do dia de Euro (quantos kwanzas vale 1) para o aceitar no POS."},
      {{{"moedas_pos", {{{"codigo", "EUR"}, {"cambio", -3}}}}},
       "Indique o câmbio do dia de Euro (quantos kwanzas vale 1) para o aceitar no POS."},
      {{{"modo", "hospital"}}, "A gestão hospitalar ainda não está disponível: chega numa próxima versão do Mercalo."},
      {{{"cores", {{"paleta", "arco-iris"}}}}, "Jogo de cores desconhecido."},
      {{{"empresa", {{"nome", " "}, {"nif", "1"}}}}, "Nome e NIF da empresa são obrigatórios."},
  };
  for (const auto& c : casos) {
    Json p = pedido();
    p.update(c.alteracao);
    EXPECT_EQ(loja.erro("setup.inicializar", p), c.erro) << c.alteracao;
    // Checked after every row, because a user left behind would make the following rows fail as
    // already initialised.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM utilizadores"), 0);
  }
  EXPECT_EQ(contar("SELECT COUNT(*) FROM empresa"), 0);
  EXPECT_EQ(db::ler_config(loja.pool(), "aparencia.cores"), std::nullopt);
}

TEST_F(Setup, RamoDesconhecidoDepoisCorrigido) {
  Json p = pedido();
  p["ramo"] = "astronautica";
  EXPECT_EQ(loja.erro("setup.inicializar", p), "Ramo de actividade desconhecido.");
  // A company row alone does not count as initialised, which is why the corrected request further
  // down is accepted.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM empresa"), 1);  // written before the refusal
  EXPECT_EQ(contar("SELECT COUNT(*) FROM utilizadores"), 0);
  p.erase("ramo");
  // The retry sends no colours, so the null answer below also shows that none remained from the
  // refused attempt.
  p.erase("cores");
  EXPECT_EQ(loja.chamar("setup.inicializar", p), Json(nullptr));
  EXPECT_EQ(loja.chamar("setup.estado")["cores"], Json(nullptr));
}

TEST_F(Setup, ChamadasParalelasCriamUmSoAdministrador) {
  std::vector<std::thread> fios;
  std::atomic<int> sucessos{0};
  for (int i = 0; i < 4; ++i)
    fios.emplace_back([&] {
      // Caught inside the thread, because an exception that leaves a thread function ends the
      // whole program.
      try {
        // Called directly, so a refusal arrives as an Erro exception that can be told apart from
        // success.
        rpc::executar_rpc(loja.estado(), "setup.inicializar", pedido());
        ++sucessos;
      } catch (const Erro& e) {
        EXPECT_EQ(e.mensagem(), "O sistema já foi inicializado.");
      }
    });
  // All threads must have finished before the counter and the table are read.
  for (auto& f : fios) f.join();
  EXPECT_EQ(sucessos.load(), 1);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM utilizadores"), 1);
}

}  // namespace
}  // namespace mercalo

/*
 * Checks the security settings of a shop on reading and on saving, and who may call the methods.
 * One test writes raw text into the config table and reads it through seguranca.obter; the next
 * saves numbers with seguranca.guardar and reads the raw rows back, so the same limits are proved
 * from both sides. The last sends malformed parameters, then repeats valid calls with fewer
 * rights. The fixture signs in as administrator first, and the cases inside a test work on one
 * table, so later ones see the rows left by earlier ones.
 */
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"

namespace mercalo {
namespace {

class Seguranca : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }
  // Writes past seguranca.guardar, so a test can store text that the method would have corrected.
  // The upsert lets the same key be set case after case.
  void guardar_config(const std::string& chave, std::optional<std::string> valor) {
    loja.pool().obter().executar(
        "INSERT INTO config (chave, valor) VALUES (?, ?) ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor",
        {chave, valor});
  }
};

TEST_F(Seguranca, ValoresGuardadosLidosComOmissaoELimites) {
  EXPECT_EQ(loja.chamar("seguranca.obter"),
            Json({{"senha_min", 6}, {"tentativas", 5}, {"bloqueio_min", 15}, {"inatividade_min", 0},
                  {"login_pin", false}, {"dois_passos_internet", false}}));
  // Numbers are trimmed and then held to their limits: "3" gives 4 and "99" gives 32. Text that is
  // no number, or that overflows 64 bits like the twenty nines, gives the default 6 and not the
  // nearest limit. Flags are stricter: only the exact text "1" is true, so " 1" and "01" are
  // false.
  struct Caso {
    std::string chave;
    std::optional<std::string> valor;
    Json esperado;
  } casos[] = {
      {"seguranca.senha_min", "3", 4},        {"seguranca.senha_min", "abc", 6},
      {"seguranca.senha_min", " 12 ", 12},    {"seguranca.senha_min", "99", 32},
      {"seguranca.senha_min", "+8", 8},       {"seguranca.senha_min", "+-8", 6},
      {"seguranca.senha_min", "", 6},         {"seguranca.senha_min", "- 8", 6},
      {"seguranca.senha_min", "99999999999999999999", 6},
      {"seguranca.tentativas", "0", 0},       {"seguranca.tentativas", "-3", 0},
      {"seguranca.tentativas", "25", 20},     {"seguranca.bloqueio_min", "0", 1},
      {"seguranca.bloqueio_min", "2000", 1440}, {"seguranca.inatividade_min", "481", 480},
      {"seguranca.login_pin", "1", true},     {"seguranca.login_pin", "true", false},
      {"seguranca.login_pin", " 1", false},   {"seguranca.login_pin", "01", false},
      {"seguranca.dois_passos_internet", "1", true},
  };
  for (const auto& c : casos) {
    guardar_config(c.chave, c.valor);
    // Cuts the ten characters of the prefix: "seguranca.login_pin" becomes "login_pin", the
    // field's name in the answer.
    std::string campo = c.chave.substr(std::string("seguranca.").size());
    EXPECT_EQ(loja.chamar("seguranca.obter")[campo], c.esperado) << c.chave << " = " << c.valor.value_or("NULL");
  }
  // Without rows the reader must still answer, here with 6.
  loja.pool().obter().executar("DELETE FROM config WHERE chave LIKE 'seguranca.%'");
  EXPECT_EQ(loja.chamar("seguranca.obter")["senha_min"], 6);
}

TEST_F(Seguranca, GuardarCorrigeOsValoresForaDosLimites) {
  // The third case passes an array, whose values are taken by position. It stops after five, so
  // dois_passos_internet falls to false, as when the name is left out.
  struct Caso {
    Json params;
    Json resposta;
    std::vector<std::string> guardados;  // senha_min .. dois_passos_internet
  } casos[] = {
      {{{"senha_min", 2}, {"tentativas", 3}, {"bloqueio_min", 30}, {"inatividade_min", 1000}, {"login_pin", true},
        {"dois_passos_internet", true}},
       {{"senha_min", 4}, {"tentativas", 3}, {"bloqueio_min", 30}, {"inatividade_min", 480}, {"login_pin", true},
        {"dois_passos_internet", true}},
       {"4", "3", "30", "480", "1", "1"}},
      {{{"senha_min", 40}, {"tentativas", -1}, {"bloqueio_min", 0}, {"inatividade_min", -5}, {"login_pin", false}},
       {{"senha_min", 32}, {"tentativas", 0}, {"bloqueio_min", 1}, {"inatividade_min", 0}, {"login_pin", false},
        {"dois_passos_internet", false}},
       {"32", "0", "1", "0", "0", "0"}},
      {Json::array({8, 21, 1441, 7, true}),
       {{"senha_min", 8}, {"tentativas", 20}, {"bloqueio_min", 1440}, {"inatividade_min", 7}, {"login_pin", true},
        {"dois_passos_internet", false}},
       {"8", "20", "1440", "7", "1", "0"}},
  };
  // Same order as guardados, because the loop below pairs the two by index.
  const char* chaves[] = {"seguranca.senha_min",       "seguranca.tentativas", "seguranca.bloqueio_min",
                          "seguranca.inatividade_min", "seguranca.login_pin",  "seguranca.dois_passos_internet"};
  for (const auto& c : casos) {
    EXPECT_EQ(loja.chamar("seguranca.guardar", c.params), c.resposta) << c.params;
    // An omitted flag is written as "0" and does not keep its old value: the second case replaces
    // the "1" left by the first.
    for (size_t i = 0; i < 6; ++i)
      EXPECT_EQ(loja.pool().obter().texto("SELECT valor FROM config WHERE chave = ?", {chaves[i]}), c.guardados[i])
          << chaves[i];
  }
  EXPECT_EQ(loja.pool().obter().inteiro(
                "SELECT COUNT(*) FROM auditoria WHERE acao = 'SEGURANCA' AND utilizador_id = 1 "
                "AND detalhe = 'Política de segurança alterada'"),
            3);
}

TEST_F(Seguranca, ErrosDosMetodos) {
  Json valida = {{"senha_min", 6}, {"tentativas", 5}, {"bloqueio_min", 15}, {"inatividade_min", 0},
                 {"login_pin", false}};
  // Leaving out dois_passos_internet is allowed, but an explicit null is not the same as absence
  // and is refused.
  Json nulo = valida;
  nulo["dois_passos_internet"] = nullptr;
  Json fraccao = valida;
  fraccao["senha_min"] = 6.5;
  Json sem_pin = valida;
  sem_pin.erase("login_pin");
  EXPECT_EQ(loja.erro("seguranca.guardar", nulo),
            "Parâmetros inválidos: invalid type: null, expected a boolean");
  EXPECT_EQ(loja.erro("seguranca.guardar", fraccao), "Parâmetros inválidos: invalid type: floating point `6.5`, expected i64");
  EXPECT_EQ(loja.erro("seguranca.guardar", sem_pin), "Parâmetros inválidos: missing field `login_pin`");

  loja.entrar_com({"clientes"});
  EXPECT_EQ(loja.erro("seguranca.obter"), "Sem permissão para esta operação.");
  // The parameters are valid here, so only the missing permission can cause the refusal.
  EXPECT_EQ(loja.erro("seguranca.guardar", valida), "Sem permissão para esta operação.");
  loja.sair();
  EXPECT_EQ(loja.erro("seguranca.obter"), "Sessão inválida. Inicie sessão novamente.");
  // The sign-in screen's view needs no session and tells only what it needs.
  EXPECT_EQ(loja.chamar("seguranca.politica"),
            Json({{"login_pin", false}, {"senha_min", 6}, {"inatividade_min", 0}, {"humano", nullptr}}));
}

}  // namespace
}  // namespace mercalo

#include <gtest/gtest.h>

#include "api/config.h"
#include "apoio/base_de_teste.h"

namespace mercalo::api {
namespace {

TEST(ConfigApi, ValoresGuardadosComoOsLe) {
  teste::BaseDeTeste base;
  auto lig = base.pool().obter();
  // A new installation: off, port 7800, open to the network.
  auto c = ler_config_api(base.pool());
  EXPECT_FALSE(c.ativo);
  EXPECT_EQ(c.porta, 7800);
  EXPECT_TRUE(c.rede);
  EXPECT_EQ(c.cf_equipa, "");

  auto guardar = [&](const char* chave, const std::string& valor) {
    lig.executar("INSERT INTO config (chave, valor) VALUES (?, ?) "
                 "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor",
                 {chave, valor});
  };
  struct Porta {
    std::string valor;
    uint16_t porta;
  } portas[] = {{"8080 ", 8080}, {"+8080", 8080}, {" 65535", 65535}, {"0", 7800},
                {"70000", 7800}, {"x", 7800},     {"", 7800},         {"-1", 7800}};
  for (const auto& p : portas) {
    guardar("api.porta", p.valor);
    EXPECT_EQ(ler_config_api(base.pool()).porta, p.porta) << "«" << p.valor << "»";
  }
  for (std::string ativo : {"true", " 1", "01", "sim"}) {
    guardar("api.ativo", ativo);
    EXPECT_FALSE(ler_config_api(base.pool()).ativo) << ativo;
  }
  guardar("api.ativo", "1");
  EXPECT_TRUE(ler_config_api(base.pool()).ativo);
  for (std::string rede : {"false", "no", " 0", ""}) {
    guardar("api.rede", rede);
    EXPECT_TRUE(ler_config_api(base.pool()).rede) << rede;
  }
  guardar("api.rede", "0");
  guardar("api.cf_equipa", " equipa ");
  guardar("API.CF_AUD", "maiusculas");  // keys are matched exactly
  c = ler_config_api(base.pool());
  EXPECT_FALSE(c.rede);
  EXPECT_EQ(c.cf_equipa, " equipa ");
  EXPECT_EQ(c.cf_aud, "");

  lig.executar("DELETE FROM config WHERE chave = 'api.porta'");
  EXPECT_EQ(ler_config_api(base.pool()).porta, 7800);
}

}  // namespace
}  // namespace mercalo::api

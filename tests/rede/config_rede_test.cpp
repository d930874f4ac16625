/*
 * Checks how the network settings in a folder's rede.json are read and written: what loading makes
 * of absent, partial and malformed files, the exact text that saving produces, and which settings
 * make a computer a client workstation. Loading and saving also install the settings for the whole
 * process, so the tests read them back through config_rede and, where an old value could hide a
 * mistake, install a known one first.
 */
#include "rede/config_rede.h"

#include <gtest/gtest.h>

#include "apoio/pasta_temporaria.h"
#include "core/erro.h"

namespace mercalo {
namespace {

// A readable object keeps the members it gives and takes defaults for the rest, but one bad member
// discards the whole file. That is why the bad rows also carry a valid "servidor" mode: with porta
// 70000 the result must be the plain defaults, without that mode.
TEST(ConfigRede, LeituraComOmissoes) {
  teste::PastaTemporaria pasta;
  const rede::ConfigRede omissao;
  struct Caso {
    const char* nome;
    std::optional<std::string> texto;
    rede::ConfigRede esperado;
  } casos[] = {
      {"sem ficheiro", std::nullopt, omissao},
      {"só o modo", R"({"modo": "cliente"})", {.modo = "cliente"}},
      {"porta 0 fica 0", R"({"porta": 0, "web": false})", {.porta = 0, .web = false}},
      {"membro desconhecido", R"({"sal": "abc", "outro": [1]})", {.sal = "abc"}},
      {"vírgula a mais", R"({"modo": "servidor", "porta": 7000,})", omissao},
      {"porta 70000", R"({"modo": "servidor", "porta": 70000})", omissao},
      {"porta negativa", R"({"modo": "servidor", "porta": -1})", omissao},
      {"web em texto", R"({"modo": "servidor", "web": "sim"})", omissao},
      {"chave numérica", R"({"modo": "servidor", "chave": 123456})", omissao},
      {"membro repetido", R"({"modo": "servidor", "modo": "cliente"})", omissao},
      {"texto depois do objecto", R"({"modo": "servidor"} x)", omissao},
      {"não é objecto", R"(["servidor"])", omissao},
  };
  for (const auto& c : casos) {
    std::filesystem::remove(pasta / "rede.json");
    if (c.texto) teste::escrever_ficheiro(pasta / "rede.json", *c.texto);
    // A marker no case expects: if loading returned its result without installing it, config_rede
    // would still give "lixo" and the second check would fail.
    rede::instalar_config_rede({.modo = "lixo"});
    EXPECT_EQ(rede::carregar_config_rede(pasta.caminho()), c.esperado) << c.nome;
    EXPECT_EQ(rede::config_rede(), c.esperado) << c.nome;  // installed process-wide
  }
}

TEST(ConfigRede, GravacaoEmOrdemEIndentada) {
  teste::PastaTemporaria pasta;
  rede::ConfigRede c{.modo = "servidor", .porta = 8080, .servidor = "", .chave = "ção \"x\"", .sal = "c2Fs", .web = false};
  rede::guardar_config_rede(pasta.caminho(), c);
  EXPECT_EQ(teste::ler_ficheiro(pasta / "rede.json"),
            "{\n  \"modo\": \"servidor\",\n  \"porta\": 8080,\n  \"servidor\": \"\",\n  \"chave\": \"ção \\\"x\\\"\",\n"
            "  \"sal\": \"c2Fs\",\n  \"web\": false\n}");
  EXPECT_EQ(rede::config_rede(), c);
  EXPECT_EQ(rede::carregar_config_rede(pasta.caminho()), c);
}

TEST(ConfigRede, GravacaoFalhadaNaoInstala) {
  teste::PastaTemporaria pasta;
  rede::instalar_config_rede({});
  try {
    // The folder is missing, so the write fails; the mode must then stay at the default "local"
    // installed above.
    rede::guardar_config_rede(pasta / "não-existe", {.modo = "servidor"});
    ADD_FAILURE();
  } catch (const Erro& e) {
    EXPECT_TRUE(e.mensagem().starts_with("Não foi possível gravar " + (pasta / "não-existe" / "rede.json").string() + ": "))
        << e.mensagem();
  }
  EXPECT_EQ(rede::config_rede().modo, "local");
}

TEST(ConfigRede, PostoCliente) {
  EXPECT_TRUE(rede::e_posto_cliente({.modo = "cliente", .servidor = " 192.168.1.5 "}));
  EXPECT_FALSE(rede::e_posto_cliente({.modo = "cliente", .servidor = "   "}));
  EXPECT_FALSE(rede::e_posto_cliente({.modo = "servidor", .servidor = "192.168.1.5"}));
}

}  // namespace
}  // namespace mercalo

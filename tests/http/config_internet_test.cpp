/*
 * Checks how the internet settings are read from a JSON file and how the process-wide copy is
 * replaced while other threads read it. Reading never reports an error: a missing or unacceptable
 * file gives the default settings. The second test has one thread writing and one reading to show
 * that a setting is swapped whole.
 */
#include <gtest/gtest.h>

#include <thread>

#include "apoio/ambiente_proxy.h"
#include "apoio/pasta_temporaria.h"
#include "http/config_internet.h"

namespace mercalo {
namespace {

// An object is read by key, with unknown keys ignored even when repeated; an array needs exactly
// five values in field order. One bad known key discards everything:
// {"do_sistema":"sim","proxy":"p"} does not keep "p".
TEST(ConfigInternet, LeituraDeInternetJson) {
  const ConfigInternet omissao{};
  struct Caso {
    std::optional<std::string> conteudo;  // none: no file
    ConfigInternet esperado;
  } casos[] = {
      {std::nullopt, omissao},
      {R"({"proxy":"http://p.exemplo:3128"})", {.proxy = "http://p.exemplo:3128"}},
      {R"({"proxy":"p","utilizador":"u","senha":"mcs1:x","excepcoes":"a.exemplo","do_sistema":false,"outro":[1]})",
       {"p", "u", "mcs1:x", "a.exemplo", false}},
      {R"(["p","u","s","e",false])", {"p", "u", "s", "e", false}},
      {R"({"outro":1,"outro":2,"do_sistema":false})", {.do_sistema = false}},
      {R"(["p","u"])", omissao},
      {R"(["p","u","s","e",false,1])", omissao},
      {R"({"proxy":1})", omissao},
      {R"({"do_sistema":"sim","proxy":"p"})", omissao},
      {R"({"proxy":"a","proxy":"b"})", omissao},
      {R"({"proxy":null})", omissao},
      {R"("texto")", omissao},
      {"{", omissao},
      {"", omissao},
  };
  for (const auto& c : casos) {
    // A new folder for each case, so the case without content really finds no file.
    teste::PastaTemporaria pasta;
    if (c.conteudo) teste::escrever_ficheiro(pasta / "internet.json", *c.conteudo);
    EXPECT_EQ(ler_config_internet(pasta / "internet.json"), c.esperado) << c.conteudo.value_or("(sem ficheiro)");
  }
}

TEST(ConfigInternet, ValorDoProcessoTrocadoDeUmaVez) {
  teste::AmbienteDeProxyLimpo ambiente;
  EXPECT_EQ(proxy_atual(), ConfigInternet{});
  EXPECT_TRUE(proxy_atual().do_sistema);

  // Readers always see one whole setting or the other, never a mix.
  const ConfigInternet a{"a.exemplo", "ua", "sa", "ea", true}, b{"b.exemplo", "ub", "sb", "eb", false};
  definir_proxy(a);
  std::atomic<bool> misturado{false};
  std::thread leitor([&] {
    for (int i = 0; i < 20000; ++i) {
      auto c = proxy_atual();
      if (c != a && c != b) misturado = true;
    }
  });
  // Starts with b at i = 0 and alternates, so the reader meets both values.
  for (int i = 0; i < 20000; ++i) definir_proxy(i % 2 ? a : b);
  // Joined before the flag is checked, so that every read has been counted.
  leitor.join();
  EXPECT_FALSE(misturado);
}

}  // namespace
}  // namespace mercalo

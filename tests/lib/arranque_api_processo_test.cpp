// The integration API at start-up of the real executable: started when its
// settings say so, never on a client workstation.
#include <gtest/gtest.h>

#include "apoio/pasta_temporaria.h"
#include "apoio/processo.h"
#include "core/erro.h"
#include "db/conexao.h"
#include "http/cliente.h"
#include "http/servidor.h"

namespace mercalo {
namespace {

// Counts only a 200 with this exact body as an answer. An Erro thrown by the request becomes
// false, so a caller can also assert that the API is off.
bool api_responde(uint16_t porta) {
  try {
    auto r = pedido_http("GET", "http://127.0.0.1:" + std::to_string(porta) + "/api/v1/saude", {}, std::nullopt, 5);
    return r.estado == 200 && r.corpo == R"({"api":"v1","ok":true})";
  } catch (const Erro&) {
    return false;
  }
}

TEST(ArranqueApiProcesso, LigadaNoServidorDesligadaNoPostoCliente) {
  teste::PastaTemporaria raiz;
  auto pasta = raiz / "dados";
  {
    // This first run creates the database. It must end before the next start, since a data folder
    // admits one process at a time.
    teste::ProcessoMercalo primeiro(pasta, {"--sem-janela", "--porta", "0"});
    ASSERT_TRUE(primeiro.esperar_saida("Mercalo a servir em")) << primeiro.erros();
    primeiro.terminar();
  }
  // The temporary server is destroyed on return, which frees its port number for the API.
  uint16_t porta = [] {
    ServidorHttp livre({}, {});
    return livre.porta();
  }();
  {
    db::Conexao c((pasta / "doruna.db").string());
    // An UPDATE changes only rows that exist, so these settings rely on the first run having
    // stored them.
    c.executar("UPDATE config SET valor = '1' WHERE chave = 'api.ativo'");
    c.executar("UPDATE config SET valor = ? WHERE chave = 'api.porta'", {std::to_string(porta)});
    c.executar("UPDATE config SET valor = '0' WHERE chave = 'api.rede'");
  }
  {
    teste::ProcessoMercalo servidor(pasta, {"--sem-janela", "--porta", "0"});
    ASSERT_TRUE(servidor.esperar_saida("Mercalo a servir em")) << servidor.erros();
    EXPECT_TRUE(api_responde(porta));
    servidor.terminar();
  }
  // The database still has api.ativo at 1 with the same port, so only the client mode accounts for
  // the silence below.
  teste::escrever_ficheiro(pasta / "rede.json", R"({"modo": "cliente", "servidor": "192.0.2.1"})");
  teste::ProcessoMercalo cliente(pasta, {"--sem-janela", "--porta", "0"});
  ASSERT_TRUE(cliente.esperar_saida("Mercalo a servir em")) << cliente.erros();
  EXPECT_FALSE(api_responde(porta));
  // No mention of the API on the error stream either: a failed attempt to open it would not pass
  // for being off.
  EXPECT_EQ(cliente.erros().find("API"), std::string::npos) << cliente.erros();
}

}  // namespace
}  // namespace mercalo

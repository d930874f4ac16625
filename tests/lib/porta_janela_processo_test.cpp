// The browser door of the real executable facing hostile clients: each is
// answered (or cut) while other clients go on being served.
#include <gtest/gtest.h>

#include <thread>

#include "apoio/http_cru.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/processo.h"
#include "core/json.h"

namespace mercalo {
namespace {

using teste::ClienteCru;

// Each test gets a real process on a data folder of its own, so a crash shows as a failed exchange
// and not as the end of the test program. A test sends its bad request, then calls
// continua_a_servir.
class PortaJanelaProcesso : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port, so the real one is known only from
  // porta-janela.json, read once the process says it is serving. If it never says so, the ASSERT
  // ends SetUp and the test body does not run.
  void SetUp() override {
    processo_ = std::make_unique<teste::ProcessoMercalo>(pasta_ / "dados", std::vector<std::string>{"--sem-janela", "--porta", "0"});
    ASSERT_TRUE(processo_->esperar_saida("Mercalo a servir em")) << processo_->erros();
    Json j = ler_json(teste::ler_ficheiro(pasta_ / "dados" / "porta-janela.json"));
    porta_ = j["porta"].get<uint16_t>();
    token_ = j["token"].get<std::string>();
  }

  std::string pedido(const std::string& corpo) {
    return teste::post_json("/janela/rpc", corpo, "Authorization: Bearer " + token_ + "\r\n");
  }
  // A fresh client gets its answer to auth.sessao.
  void continua_a_servir() {
    ClienteCru c(porta_);
    auto r = c.trocar(pedido(R"({"method":"auth.sessao","params":null})"));
    EXPECT_EQ(r.estado, 200) << processo_->erros();
    EXPECT_EQ(r.corpo, "null");
  }

  // Declared before processo_, so destroyed after it: the folder outlives the process object that
  // uses it.
  teste::PastaTemporaria pasta_;
  std::unique_ptr<teste::ProcessoMercalo> processo_;
  uint16_t porta_ = 0;
  std::string token_;
};

TEST_F(PortaJanelaProcesso, JsonProfundoERecusadoSemDerrubarOProcesso) {
  // About 160 kB of balanced brackets, far below the 16 MiB limit on size, so the depth alone gets
  // it refused.
  const std::string fundo = std::string(80000, '[') + std::string(80000, ']');
  const std::string frase = R"({"erro":"O JSON recebido excede 64 níveis de encadeamento."})";
  for (const std::string& corpo : {R"({"method":"empresa.guardar","params":{"bancos":)" + fundo + "}}",
                                  R"({"method":"posto.guardar","params":{"opcoes":)" + fundo + "}}",
                                  R"({"method":"auth.sessao","params":)" + fundo + "}"}) {
    ClienteCru c(porta_);
    auto r = c.trocar(pedido(corpo));
    EXPECT_EQ(r.estado, 400);
    EXPECT_EQ(r.corpo, frase);
    continua_a_servir();
  }
}

TEST_F(PortaJanelaProcesso, CorposGrandesSemTokenRecusadosAntesDeLidos) {
  continua_a_servir();
  // Measured after one served request, so that what the first call allocates does not count as
  // growth.
  long antes = processo_->memoria_residente_kib();
  const std::string pedaco(64 * 1024, 'x');
  std::vector<std::unique_ptr<ClienteCru>> clientes;
  auto inicio = std::chrono::steady_clock::now();
  for (int i = 0; i < 32; ++i) {
    auto& c = clientes.emplace_back(std::make_unique<ClienteCru>(porta_));
    std::string extra = i % 2 ? "Authorization: Bearer " + token_ + "\r\n" : "";
    // Even clients announce 16777216 bytes, just the limit, without a token and get 401; odd ones
    // announce 17825792 with the token and get 413. Each sends only 64 KiB, so a door that waited
    // for the whole body would not answer.
    uint64_t tamanho = i % 2 ? 17u << 20 : 16u << 20;  // with the token: over the limit
    c->enviar("POST /janela/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra +
              "Content-Length: " + std::to_string(tamanho) + "\r\n\r\n" + pedaco);
  }
  for (size_t i = 0; i < clientes.size(); ++i) {
    auto r = clientes[i]->ler();
    EXPECT_EQ(r.estado, i % 2 ? 413 : 401) << i;
    EXPECT_TRUE(r.fecha());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(3));
  continua_a_servir();
  EXPECT_LT(processo_->memoria_residente_kib() - antes, 32 * 1024) << "KiB antes: " << antes;
}

TEST_F(PortaJanelaProcesso, ClienteQuePingaBytesECortadoPeloPrazo) {
  ClienteCru gota(porta_, std::chrono::seconds(10));
  EXPECT_EQ(gota.trocar(pedido(R"({"method":"auth.sessao","params":null})")).estado, 200);
  auto inicio = std::chrono::steady_clock::now();
  // The header is 236 bytes with no blank line to end it; at 200 ms a byte it would take over 47
  // seconds, so a cut within 8 comes from the door and not from the end of the loop.
  const std::string cabeca = "POST /janela/rpc HTTP/1.1\r\nX-Lento: " + std::string(200, 'a');
  size_t i = 0;
  for (; i < cabeca.size() && gota.enviar(cabeca.substr(i, 1)); ++i) {
    if (i % 10 == 0) continua_a_servir();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_LT(i, cabeca.size());
  EXPECT_TRUE(gota.fechada());
  auto passou = std::chrono::steady_clock::now() - inicio;
  EXPECT_LT(passou, std::chrono::seconds(8));
  continua_a_servir();
}

TEST_F(PortaJanelaProcesso, DoisContentLengthDao400) {
  ClienteCru c(porta_);
  // The two lengths disagree, so the end of the body is unknown. Were one of them picked, bytes
  // beyond it could be taken for another request, hence the close after the 400.
  auto r = c.trocar("POST /janela/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token_ +
                    "\r\nContent-Length: 41\r\nContent-Length: 2\r\n\r\n"
                    R"({"method":"auth.sessao","params":null})");
  EXPECT_EQ(r.estado, 400);
  EXPECT_EQ(r.corpo, R"({"erro":"Pedido HTTP inválido: tamanho do corpo ambíguo."})");
  EXPECT_TRUE(r.fecha());
  continua_a_servir();
}

TEST_F(PortaJanelaProcesso, ReiniciarMantemPortaEToken) {
  // Keep-alive both ways: several calls on one connection.
  ClienteCru c(porta_);
  for (int i = 0; i < 3; ++i) {
    auto r = c.trocar(pedido(R"({"method":"auth.sessao","params":null})"));
    EXPECT_EQ(r.estado, 200);
    EXPECT_FALSE(r.fecha());
  }
  EXPECT_EQ(c.trocar(teste::post_json("/janela/reiniciar", "{}", "Authorization: Bearer " + token_ + "\r\n")).estado,
            200);
  // The new process announces itself on the same output.
  auto inicio = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - inicio < std::chrono::seconds(20)) {
    auto saida = processo_->saida();
    // SetUp already saw the first announcement, so the search starts one character after it and
    // finds only a second one. After 20 seconds the loop just ends and the checks below decide.
    if (saida.find("Mercalo a servir em", saida.find("Mercalo a servir em") + 1) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Json j = ler_json(teste::ler_ficheiro(pasta_ / "dados" / "porta-janela.json"));
  EXPECT_EQ(j["porta"], porta_);
  EXPECT_EQ(j["token"], token_);
  continua_a_servir();
  EXPECT_EQ(processo_->terminar(), 0) << processo_->erros();
}

}  // namespace
}  // namespace mercalo

#include <gtest/gtest.h>

#include <thread>

#include "apoio/certificados.h"
#include "apoio/servidores_falsos.h"
#include "core/erro.h"
#include "http/cliente.h"
#include "http/servidor.h"

namespace mercalo {
namespace {

// Sends raw bytes to the port and returns everything the server answers until it closes.
std::string troca_crua(uint16_t porta, const std::string& bytes) {
  Ligacao lig = abrir_ligacao_http("127.0.0.1", porta, 5, false);
  lig.escrever(bytes);
  std::string resposta;
  char bloco[4096];
  while (size_t n = lig.ler(bloco, sizeof bloco)) resposta.append(bloco, n);
  return resposta;
}

ServidorHttp::Tratador eco(std::vector<PedidoHttp>& vistos, std::mutex& trinco) {
  return [&](const PedidoHttp& p) {
    std::lock_guard t(trinco);
    vistos.push_back(p);
    return RespostaHttp{200, p.metodo + " " + p.corpo, {{"Content-Type", "text/plain"}, {"Content-Length", "999"}}};
  };
}

TEST(ServidorHttp, LePedidoEEscreveRespostaCompleta) {
  std::vector<PedidoHttp> vistos;
  std::mutex trinco;
  ServidorHttp servidor({}, eco(vistos, trinco));
  ASSERT_NE(servidor.porta(), 0);

  std::string r = troca_crua(servidor.porta(),
                             "POST /api/v1/x?a=1&b=2 HTTP/1.1\r\nHost: loja\r\nX-Assinatura: abc\r\n"
                             "content-length: 5\r\n\r\nhello");
  EXPECT_EQ(r, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\nConnection: close\r\n\r\n"
               "POST hello");
  ASSERT_EQ(vistos.size(), 1u);
  const auto& p = vistos[0];
  EXPECT_EQ(p.metodo, "POST");
  EXPECT_EQ(p.alvo, "/api/v1/x?a=1&b=2");
  EXPECT_EQ(p.caminho(), "/api/v1/x");
  EXPECT_EQ(p.consulta(), "a=1&b=2");
  EXPECT_EQ(p.cabecalho("x-assinatura"), "abc");
  EXPECT_EQ(p.cabecalho("X-ASSINATURA"), "abc");
  EXPECT_EQ(p.endereco_remoto, "127.0.0.1");

  // A chunked body, sent in pieces, is joined; HEAD gets the length but no body.
  {
    Ligacao lig = abrir_ligacao_http("127.0.0.1", servidor.porta(), 5, false);
    lig.escrever("PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lig.escrever("2;x=1\r\nde\r\n0\r\n\r\n");
    std::string resposta;
    char bloco[4096];
    while (size_t n = lig.ler(bloco, sizeof bloco)) resposta.append(bloco, n);
    EXPECT_TRUE(resposta.ends_with("\r\n\r\nPUT abcde")) << resposta;
  }
  EXPECT_EQ(troca_crua(servidor.porta(), "HEAD / HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\n");
}

TEST(ServidorHttp, PedidosRecusadosSemChamarOTratador) {
  std::vector<PedidoHttp> vistos;
  std::mutex trinco;
  OpcoesServidorHttp op;
  op.corpo_maximo = 100;
  op.cabeca_maxima = 1024;
  ServidorHttp servidor(op, eco(vistos, trinco));
  struct Caso {
    std::string pedido, estado;
  } casos[] = {
      {"POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n", "HTTP/1.1 413 Content Too Large\r\n"},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(200, '1'), "HTTP/1.1 413 "},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + std::string(64, 'a') + "\r\n40\r\n" +
           std::string(64, 'a') + "\r\n0\r\n\r\n",
       "HTTP/1.1 413 "},
      {"POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "HTTP/1.1 400 "},
      {"GET /\r\n\r\n", "HTTP/1.1 400 "},
      {"GET / SPDY/3\r\n\r\n", "HTTP/1.1 400 "},
      {"GET / HTTP/1.1\r\nX: " + std::string(2000, 'x') + "\r\n\r\n", "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
  };
  for (const auto& c : casos) {
    std::string r = troca_crua(servidor.porta(), c.pedido);
    EXPECT_TRUE(r.starts_with(c.estado)) << c.pedido.substr(0, 60) << " -> " << r;
    EXPECT_NE(r.find("Content-Length: 0\r\nConnection: close\r\n\r\n"), std::string::npos) << r;
  }
  EXPECT_TRUE(vistos.empty());
}

TEST(ServidorHttp, FalhaDoTratadorDa500EContinuaAAtender) {
  ServidorHttp servidor({}, [](const PedidoHttp& p) -> RespostaHttp {
    if (p.caminho() == "/falha") throw erro_msg("Isto falhou.");
    return {204, "ignorado", {}};
  });
  std::string url = "http://127.0.0.1:" + std::to_string(servidor.porta());
  auto r = pedido_http("GET", url + "/falha", {}, std::nullopt, 5);
  EXPECT_EQ(r.estado, 500);
  EXPECT_EQ(r.corpo, "Erro interno do servidor.");
  EXPECT_EQ(troca_crua(servidor.porta(), "GET / HTTP/1.1\r\n\r\n"), "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
}

TEST(ServidorHttp, EsperaPor100ContinueERespondeAoCliente) {
  ServidorHttp servidor({}, [](const PedidoHttp& p) { return RespostaHttp{200, p.corpo, {}}; });
  Ligacao lig = abrir_ligacao_http("127.0.0.1", servidor.porta(), 5, false);
  lig.escrever("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
  char bloco[64];
  std::string interim(bloco, lig.ler(bloco, sizeof bloco));
  EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
  lig.escrever("abc");
  std::string resto;
  while (size_t n = lig.ler(bloco, sizeof bloco)) resto.append(bloco, n);
  EXPECT_TRUE(resto.ends_with("\r\n\r\nabc")) << resto;
}

TEST(ServidorHttp, ComTls) {
  teste::AutoridadeDeTeste autoridade;
  teste::ConfiarEm confianca(autoridade);
  auto par = autoridade.emitir();
  OpcoesServidorHttp op;
  op.certificado_pem = par.certificado_pem;
  op.chave_pem = par.chave_pem;
  ServidorHttp servidor(op, [](const PedidoHttp& p) { return RespostaHttp{200, "seguro " + p.caminho(), {}}; });
  auto r = pedido_http("GET", "https://localhost:" + std::to_string(servidor.porta()) + "/x", {}, std::nullopt, 5);
  EXPECT_EQ(r.corpo, "seguro /x");

  OpcoesServidorHttp mau;
  mau.certificado_pem = par.certificado_pem;
  mau.chave_pem = autoridade.emitir().chave_pem;  // another certificate's key
  try {
    ServidorHttp s(mau, [](const PedidoHttp&) { return RespostaHttp{}; });
    ADD_FAILURE();
  } catch (const Erro& e) {
    EXPECT_TRUE(e.mensagem().starts_with("Certificado TLS do servidor inválido: ")) << e.mensagem();
  }
}

TEST(ServidorHttp, PararNaoEsperaPorLigacoesParadas) {
  OpcoesServidorHttp op;
  op.tempo_limite = std::chrono::seconds(30);
  auto servidor = std::make_unique<ServidorHttp>(op, [](const PedidoHttp&) { return RespostaHttp{}; });
  // Two clients connected, one silent and one half-way through its head.
  Ligacao calado = abrir_ligacao_http("127.0.0.1", servidor->porta(), 5, false);
  Ligacao a_meio = abrir_ligacao_http("127.0.0.1", servidor->porta(), 5, false);
  a_meio.escrever("GET / HTTP/1.1\r\nHo");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto inicio = std::chrono::steady_clock::now();
  servidor.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
  char c;
  EXPECT_EQ(calado.ler(&c, 1), 0u);  // closed without an answer
}

TEST(ServidorHttp, PedidoQueChegaAosPoucosTemUmPrazoTotal) {
  OpcoesServidorHttp op;
  op.tempo_limite = std::chrono::milliseconds(400);
  std::atomic<int> atendidos{0};
  ServidorHttp servidor(op, [&](const PedidoHttp&) {
    ++atendidos;
    return RespostaHttp{};
  });
  // Each byte within the time-out, the whole head far beyond it.
  Ligacao lig = abrir_ligacao_http("127.0.0.1", servidor.porta(), 5, false);
  auto inicio = std::chrono::steady_clock::now();
  try {
    for (char c : std::string("GET / HTTP/1.1\r\nX-Lento: abcdefghij\r\n\r\n")) {
      lig.escrever({&c, 1});
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  } catch (const FalhaLigacao&) {
    // The server may already have closed.
  }
  char bloco[256];
  size_t n = 0;
  try {
    n = lig.ler(bloco, sizeof bloco);
  } catch (const FalhaLigacao&) {
  }
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(atendidos, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(6));
}

TEST(ServidorHttp, PortaOcupadaEPortaLivre) {
  ServidorHttp a({}, [](const PedidoHttp&) { return RespostaHttp{}; });
  ServidorHttp b({}, [](const PedidoHttp&) { return RespostaHttp{}; });
  EXPECT_NE(a.porta(), b.porta());
  OpcoesServidorHttp op;
  op.porta = a.porta();
  try {
    ServidorHttp c(op, [](const PedidoHttp&) { return RespostaHttp{}; });
    ADD_FAILURE();
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(),
              "Não foi possível abrir o servidor em 127.0.0.1:" + std::to_string(a.porta()) + ": Address already in use");
  }
}

}  // namespace
}  // namespace mercalo

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <new>
#include <thread>
#include <vector>

#include "apoio/certificados.h"
#include "apoio/http_cru.h"
#include "apoio/servidores_falsos.h"
#include "core/erro.h"
#include "core/faixa_lenta.h"
#include "core/memoria.h"
#include "http/cliente.h"
#include "http/servidor.h"
#include "state/trabalho_bloqueante.h"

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

RotaHttp::Tratador eco(std::vector<PedidoHttp>& vistos, std::mutex& trinco) {
  return [&](const PedidoHttp& p) {
    std::lock_guard t(trinco);
    vistos.push_back(p);
    return RespostaHttp{200, p.metodo + " " + p.corpo, {{"Content-Type", "text/plain"}, {"Content-Length", "999"}}};
  };
}

// One route for every method and path.
std::vector<RotaHttp> todas(RotaHttp::Tratador tratar, size_t corpo_maximo = 1 << 20) {
  return {RotaHttp{"", "*", corpo_maximo, {}, std::move(tratar)}};
}

TEST(ServidorHttp, LePedidoEEscreveRespostaCompleta) {
  std::vector<PedidoHttp> vistos;
  std::mutex trinco;
  ServidorHttp servidor({}, todas(eco(vistos, trinco)));
  ASSERT_NE(servidor.porta(), 0);

  std::string r = troca_crua(servidor.porta(),
                             "POST /api/v1/x?a=1&b=2 HTTP/1.1\r\nHost: loja\r\nX-Assinatura: abc\r\n"
                             "content-length: 5\r\nConnection: close\r\n\r\nhello");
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
  EXPECT_EQ(troca_crua(servidor.porta(), "HEAD / HTTP/1.1\r\nConnection: close\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\n");
}

TEST(ServidorHttp, PedidosRecusadosSemChamarOTratador) {
  std::vector<PedidoHttp> vistos;
  std::mutex trinco;
  OpcoesServidorHttp op;
  op.cabeca_maxima = 1024;
  ServidorHttp servidor(op, todas(eco(vistos, trinco), 100));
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
      // The body's framing must be unambiguous.
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", "HTTP/1.1 400 "},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 400 "},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       "HTTP/1.1 400 "},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nabc", "HTTP/1.1 400 "},
  };
  for (const auto& c : casos) {
    std::string r = troca_crua(servidor.porta(), c.pedido);
    EXPECT_TRUE(r.starts_with(c.estado)) << c.pedido.substr(0, 60) << " -> " << r;
    // Closed, with a short JSON sentence.
    EXPECT_NE(r.find("\r\nConnection: close\r\n\r\n{\"erro\":\""), std::string::npos) << r;
    EXPECT_NE(r.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos) << r;
  }
  EXPECT_TRUE(vistos.empty());
}

TEST(ServidorHttp, FalhaDoTratadorDa500EContinuaAAtender) {
  ServidorHttp servidor({}, todas([](const PedidoHttp& p) -> RespostaHttp {
                          if (p.caminho() == "/falha") throw erro_msg("Isto falhou.");
                          return {204, "ignorado", {}};
                        }));
  std::string url = "http://127.0.0.1:" + std::to_string(servidor.porta());
  auto r = pedido_http("GET", url + "/falha", {}, std::nullopt, 5);
  EXPECT_EQ(r.estado, 500);
  EXPECT_EQ(r.corpo, "Erro interno do servidor.");
  EXPECT_EQ(troca_crua(servidor.porta(), "GET / HTTP/1.1\r\nConnection: close\r\n\r\n"),
            "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
}

// Running out of memory costs the one call: while authorising its head or
// handling it, the call gets 503 with the sentence, and the server, its
// threads and the connection's neighbours go on.
TEST(ServidorHttp, SemMemoriaDa503SoAEssaChamada) {
  std::vector<RotaHttp> rotas = {
      RotaHttp{"", "/cabeca", 100, [](const PedidoHttp&) -> std::optional<RecusaHttp> { throw std::bad_alloc(); },
               [](const PedidoHttp&) { return RespostaHttp{204, "", {}}; }},
      RotaHttp{"", "*", 100, {}, [](const PedidoHttp& p) -> RespostaHttp {
                 if (p.caminho() == "/enorme") throw std::bad_alloc();
                 return {204, "", {}};
               }}};
  OpcoesServidorHttp op;
  op.fios = 1;
  ServidorHttp servidor(op, std::move(rotas));
  for (const char* caminho : {"/enorme", "/cabeca"}) {
    std::string r = troca_crua(servidor.porta(), std::string("GET ") + caminho + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(r.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << r;
    EXPECT_TRUE(r.ends_with("{\"erro\":\"" + std::string(kErroSemMemoriaHttp) + "\"}")) << r;
  }
  EXPECT_EQ(troca_crua(servidor.porta(), "GET / HTTP/1.1\r\nConnection: close\r\n\r\n"),
            "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
}

TEST(ServidorHttp, EsperaPor100ContinueERespondeAoCliente) {
  ServidorHttp servidor({}, todas([](const PedidoHttp& p) { return RespostaHttp{200, p.corpo, {}}; }));
  Ligacao lig = abrir_ligacao_http("127.0.0.1", servidor.porta(), 5, false);
  lig.escrever("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\nConnection: close\r\n\r\n");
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
  ServidorHttp servidor(op, todas([](const PedidoHttp& p) { return RespostaHttp{200, "seguro " + p.caminho(), {}}; }));
  auto r = pedido_http("GET", "https://localhost:" + std::to_string(servidor.porta()) + "/x", {}, std::nullopt, 5);
  EXPECT_EQ(r.corpo, "seguro /x");

  OpcoesServidorHttp mau;
  mau.certificado_pem = par.certificado_pem;
  mau.chave_pem = autoridade.emitir().chave_pem;  // another certificate's key
  try {
    ServidorHttp s(mau, todas([](const PedidoHttp&) { return RespostaHttp{}; }));
    ADD_FAILURE();
  } catch (const Erro& e) {
    EXPECT_TRUE(e.mensagem().starts_with("Certificado TLS do servidor inválido: ")) << e.mensagem();
  }
}

TEST(ServidorHttp, PararNaoEsperaPorLigacoesParadas) {
  auto servidor = std::make_unique<ServidorHttp>(OpcoesServidorHttp{},
                                                 todas([](const PedidoHttp&) { return RespostaHttp{}; }));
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
  op.prazos.cabeca = std::chrono::milliseconds(400);
  std::atomic<int> atendidos{0};
  ServidorHttp servidor(op, todas([&](const PedidoHttp&) {
                          ++atendidos;
                          return RespostaHttp{};
                        }));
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

TEST(ServidorHttp, MantemALigacaoEntrePedidos) {
  std::vector<PedidoHttp> vistos;
  std::mutex trinco;
  ServidorHttp servidor({}, todas(eco(vistos, trinco)));
  teste::ClienteCru c(servidor.porta());
  // Two requests written at once, then a third: one connection serves them all.
  c.enviar("POST /a HTTP/1.1\r\nContent-Length: 1\r\n\r\nxGET /b HTTP/1.1\r\n\r\n");
  auto a = c.ler();
  auto b = c.ler();
  EXPECT_EQ(a.corpo, "POST x");
  EXPECT_EQ(b.corpo, "GET ");
  EXPECT_FALSE(a.fecha() || b.fecha()) << b.cabeca;
  auto r = c.trocar("GET /c HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(r.estado, 200);
  EXPECT_TRUE(r.fecha());
  EXPECT_TRUE(c.fechada());

  // HTTP/1.0 closes unless keep-alive is asked for.
  teste::ClienteCru velho(servidor.porta());
  r = velho.trocar("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_NE(r.cabeca.find("\r\nConnection: keep-alive"), std::string::npos) << r.cabeca;
  r = velho.trocar("GET / HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(r.fecha());
  EXPECT_TRUE(velho.fechada());
  EXPECT_EQ(vistos.size(), 5u);
}

// An answer larger than the socket takes at once, to a client that reads it
// late, arrives whole and in order, and the connection then serves its next
// request.
TEST(ServidorHttp, RespostaGrandeChegaInteiraNumaLigacaoMantida) {
  std::string grande(16 << 20, '\0');
  for (size_t i = 0; i < grande.size(); ++i) grande[i] = char('a' + (i * 7 + i / 4096) % 26);
  ServidorHttp servidor({}, todas([&](const PedidoHttp& p) {
                          return RespostaHttp{200, p.caminho() == "/grande" ? grande : "pequena", {}};
                        }));
  teste::ClienteCru c(servidor.porta(), std::chrono::seconds(20));
  c.enviar("GET /grande HTTP/1.1\r\n\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto r = c.ler();
  EXPECT_EQ(r.estado, 200);
  EXPECT_TRUE(r.corpo == grande) << r.corpo.size();
  EXPECT_FALSE(r.fecha());
  EXPECT_EQ(c.trocar("GET /pequena HTTP/1.1\r\n\r\n").corpo, "pequena");
}

// A server whose calls stopped gives back the memory they left free, however
// small their answers (the give-back after a large one does not run then).
TEST(ServidorHttp, EmRepousoDepoisDeChamadasDevolveAMemoriaLivre) {
  ServidorHttp servidor({}, todas([](const PedidoHttp&) { return RespostaHttp{200, "pequena", {}}; }));
  const uint64_t antes = vezes_memoria_devolvida().load();
  teste::ClienteCru c(servidor.porta(), std::chrono::seconds(20));
  EXPECT_EQ(c.trocar("GET / HTTP/1.1\r\n\r\n").corpo, "pequena");
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (vezes_memoria_devolvida().load() == antes && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(vezes_memoria_devolvida().load(), antes);
}

// The deadlines after an answer hold whether the call was quick or outlasted
// the head's deadline: an idle connection is closed after its idle time, one
// that starts a request and stalls after the head's.
TEST(ServidorHttp, PrazosDepoisDeUmaResposta) {
  OpcoesServidorHttp op;
  op.prazos.cabeca = std::chrono::milliseconds(200);
  op.prazos.ocioso = std::chrono::milliseconds(400);
  ServidorHttp servidor(op, todas([](const PedidoHttp& p) {
                          if (p.caminho() == "/demorada") std::this_thread::sleep_for(std::chrono::milliseconds(500));
                          return RespostaHttp{200, "ok", {}};
                        }));
  for (const char* caminho : {"/rapida", "/demorada"}) {
    for (bool comeca : {false, true}) {
      SCOPED_TRACE(std::string(caminho) + (comeca ? " e pedido parado" : " e ociosa"));
      teste::ClienteCru c(servidor.porta());
      ASSERT_EQ(c.trocar(std::string("GET ") + caminho + " HTTP/1.1\r\n\r\n").estado, 200);
      auto t0 = std::chrono::steady_clock::now();
      if (comeca) c.enviar("GET / HTTP/1.1\r\n");
      EXPECT_TRUE(c.fechada());
      auto demora = std::chrono::steady_clock::now() - t0;
      EXPECT_GE(demora, std::chrono::milliseconds(150));
      EXPECT_LT(demora, std::chrono::milliseconds(comeca ? 350 : 550) + std::chrono::milliseconds(1000));
    }
  }
}

TEST(ServidorHttp, RotasVerificamACabecaAntesDoCorpo) {
  std::atomic<int> chamadas{0};
  auto contar = [&](const PedidoHttp& p) {
    ++chamadas;
    return RespostaHttp{200, p.metodo + " " + p.caminho() + " " + p.corpo, {}};
  };
  auto chave = [](const PedidoHttp& p) -> std::optional<RecusaHttp> {
    if (p.cabecalho("X-Chave") != "certa") return RecusaHttp{401, "Chave em falta."};
    EXPECT_TRUE(p.corpo.empty());
    return std::nullopt;
  };
  ServidorHttp servidor({}, {{"POST", "/guardar", 10, chave, contar},
                             {"GET", "/ficheiros/*", 0, {}, contar},
                             {"GET", "/ficheiros/exacto", 0, {}, [](const PedidoHttp&) {
                                return RespostaHttp{200, "exacto", {}};
                              }}});
  struct Caso {
    std::string pedido;
    uint16_t estado;
    std::string corpo;
    bool fecha;
  } casos[] = {
      {"POST /guardar HTTP/1.1\r\nX-Chave: certa\r\nContent-Length: 3\r\n\r\nabc", 200, "POST /guardar abc", false},
      {"GET /ficheiros/a/b.js HTTP/1.1\r\n\r\n", 200, "GET /ficheiros/a/b.js ", false},
      {"GET /ficheiros/exacto HTTP/1.1\r\n\r\n", 200, "exacto", false},
      {"GET /outro HTTP/1.1\r\n\r\n", 404, R"({"erro":"Não encontrado."})", false},
      {"PUT /guardar HTTP/1.1\r\n\r\n", 405, R"({"erro":"Método não permitido."})", false},
      // Refused on the head: the announced body is never waited for.
      {"POST /guardar HTTP/1.1\r\nContent-Length: 5\r\n\r\n", 401, R"({"erro":"Chave em falta."})", true},
      {"POST /guardar HTTP/1.1\r\nX-Chave: certa\r\nContent-Length: 11\r\n\r\n", 413,
       R"({"erro":"Corpo do pedido demasiado grande."})", true},
      {"POST /guardar HTTP/1.1\r\n\r\n", 401, R"({"erro":"Chave em falta."})", false},
  };
  for (const auto& c : casos) {
    teste::ClienteCru cliente(servidor.porta());
    auto r = cliente.trocar(c.pedido);
    EXPECT_EQ(r.estado, c.estado) << c.pedido;
    EXPECT_EQ(r.corpo, c.corpo) << c.pedido;
    EXPECT_EQ(r.fecha(), c.fecha) << c.pedido;
  }
  EXPECT_EQ(chamadas, 2);
}

TEST(ServidorHttp, AcimaDoLimiteDeLigacoesResponde503) {
  OpcoesServidorHttp op;
  op.ligacoes_maximas = 3;
  ServidorHttp servidor(op, todas([](const PedidoHttp&) { return RespostaHttp{200, "ok", {}}; }));
  std::vector<std::unique_ptr<teste::ClienteCru>> ocupadas;
  for (int i = 0; i < 3; ++i) {
    ocupadas.push_back(std::make_unique<teste::ClienteCru>(servidor.porta()));
    EXPECT_EQ(ocupadas.back()->trocar("GET / HTTP/1.1\r\n\r\n").estado, 200);
  }
  for (int i = 0; i < 2; ++i) {
    teste::ClienteCru a_mais(servidor.porta());
    auto r = a_mais.trocar("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(r.estado, 503);
    EXPECT_TRUE(r.fecha());
    EXPECT_NE(r.corpo.find("\"erro\""), std::string::npos);
    EXPECT_TRUE(a_mais.fechada());
  }
  // The connections within the cap go on; one closed frees a place.
  EXPECT_EQ(ocupadas[0]->trocar("GET / HTTP/1.1\r\n\r\n").estado, 200);
  ocupadas.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  teste::ClienteCru nova(servidor.porta());
  EXPECT_EQ(nova.trocar("GET / HTTP/1.1\r\n\r\n").estado, 200);
}

// A client that read its answer and saw the server's end has its place back
// at once, even before its own end reaches the server.
TEST(ServidorHttp, RespostaEntregueComFechoLibertaOLugar) {
  for (bool por_endereco : {false, true}) {
    SCOPED_TRACE(por_endereco ? "limite por endereço" : "limite do servidor");
    OpcoesServidorHttp op;
    op.ligacoes_maximas = por_endereco ? 10 : 1;
    op.ligacoes_por_endereco = por_endereco ? 1 : 0;
    op.limitar_locais = true;
    ServidorHttp servidor(op, todas([](const PedidoHttp&) { return RespostaHttp{200, "ok", {}}; }));
    teste::ClienteCru primeira(servidor.porta());
    EXPECT_EQ(primeira.trocar("GET / HTTP/1.1\r\nConnection: close\r\n\r\n").estado, 200);
    ASSERT_TRUE(primeira.fechada());  // the server's end arrived; this side stays open
    for (int i = 0; i < 3; ++i) {
      teste::ClienteCru seguinte(servidor.porta());
      EXPECT_EQ(seguinte.trocar("GET / HTTP/1.1\r\nConnection: close\r\n\r\n").estado, 200);
      EXPECT_TRUE(seguinte.fechada());
    }
  }
}

TEST(ServidorHttp, PrazosCortamClientesLentosSemPararOsOutros) {
  OpcoesServidorHttp op;
  op.fios = 1;  // one worker: a stalled client must not hold it
  op.prazos.cabeca = std::chrono::milliseconds(600);
  op.prazos.corpo = std::chrono::milliseconds(600);
  op.prazos.ocioso = std::chrono::milliseconds(800);
  ServidorHttp servidor(op, todas([](const PedidoHttp& p) { return RespostaHttp{200, p.corpo, {}}; }));
  auto inicio = std::chrono::steady_clock::now();

  // After its answer, a client trickles a byte every 100 ms.
  teste::ClienteCru gota(servidor.porta());
  EXPECT_EQ(gota.trocar("GET / HTTP/1.1\r\n\r\n").estado, 200);
  // A client that stops half-way through its body, and one that stays idle.
  teste::ClienteCru corpo_parado(servidor.porta());
  corpo_parado.enviar("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  teste::ClienteCru ocioso(servidor.porta());

  std::string cabeca = "GET / HTTP/1.1\r\nX-Lento: " + std::string(40, 'a');
  bool cortado = false;
  for (size_t i = 0; i < cabeca.size() && !cortado; ++i) {
    cortado = !gota.enviar(cabeca.substr(i, 1));
    // Meanwhile others are served at once.
    if (i % 5 == 0) {
      teste::ClienteCru outro(servidor.porta());
      auto t0 = std::chrono::steady_clock::now();
      EXPECT_EQ(outro.trocar(teste::post_json("/", "{}")).corpo, "{}");
      EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gota.fechada());
  EXPECT_EQ(gota.ler().estado, 0);
  EXPECT_TRUE(corpo_parado.fechada());
  EXPECT_TRUE(ocioso.fechada());
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
}

TEST(ServidorHttp, PortaOcupadaEPortaLivre) {
  ServidorHttp a({}, todas([](const PedidoHttp&) { return RespostaHttp{}; }));
  ServidorHttp b({}, todas([](const PedidoHttp&) { return RespostaHttp{}; }));
  EXPECT_NE(a.porta(), b.porta());
  OpcoesServidorHttp op;
  op.porta = a.porta();
  try {
    ServidorHttp c(op, todas([](const PedidoHttp&) { return RespostaHttp{}; }));
    ADD_FAILURE();
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(),
              "Não foi possível abrir o servidor em 127.0.0.1:" + std::to_string(a.porta()) + ": Address already in use");
  }
}

TEST(ServidorHttp, UmPedidoPorLigacaoComCabecalhosPelaOrdemDada) {
  OpcoesServidorHttp op;
  op.manter_ligacoes = false;
  op.enderecos_opcionais = {"127.0.0.2", "192.0.2.1"};  // the second is not this machine's: left out
  ServidorHttp servidor(op, todas([](const PedidoHttp&) {
                          RespostaHttp r{200, "ok", {{"A", "1"}, {"Content-Length", ""}, {"B", "2"}, {"Connection", ""}}};
                          r.razao = "Pronto";
                          return r;
                        }));
  const std::string esperado = "HTTP/1.1 200 Pronto\r\nA: 1\r\nContent-Length: 2\r\nB: 2\r\nConnection: close\r\n\r\nok";
  EXPECT_EQ(troca_crua(servidor.porta(), "GET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n"), esperado);
  Ligacao outra = abrir_ligacao_http("127.0.0.2", servidor.porta(), 5, false);
  outra.escrever("GET / HTTP/1.1\r\n\r\n");
  std::string resposta;
  char bloco[4096];
  while (size_t n = outra.ler(bloco, sizeof bloco)) resposta.append(bloco, n);
  EXPECT_EQ(resposta, esperado);

  op.erro_ao_abrir = [](std::string_view texto) { return "Porta ocupada: " + std::string(texto); };
  op.porta = servidor.porta();
  try {
    ServidorHttp segundo(op, {});
    ADD_FAILURE();
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(), "Porta ocupada: Address already in use");
  }
}

TEST(ServidorHttp, PedidosInterrompidosRespondidosQuandoPedido) {
  OpcoesServidorHttp op;
  op.responder_interrompidos = true;
  op.prazos.ocioso = op.prazos.cabeca = op.prazos.corpo = std::chrono::milliseconds(300);
  std::mutex trinco;
  std::vector<MotivoRecusaHttp> motivos;
  op.recusa = [&](const RecusaNucleoHttp& r) {
    std::lock_guard t(trinco);
    motivos.push_back(r.motivo);
    EXPECT_EQ(r.endereco_remoto, "127.0.0.1");
    return RespostaHttp{r.estado, r.erro, {}};
  };
  ServidorHttp servidor(op, todas([](const PedidoHttp& p) { return RespostaHttp{200, p.corpo, {}}; }));
  using M = MotivoRecusaHttp;
  struct Caso {
    std::string bytes;
    bool fechar_envio;
    M motivo;
    std::string resposta;
  } casos[] = {
      {"", true, M::Incompleto, "Pedido incompleto."},
      {"GET / HTTP/1.1\r\n", true, M::Incompleto, "Pedido incompleto."},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", true, M::CorpoIncompleto, "Corpo do pedido incompleto."},
      {"", false, M::Interrompido, "Pedido interrompido."},
      {"GET / HTTP/1.1\r\n", false, M::Demorado, "O pedido demorou demasiado a chegar."},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", false, M::Demorado, "O pedido demorou demasiado a chegar."},
      {"GET / HTTP/1.1\r\nContent-Length: x\r\n\r\n", false, M::TamanhoInvalido, "Pedido HTTP inválido: tamanho do corpo ilegível."},
      {"GET / HTTP/2\r\n\r\n", false, M::VersaoInvalida, "Pedido HTTP inválido."},
      {"GET /\r\n\r\n", false, M::LinhaInvalida, "Pedido HTTP inválido."},
  };
  for (const auto& c : casos) {
    teste::ClienteCru cliente(servidor.porta());
    if (!c.bytes.empty()) cliente.enviar(c.bytes);
    if (c.fechar_envio) ::shutdown(cliente.ligacao().fd(), SHUT_WR);
    auto r = cliente.ler();
    EXPECT_EQ(r.estado, 400) << c.resposta;
    EXPECT_EQ(r.corpo, c.resposta);
    std::lock_guard t(trinco);
    ASSERT_FALSE(motivos.empty());
    EXPECT_EQ(motivos.back(), c.motivo) << c.resposta;
  }
  // Between kept-alive requests, an idle connection just closes.
  teste::ClienteCru mantida(servidor.porta());
  EXPECT_EQ(mantida.trocar("GET / HTTP/1.1\r\n\r\n").estado, 200);
  size_t antes = motivos.size();
  ::shutdown(mantida.ligacao().fd(), SHUT_WR);
  EXPECT_TRUE(mantida.fechada());
  std::lock_guard t(trinco);
  EXPECT_EQ(motivos.size(), antes);
}

// Handlers held inside until the test lets them go (or a time passes).
struct Comporta {
  std::mutex trinco;
  std::condition_variable mudou;
  size_t dentro = 0;
  bool aberta = false;

  // Enters and waits; true when let go, false when the time passed.
  bool esperar(std::chrono::milliseconds tempo) {
    std::unique_lock l(trinco);
    ++dentro;
    mudou.notify_all();
    return mudou.wait_for(l, tempo, [&] { return aberta; });
  }
  // Waits (at most 10 s) until n handlers are inside.
  bool com_dentro(size_t n) {
    std::unique_lock l(trinco);
    return mudou.wait_for(l, std::chrono::seconds(10), [&] { return dentro >= n; });
  }
  void abrir() {
    std::lock_guard l(trinco);
    aberta = true;
    mudou.notify_all();
  }
};

// A request sent on its own connection, its answer read on another thread.
std::future<teste::RespostaCrua> pedir_a_parte(uint16_t porta, std::string bytes) {
  return std::async(std::launch::async, [porta, bytes] {
    return teste::ClienteCru(porta, std::chrono::seconds(15)).trocar(bytes);
  });
}

// One network thread and two workers: a call held 2 s in its handler does not
// hold the quick call of another connection, which is answered while the slow
// one is still inside (within a few milliseconds on a quiet machine; the bound
// here leaves room for a loaded sanitizer build).
TEST(ServidorHttp, ChamadaLentaNaoAtrasaUmaRapidaNoutraLigacao) {
  Comporta comporta;
  std::atomic<bool> lenta_acabou{false};
  OpcoesServidorHttp op;
  op.fios = 1;
  op.trabalhadores = 2;
  ServidorHttp servidor(op, {RotaHttp{"GET", "/lenta", 0, {}, [&](const PedidoHttp&) {
                                        comporta.esperar(std::chrono::seconds(2));
                                        lenta_acabou = true;
                                        return RespostaHttp{200, "lenta", {}};
                                      }},
                             RotaHttp{"GET", "/rapida", 0, {}, [](const PedidoHttp&) {
                                        return RespostaHttp{200, "rapida", {}};
                                      }}});
  auto lenta = pedir_a_parte(servidor.porta(), "GET /lenta HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(comporta.com_dentro(1));
  teste::ClienteCru rapida(servidor.porta());
  auto t0 = std::chrono::steady_clock::now();
  auto r = rapida.trocar("GET /rapida HTTP/1.1\r\n\r\n");
  auto demora = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(r.corpo, "rapida");
  EXPECT_FALSE(lenta_acabou);
  EXPECT_LT(demora, std::chrono::milliseconds(500));
  // The same connection goes on while the slow call is still held.
  EXPECT_EQ(rapida.trocar("GET /rapida HTTP/1.1\r\n\r\n").corpo, "rapida");
  EXPECT_FALSE(lenta_acabou);
  comporta.abrir();
  EXPECT_EQ(lenta.get().corpo, "lenta");
}

// A stop while calls are inside their handlers: it takes no new connection,
// lets the calls end and writes each answer, whether the connection is kept
// or closes after it (the latter written by the connection's own thread,
// which the stop keeps running until then).
TEST(ServidorHttp, ParagemEscreveAsRespostasDasChamadasEmCurso) {
  Comporta comporta;
  OpcoesServidorHttp op;
  op.fios = 2;
  op.trabalhadores = 4;
  ServidorHttp servidor(op, todas([&](const PedidoHttp& p) {
    comporta.esperar(std::chrono::seconds(10));
    return RespostaHttp{200, "feito " + p.alvo, {}};
  }));
  const std::string pedidos[] = {"GET /mantida HTTP/1.1\r\n\r\n",
                                 "GET /fechada HTTP/1.1\r\nConnection: close\r\n\r\n",
                                 "GET /antiga HTTP/1.0\r\n\r\n"};
  std::vector<std::future<teste::RespostaCrua>> respostas;
  for (const auto& p : pedidos) respostas.push_back(pedir_a_parte(servidor.porta(), p));
  ASSERT_TRUE(comporta.com_dentro(std::size(pedidos)));
  const uint16_t porta = servidor.porta();
  auto paragem = std::async(std::launch::async, [&] { servidor.parar(); });
  // The stop has begun once the port takes no new connection.
  bool recusada = false;
  for (int i = 0; i < 200 && !recusada; ++i) {
    try {
      abrir_ligacao_http("127.0.0.1", porta, 5, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } catch (const std::exception&) {  // refused
      recusada = true;
    }
  }
  EXPECT_TRUE(recusada);
  comporta.abrir();
  paragem.get();
  for (size_t i = 0; i < std::size(pedidos); ++i) {
    auto r = respostas[i].get();
    EXPECT_EQ(r.estado, 200) << pedidos[i];
    EXPECT_EQ(r.corpo, "feito " + std::string(i == 0 ? "/mantida" : i == 1 ? "/fechada" : "/antiga")) << pedidos[i];
  }
}

// Two workers, one place in the slow lane: three slow calls held (one inside,
// two waiting for the slow place without holding a worker) leave the quick
// call of another connection a worker.
TEST(ServidorHttp, FaixaLentaCheiaNaoPrendeUmaChamadaRapida) {
  Comporta comporta;
  std::atomic<int> chegaram{0};
  OpcoesServidorHttp op;
  op.fios = 1;
  op.trabalhadores = 2;
  ServidorHttp servidor(op, {RotaHttp{"GET", "/lenta", 0, {}, [&](const PedidoHttp&) {
                                        ++chegaram;
                                        FaixaLenta lenta;
                                        comporta.esperar(std::chrono::seconds(10));
                                        return RespostaHttp{200, "lenta", {}};
                                      }},
                             RotaHttp{"GET", "/rapida", 0, {}, [](const PedidoHttp&) {
                                        return RespostaHttp{200, "rapida", {}};
                                      }}});
  std::vector<std::future<teste::RespostaCrua>> lentas;
  for (int i = 0; i < 3; ++i) lentas.push_back(pedir_a_parte(servidor.porta(), "GET /lenta HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(comporta.com_dentro(1));
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (chegaram < 3 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(chegaram, 3);  // none of them waits in the queue for a worker
  EXPECT_EQ(teste::ClienteCru(servidor.porta()).trocar("GET /rapida HTTP/1.1\r\n\r\n").corpo, "rapida");
  {
    std::lock_guard l(comporta.trinco);
    EXPECT_EQ(comporta.dentro, 1u);  // the slow lane's one place
  }
  comporta.abrir();
  for (auto& f : lentas) EXPECT_EQ(f.get().corpo, "lenta");
}

// The workers busy and the queue full: the next call is refused at once with
// 503 through the server's own refusal, and the queued one is served later.
TEST(ServidorHttp, FilaCheiaResponde503SemEsperar) {
  Comporta comporta;
  std::vector<MotivoRecusaHttp> motivos;
  std::mutex trinco;
  OpcoesServidorHttp op;
  op.fios = 2;
  op.trabalhadores = 1;
  op.fila_maxima = 1;
  op.recusa = [&](const RecusaNucleoHttp& r) {
    std::lock_guard t(trinco);
    motivos.push_back(r.motivo);
    return resposta_de_erro_http(r.estado, r.erro);
  };
  ServidorHttp servidor(op, todas([&](const PedidoHttp&) {
                          comporta.esperar(std::chrono::seconds(10));
                          return RespostaHttp{200, "ok", {}};
                        }));
  auto primeira = pedir_a_parte(servidor.porta(), "GET / HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(comporta.com_dentro(1));
  // One of the next two waits in the queue, the other finds it full.
  auto segunda = pedir_a_parte(servidor.porta(), "GET / HTTP/1.1\r\n\r\n");
  auto terceira = pedir_a_parte(servidor.porta(), "GET / HTTP/1.1\r\n\r\n");
  auto pronta = [](std::future<teste::RespostaCrua>& f) {
    return f.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready;
  };
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pronta(segunda) && !pronta(terceira) && std::chrono::steady_clock::now() < limite) {
  }
  auto& recusada = pronta(segunda) ? segunda : terceira;
  auto& servida = pronta(segunda) ? terceira : segunda;
  auto r = recusada.get();
  EXPECT_EQ(r.estado, 503);
  EXPECT_EQ(r.corpo, "{\"erro\":\"Servidor ocupado. Tente novamente dentro de momentos.\"}");
  EXPECT_TRUE(r.fecha());
  {
    std::lock_guard t(trinco);
    EXPECT_EQ(motivos, std::vector<MotivoRecusaHttp>{MotivoRecusaHttp::Ocupado});
  }
  comporta.abrir();
  EXPECT_EQ(primeira.get().estado, 200);
  EXPECT_EQ(servida.get().estado, 200);
}

// A handler waiting for blocking work leaves its worker to the next call: with
// one worker, three such waits run side by side and a quick call is answered
// meanwhile.
TEST(ServidorHttp, EsperaPorTrabalhoBloqueanteNaoOcupaOTrabalhador) {
  Comporta comporta;
  TrabalhoBloqueante bloqueante(4);
  OpcoesServidorHttp op;
  op.fios = 1;
  op.trabalhadores = 1;
  ServidorHttp servidor(op, {RotaHttp{"GET", "/espera", 0, {}, [&](const PedidoHttp&) {
                                        bool solta = bloqueante.correr(
                                            [&] { return comporta.esperar(std::chrono::seconds(10)); });
                                        return RespostaHttp{solta ? uint16_t(200) : uint16_t(504), "", {}};
                                      }},
                             RotaHttp{"GET", "/rapida", 0, {}, [](const PedidoHttp&) {
                                        return RespostaHttp{200, "rapida", {}};
                                      }}});
  std::vector<std::future<teste::RespostaCrua>> esperas;
  for (int i = 0; i < 3; ++i) esperas.push_back(pedir_a_parte(servidor.porta(), "GET /espera HTTP/1.1\r\n\r\n"));
  EXPECT_TRUE(comporta.com_dentro(3));
  EXPECT_EQ(teste::ClienteCru(servidor.porta()).trocar("GET /rapida HTTP/1.1\r\n\r\n").corpo, "rapida");
  comporta.abrir();
  for (auto& e : esperas) EXPECT_EQ(e.get().estado, 200);
}

// One address takes at most its share of the connections; the connection
// over it gets 503 and closes, and the others go on. This computer's own
// addresses have no share unless asked (a tunnel brings every client through
// them).
TEST(ServidorHttp, LigacoesPorEnderecoLimitadas) {
  for (bool limitar : {true, false}) {
    SCOPED_TRACE(limitar ? "com limite" : "local sem limite");
    OpcoesServidorHttp op;
    op.ligacoes_maximas = 10;
    op.ligacoes_por_endereco = 2;
    op.limitar_locais = limitar;
    ServidorHttp servidor(op, todas([](const PedidoHttp&) { return RespostaHttp{200, "ok", {}}; }));
    std::vector<std::unique_ptr<teste::ClienteCru>> abertas;
    for (int i = 0; i < 2; ++i) {
      abertas.push_back(std::make_unique<teste::ClienteCru>(servidor.porta()));
      EXPECT_EQ(abertas.back()->trocar("GET / HTTP/1.1\r\n\r\n").estado, 200);
    }
    teste::ClienteCru terceira(servidor.porta());
    auto r = terceira.trocar("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(r.estado, limitar ? 503 : 200);
    EXPECT_EQ(abertas[0]->trocar("GET / HTTP/1.1\r\n\r\n").estado, 200);
    if (!limitar) continue;
    EXPECT_TRUE(terceira.fechada());
    abertas.pop_back();  // one closed frees a place
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(teste::ClienteCru(servidor.porta()).trocar("GET / HTTP/1.1\r\n\r\n").estado, 200);
  }
}

}  // namespace
}  // namespace mercalo

/*
 * Runs the API server on a real local port and checks both the bytes it sends back and the rows it
 * leaves in api_pedidos. Most tests go through the fixture, which starts a server on a fresh
 * store, while troca_api sends raw bytes and collects the reply until the server closes. Further
 * tests hold connections open to reach the limit on simultaneous requests and check that threads
 * and descriptors return to their earlier numbers. The last test leaves the fixture aside and
 * takes the server through start, failed start, restart and stop.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <filesystem>
#include <thread>

#include "api/openapi.h"
#include "api/servidor.h"
#include "apoio/sqlite_de_teste.h"
#include "apoio/http_cru.h"
#include "apoio/loja_de_teste.h"
#include "core/json.h"
#include "http/cliente.h"

namespace mercalo::api {
namespace {

// Compared whole, so a change in header order or spacing fails the tests too. The body is exactly
// 22 bytes.
const std::string kSaudeCrua =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 22\r\n"
    "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nX-Mercalo-API: v1\r\nConnection: close\r\n\r\n"
    "{\"api\":\"v1\",\"ok\":true}";

// Writes the bytes (then, when asked, ends the sending side) and reads all
// that comes back until the server closes.
std::string troca_api(uint16_t porta, const std::string& bytes, bool fechar_envio = false) {
  // Connecting and writing happen outside the try below, so a refused connection throws to the
  // caller. atende relies on this.
  Ligacao lig = abrir_ligacao_http("127.0.0.1", porta, 5, false);
  lig.definir_tempos(std::chrono::seconds(5), std::chrono::seconds(5));
  if (!bytes.empty()) lig.escrever(bytes);
  // Only the sending half is closed: the server sees the end of the input, while its answer can
  // still be read.
  if (fechar_envio) ::shutdown(lig.fd(), SHUT_WR);
  std::string resposta;
  char bloco[4096];
  // A connection that breaks while being read ends the loop like a normal close, and the bytes
  // received until then are still returned.
  try {
    while (size_t n = lig.ler(bloco, sizeof bloco)) resposta.append(bloco, n);
  } catch (const FalhaLigacao&) {
  }
  return resposta;
}

// Finds a header by its exact spelling, case included, and returns "" when it is absent. The 4
// skips the leading line break and the ": " after the name.
std::string cabecalho_cru(const std::string& resposta, const std::string& nome) {
  size_t i = resposta.find("\r\n" + nome + ": ");
  if (i == std::string::npos) return "";
  i += nome.size() + 4;
  return resposta.substr(i, resposta.find("\r\n", i) - i);
}

// Parses what follows the first blank line. A reply without one gives an empty Json, so the
// caller's comparison fails instead of reading past the end.
Json corpo_cru(const std::string& resposta) {
  size_t i = resposta.find("\r\n\r\n");
  return i == std::string::npos ? Json() : ler_json_ou_nulo(resposta.substr(i + 4));
}

// Linux lists one entry per thread of the process in this directory.
size_t fios_do_processo() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Open descriptors other than files (sockets, pipes, event loops): the
// database pool's files grow with it, up to its own bound, and are left out.
size_t descritores_sem_ficheiros() {
  // Links of sockets and pipes read like "socket:[123]", without a leading slash. The descriptor
  // that the iteration itself opens points to a path under /proc, so it is not counted, and one
  // closed before its link is read is skipped through ec.
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto alvo = std::filesystem::read_symlink(e.path(), ec);
    if (!ec && !alvo.string().starts_with("/")) ++n;
  }
  return n;
}

// Gives each test its own store and a running server. The server is stopped in TearDown, before
// the members are destroyed, so it does not outlive the store it writes to.
class ServidorApiTeste : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port, and the return value is the port really bound.
  void SetUp() override { porta = iniciar_servidor_api(loja.estado_partilhado(), 0, false); }
  void TearDown() override { parar_servidor_api(); }

  int64_t linhas() { return *loja.pool().obter().inteiro("SELECT COUNT(*) FROM api_pedidos"); }
  // Needs at least one logged row, since the result is dereferenced unchecked. The highest id is
  // the latest request.
  Json ultima_linha() { return *loja.pool().obter().linha("SELECT * FROM api_pedidos ORDER BY id DESC LIMIT 1"); }

  teste::LojaDeTeste loja;
  uint16_t porta = 0;
};

TEST_F(ServidorApiTeste, SaudeSemRegistoNaFormaExacta) {
  // The variants cover extra slashes, an encoded letter, HTTP/1.0, a lower-case method and a wrong
  // key. All get identical bytes, so the health check does not depend on a valid key.
  for (std::string pedido : {"GET /api/v1/saude HTTP/1.1\r\nHost: x\r\n\r\n", "GET /api/v1/saude/ HTTP/1.1\r\n\r\n",
                             "GET /api/v1//saude HTTP/1.1\r\n\r\n", "GET /api/v1/sa%75de HTTP/1.1\r\n\r\n",
                             "GET /api/v1/saude HTTP/1.0\r\n\r\n",
                             "get /api/v1/saude HTTP/1.1\r\nAuthorization: Bearer errada\r\n\r\n"})
    EXPECT_EQ(troca_api(porta, pedido), kSaudeCrua) << pedido;
  EXPECT_EQ(linhas(), 0);
}

// The OpenAPI document over the wire: its bytes whole, with a wrong key too, unlogged.
TEST_F(ServidorApiTeste, OpenapiPelaRedeByteAByte) {
  const std::string documento(documento_openapi());
  const std::string r = troca_api(porta, "GET /api/v1/openapi.json HTTP/1.1\r\nX-API-Key: mc_errada\r\n\r\n");
  EXPECT_TRUE(r.starts_with("HTTP/1.1 200 OK\r\n")) << r.substr(0, 200);
  EXPECT_EQ(cabecalho_cru(r, "Content-Type"), "application/json; charset=utf-8");
  // Content-Length is compared with the size of the document in memory, so a body cut short or
  // re-encoded on the way would show.
  EXPECT_EQ(cabecalho_cru(r, "Content-Length"), std::to_string(documento.size()));
  const size_t corpo = r.find("\r\n\r\n");
  ASSERT_NE(corpo, std::string::npos);
  EXPECT_EQ(r.substr(corpo + 4), documento);
  EXPECT_EQ(linhas(), 0);
}

// Covers requests refused while they are being read, before any route is chosen. The oversized
// head is 19 bytes of start plus 65,518 of padding, 65,537 in all, one over the limit. Likewise
// 2097153 is one byte over 2 MB, and is refused from the header alone, as no body is sent. Cases
// that end early set fechar_envio, as otherwise the server would go on waiting for the rest.
TEST_F(ServidorApiTeste, RecusasAoLerRegistadasENumeradas) {
  struct Caso {
    std::string pedido;
    bool fechar_envio;
    std::string estado, mensagem;
  } casos[] = {
      {"GET / HTTP/1.1\r\nX: " + std::string(65536 - 19 + 1, 'x'), false,
       "431 Request Header Fields Too Large", "Cabeçalhos do pedido demasiado grandes."},
      {"GET /\r\n\r\n", false, "400 Bad Request", "Linha de pedido HTTP inválida."},
      {"GET /api/v1/saude HTTP/2.0\r\n\r\n", false, "400 Bad Request", "Só se aceita HTTP/1.x."},
      {"POST /api/v1/artigos HTTP/1.1\r\nContent-Length: -1\r\n\r\n", false, "400 Bad Request",
       "Content-Length inválido."},
      {"POST /api/v1/artigos HTTP/1.1\r\nContent-Length: 12a\r\n\r\n", false, "400 Bad Request",
       "Content-Length inválido."},
      {"POST /api/v1/artigos HTTP/1.1\r\nContent-Length: 2097153\r\n\r\n", false, "413 Payload Too Large",
       "O corpo do pedido excede 2 MB."},
      {"POST /api/v1/artigos HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n0\r\n\r\n", false,
       "400 Bad Request", "Corpo «chunked» inválido."},
      {"POST /api/v1/artigos HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", true, "400 Bad Request",
       "Corpo do pedido incompleto."},
      {"GET /api/v1/saude HTTP/1.1\r\nHost: x\r\n", true, "400 Bad Request", "Pedido incompleto."},
      {"", true, "400 Bad Request", "Pedido incompleto."},
  };
  for (const auto& c : casos) {
    std::string r = troca_api(porta, c.pedido, c.fechar_envio);
    SCOPED_TRACE(c.mensagem);
    EXPECT_TRUE(r.starts_with("HTTP/1.1 " + c.estado + "\r\n")) << r.substr(0, 200);
    Json corpo = corpo_cru(r);
    EXPECT_EQ(corpo["erro"]["mensagem"], c.mensagem);
    auto linha = ultima_linha();
    // The id of the log row appears in the body and in a header, so the row has to be written
    // before the reply is sent.
    EXPECT_EQ(corpo["erro"]["pedido"], linha["id"]);
    EXPECT_EQ(cabecalho_cru(r, "X-Mercalo-Pedido"), std::to_string(linha["id"].get<int64_t>()));
    // Method and path are logged as "?", because the request never became complete enough to be
    // trusted for them.
    EXPECT_EQ(linha["metodo"], "?");
    EXPECT_EQ(linha["caminho"], "?");
    EXPECT_EQ(linha["ip"], "127.0.0.1");
    EXPECT_TRUE(linha["chave_id"].is_null());
    // stoi stops at the first character that is not a digit, so "431 Request Header Fields Too
    // Large" gives 431.
    EXPECT_EQ(linha["estado"], std::stoi(c.estado));
    EXPECT_EQ(linha["erro"], c.mensagem);
  }
  EXPECT_EQ(linhas(), int64_t(std::size(casos)));
}

TEST_F(ServidorApiTeste, CabecaNoLimiteAindaSeLe) {
  teste::ClienteCru cliente(porta, std::chrono::milliseconds(300));
  std::string cabeca = "GET /api/v1/saude HTTP/1.1\r\nX: ";
  // The start of the head is 31 bytes, so 65,505 bytes of padding bring it to exactly 65,536.
  cabeca += std::string(65536 - cabeca.size(), 'x');
  ASSERT_TRUE(cliente.enviar(cabeca));
  // A state of 0 means that no reply came within the 300 ms wait.
  EXPECT_EQ(cliente.ler().estado, 0);  // 65,536 bytes without the end: still reading
  ASSERT_TRUE(cliente.enviar("x"));
  EXPECT_EQ(cliente.ler().estado, 431);
}

TEST_F(ServidorApiTeste, ContinuarSoComCorpoPorVirEChunkedComOutrasCodificacoes) {
  teste::ClienteCru espera(porta);
  // The value of Expect is written in capitals on purpose: it must match whatever its case.
  ASSERT_TRUE(espera.enviar("POST /api/v1/artigos HTTP/1.1\r\nExpect: 100-CONTINUE\r\nContent-Length: 2\r\n\r\n"));
  EXPECT_EQ(espera.ler().cabeca, "HTTP/1.1 100 Continue");
  ASSERT_TRUE(espera.enviar("{}"));
  // The 401 shows that the body was read and the request went on to the access checks, where the
  // missing key stopped it.
  EXPECT_EQ(espera.ler().estado, 401);

  std::string junto =
      troca_api(porta, "POST /api/v1/artigos HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n{}");
  // The body came along with the head, so no interim 100 is sent and the first line is already the
  // final answer.
  EXPECT_TRUE(junto.starts_with("HTTP/1.1 401 Unauthorized\r\n")) << junto;

  std::string chunked = troca_api(
      porta, "POST /api/v1/artigos HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
  // Chunked is recognized as the last of several codings. Reaching 401 proves that the chunks were
  // read to their end without a 400.
  EXPECT_TRUE(chunked.starts_with("HTTP/1.1 401 Unauthorized\r\n")) << chunked;
}

TEST_F(ServidorApiTeste, RotasDesconhecidasECaminhoRegistado) {
  for (std::string caminho : {"/api/v1x", "/API/v1/saude"}) {
    std::string r = troca_api(porta, "GET " + caminho + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(r.starts_with("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_EQ(corpo_cru(r)["erro"]["mensagem"], "Caminho desconhecido. A API está em /api/v1.");
  }
  std::string r = troca_api(porta, "GET /api/v1/artigos/1/2 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(corpo_cru(r)["erro"]["mensagem"], "Rota desconhecida: GET /api/v1/artigos/1/2.");
  // A path under the right prefix is logged as it was sent, even though no route matches it.
  EXPECT_EQ(ultima_linha()["caminho"], "/api/v1/artigos/1/2");

  // The log keeps the first 300 characters of the target, query included.
  std::string alvo = "/api/v1/artigos?q=" + std::string(400 - 18, 'a');
  // The target has 400 characters, 18 of path and query name and 382 of "a", so the row keeps
  // those 18 and the first 282 letters.
  troca_api(porta, "GET " + alvo + " HTTP/1.1\r\n\r\n");
  auto linha = ultima_linha();
  EXPECT_EQ(linha["caminho"], alvo.substr(0, 300));
  EXPECT_EQ(linha["metodo"], "GET");
  EXPECT_EQ(linha["estado"], 401);
  EXPECT_EQ(linha["erro"], "Falta a chave de API: envie «Authorization: Bearer mc_…» ou «X-API-Key: mc_…».");
}

TEST_F(ServidorApiTeste, EnderecoDoClientePorTrasDeUmProxyLocal) {
  troca_api(porta, "GET /api/v1/artigos HTTP/1.1\r\nX-Forwarded-For: 203.0.113.7, 10.0.0.1\r\n\r\n");
  EXPECT_EQ(ultima_linha()["ip"], "203.0.113.7");
  // "palavra" is not an address, so that header is passed over. X-Real-IP then wins over
  // X-Forwarded-For.
  troca_api(porta, "GET /api/v1/artigos HTTP/1.1\r\nCF-Connecting-IP: palavra\r\nX-Real-IP: 198.51.100.4\r\n"
                   "X-Forwarded-For: 203.0.113.7\r\n\r\n");
  EXPECT_EQ(ultima_linha()["ip"], "198.51.100.4");
}

TEST(EnderecoDoClienteApi, SoDeUmParLocalSeLeemOsCabecalhos) {
  std::map<std::string, std::string> encaminhado = {{"x-forwarded-for", "203.0.113.7"},
                                                    {"cf-connecting-ip", "2001:DB8::1"}};
  // A private network address is not this computer, so its headers are ignored just like those of
  // a public one.
  EXPECT_EQ(endereco_do_cliente("192.168.1.5", encaminhado), "192.168.1.5");
  EXPECT_EQ(endereco_do_cliente("2001:db8::9", encaminhado), "2001:db8::9");
  // From a loopback peer CF-Connecting-IP comes before X-Forwarded-For, and the address is
  // rewritten in its lower-case form.
  EXPECT_EQ(endereco_do_cliente("::1", encaminhado), "2001:db8::1");
  // A value with brackets and a port is not accepted as an address, so the peer's own address
  // stays.
  EXPECT_EQ(endereco_do_cliente("127.0.0.1", {{"x-real-ip", "[::1]:80"}}), "127.0.0.1");
  EXPECT_EQ(endereco_do_cliente("::ffff:192.168.1.20", {}), "192.168.1.20");
  // An IPv4 address mapped into IPv6 is reduced to plain IPv4 first, both for deciding that the
  // peer is local and for the value read from the header.
  EXPECT_EQ(endereco_do_cliente("::ffff:127.0.0.1", {{"x-real-ip", "::ffff:10.1.2.3"}}), "10.1.2.3");
}

TEST_F(ServidorApiTeste, ErroDaBaseFicaSoNoRegisto) {
  // Renaming the settings table makes the request fail inside the database while api_pedidos still
  // works, so the failure can be logged.
  teste::mudar_esquema_pelo_teste(loja.pool(), "ALTER TABLE config RENAME TO config_guardada");
  std::string r = troca_api(porta, "GET /api/v1/artigos HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(r.starts_with("HTTP/1.1 500 Internal Server Error\r\n")) << r;
  Json corpo = corpo_cru(r);
  EXPECT_EQ(corpo["erro"]["codigo"], "erro_interno");
  EXPECT_EQ(corpo["erro"]["mensagem"], "Erro interno do Mercalo. O pormenor fica no registo de pedidos da API.");
  // The whole reply is searched, headers included: the name of the table must not reach the client
  // in any form.
  EXPECT_EQ(r.find("config"), std::string::npos);
  auto linha = ultima_linha();
  EXPECT_EQ(corpo["erro"]["pedido"], linha["id"]);
  EXPECT_TRUE(linha["erro"].get<std::string>().starts_with("Erro de base de dados: ")) << linha;
  EXPECT_EQ(linha["estado"], 500);
}

TEST_F(ServidorApiTeste, TrintaEDoisEmCursoEOSeguinteOcupado) {
  // 32 connections held open; the 33rd is refused unread and not logged.
  // Closed, each held one is answered and logged as an empty request.
  auto rodada = [&] {
    int64_t antes = linhas();
    {
      // The inner block sets how long the connections live: leaving it closes all of them at once,
      // which makes the server answer them as empty requests.
      std::vector<std::unique_ptr<teste::ClienteCru>> abertas;
      for (size_t i = 0; i < kPedidosApiMaximos; ++i) abertas.push_back(std::make_unique<teste::ClienteCru>(porta));
      std::string r = troca_api(porta, "GET /api/v1/saude HTTP/1.1\r\n\r\n");
      EXPECT_TRUE(r.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << r;
      EXPECT_EQ(cabecalho_cru(r, "Retry-After"), "2");
      // A refusal for lack of room has no log row, hence no request number to send.
      EXPECT_EQ(cabecalho_cru(r, "X-Mercalo-Pedido"), "");
      EXPECT_EQ(corpo_cru(r),
                (Json{{"erro",
                       {{"codigo", "ocupado"},
                        {"mensagem", "Demasiados pedidos em simultâneo. Tente de novo dentro de momentos."}}}}));
      EXPECT_EQ(linhas(), antes);
    }
    // The rows are written by the server's own threads after the close, so the count is polled for
    // up to five seconds.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limite && linhas() != antes + int64_t(kPedidosApiMaximos))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(linhas(), antes + int64_t(kPedidosApiMaximos));
  };
  // The first round also brings up what lives as long as the server (each
  // worker's event loop, the database connections).
  rodada();
  auto contar = [] { return std::make_pair(fios_do_processo(), descritores_sem_ficheiros()); };
  // The last connections may still be closing: counted once steady for half a second.
  auto antes = contar();
  // Ten equal readings in a row, 50 ms apart, make the half second. Any change restarts the count
  // with the new reading as the base, and 200 turns, about ten seconds, bound the wait.
  for (int estavel = 0, voltas = 0; estavel < 10 && voltas < 200; ++voltas) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto agora = contar();
    estavel = agora == antes ? estavel + 1 : 0;
    antes = agora;
  }
  rodada();
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < limite && contar() != antes)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A thread or socket left behind for each connection would show here as a higher count after the
  // second round.
  EXPECT_EQ(contar(), antes);
  EXPECT_EQ(troca_api(porta, "GET /api/v1/saude HTTP/1.1\r\n\r\n"), kSaudeCrua);
}

TEST_F(ServidorApiTeste, OitentaLigacoesTodasRespondidas) {
  // 32 held open, then 48 more at once that each send a request: every one
  // of the 48 is told 503, however far past the cap it came.
  std::vector<std::unique_ptr<teste::ClienteCru>> abertas;
  for (size_t i = 0; i < kPedidosApiMaximos; ++i) abertas.push_back(std::make_unique<teste::ClienteCru>(porta));
  std::vector<std::unique_ptr<teste::ClienteCru>> excedentes;
  // No reply is read until all 48 have connected and sent, so the refusals cannot depend on the
  // clients taking turns.
  for (int i = 0; i < 48; ++i) {
    excedentes.push_back(std::make_unique<teste::ClienteCru>(porta));
    excedentes.back()->enviar("GET /api/v1/saude HTTP/1.1\r\n\r\n");
  }
  int recusadas = 0;
  for (auto& c : excedentes) {
    teste::RespostaCrua r = c->ler();
    // The header is searched from its preceding line break and without a trailing one, since
    // cabeca ends without the final line break.
    if (r.estado == 503 && r.cabeca.find("\r\nRetry-After: 2") != std::string::npos &&
        ler_json_ou_nulo(r.corpo)["erro"]["codigo"] == "ocupado")
      ++recusadas;
  }
  EXPECT_EQ(recusadas, 48);
  // The held connections must close before the rows are counted, because each is logged only once
  // its input ends.
  abertas.clear();
  excedentes.clear();
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < limite && linhas() != int64_t(kPedidosApiMaximos))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(linhas(), int64_t(kPedidosApiMaximos));  // only the held ones, answered as empty requests
  EXPECT_EQ(troca_api(porta, "GET /api/v1/saude HTTP/1.1\r\n\r\n"), kSaudeCrua);
}

// A port that was free a moment ago.
uint16_t porta_livre() {
  // The port belongs to s and is given up when s goes out of scope, so that the API can then bind
  // the same number.
  ServidorHttp s({}, {});
  return s.porta();
}

// True only for the exact health reply. A refused connection throws in troca_api and counts as not
// serving.
bool atende(uint16_t porta) {
  try {
    return troca_api(porta, "GET /api/v1/saude HTTP/1.1\r\n\r\n") == kSaudeCrua;
  } catch (const std::exception&) {
    return false;
  }
}

TEST(CicloServidorApi, ArranqueReinicioEParagem) {
  teste::LojaDeTeste loja;
  // An UPDATE changes nothing when the setting has no row, so each key used here must already
  // exist in the store.
  auto guardar = [&](const char* chave, const std::string& valor) {
    loja.pool().obter().executar("UPDATE config SET valor = ? WHERE chave = ?", {valor, chave});
  };
  // Off: start-up publishes the state and starts nothing.
  arrancar_api(loja.estado_partilhado());
  // The state is published even with the API off, and port 0 is how a stopped server reports
  // itself.
  EXPECT_EQ(estado_publicado(), loja.estado_partilhado());
  EXPECT_EQ(porta_servidor_api(), 0);

  // A port already taken leaves the server stopped, with the reason kept.
  ServidorHttp ocupante({}, {});
  guardar("api.ativo", "1");
  guardar("api.porta", std::to_string(ocupante.porta()));
  guardar("api.rede", "0");
  // arrancar_api reports a failed start on stderr and through erro_arranque_api instead of
  // throwing, so both are checked. The system's reason in the middle of the message varies, hence
  // the checks on its beginning and end only.
  testing::internal::CaptureStderr();
  arrancar_api(loja.estado_partilhado());
  std::string erros = testing::internal::GetCapturedStderr();
  std::string esperado = "Não foi possível abrir a porta " + std::to_string(ocupante.porta()) + " da API: ";
  EXPECT_TRUE(erros.starts_with("API não arrancou: " + esperado)) << erros;
  ASSERT_TRUE(erro_arranque_api());
  EXPECT_TRUE(erro_arranque_api()->starts_with(esperado));
  EXPECT_TRUE(erro_arranque_api()->ends_with(". Escolha outra porta ou autorize o Mercalo na firewall."));
  EXPECT_EQ(porta_servidor_api(), 0);

  // Started, then the same settings change nothing, then another port.
  uint16_t primeira = porta_livre();
  guardar("api.porta", std::to_string(primeira));
  arrancar_api(loja.estado_partilhado());
  // A successful start also clears the error kept from the failed one.
  EXPECT_FALSE(erro_arranque_api());
  EXPECT_EQ(porta_servidor_api(), primeira);
  EXPECT_TRUE(atende(primeira));
  // Opened before the repeated start on purpose: had that start replaced the server, this
  // connection would have been lost.
  teste::ClienteCru aberta(primeira);
  EXPECT_EQ(iniciar_servidor_api(loja.estado_partilhado(), primeira, false), primeira);
  EXPECT_TRUE(aberta.enviar("GET /api/v1/saude HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(aberta.ler().estado, 200);  // the connection made before the same start was served

  // Different settings replace the running server: the new port answers and the first one no
  // longer does.
  uint16_t segunda = iniciar_servidor_api(loja.estado_partilhado(), 0, true);
  EXPECT_NE(segunda, primeira);
  EXPECT_TRUE(atende(segunda));
  EXPECT_FALSE(atende(primeira));

  // Listening only on this computer, ::1 may never have bound: the stop returns at once.
  iniciar_servidor_api(loja.estado_partilhado(), 0, false);
  auto t0 = std::chrono::steady_clock::now();
  parar_servidor_api();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_EQ(porta_servidor_api(), 0);
  parar_servidor_api();  // nothing runs: nothing to do
  // The published state is shared by the whole process, so it is withdrawn before the store of
  // this test goes away.
  publicar_estado(nullptr);
}

}  // namespace
}  // namespace mercalo::api

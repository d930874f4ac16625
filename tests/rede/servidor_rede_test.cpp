/*
 * Runs the shop network's server inside the test process, on a free loopback port, and talks to it
 * over real sockets: ClienteRede seals calls with the network key, ClienteCru sends raw bytes. The
 * tests follow a request from routing and size limits through the opening of its envelope to the
 * remote session its token selects, then cover the web application's files and behaviour under
 * load. The key failures, seen request ids, remote sessions, gzip cache and installed
 * configuration belong to the process and not to a server object, so they are cleared around each
 * test that starts a server.
 */
#include "rede/servidor_rede.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "apoio/certificados.h"
#include "apoio/cliente_rede.h"
#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/servidores_falsos.h"
#include "core/relogio.h"
#include "rede/canal.h"
#include "rede/pedido_rede.h"
#include "rede/sessoes_remotas.h"
#include "web/ficheiros.h"
#include "web/respostas_web.h"

namespace mercalo {
namespace {

// Clients here derive their key from this same chave and sal. The salt is fixed because
// InformacaoDoCanal compares the whole /rede/info body, salt included.
const rede::ConfigRede kConfigServidor{.modo = "servidor", .chave = "segredo-da-loja", .sal = "AAECAwQFBgcICQoLDA0ODw=="};

void limpar_estado_da_rede() {
  rede::falhas_chave().esquecer_tudo();
  rede::esquecer_pedidos_vistos();
  rede::esvaziar_sessoes_remotas();
  rede::esquecer_ficheiros_gerados();
  web::esvaziar_cache_gzip();
  rede::instalar_config_rede(kConfigServidor);
}

// Starts a fresh server for each test on port 0, which lets the system choose a free port; tests
// read it back with porta(). Members are destroyed in reverse order, so servidor goes before the
// loja whose state it uses.
class ServidorRedeTeste : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;  // fixes the clock
  std::unique_ptr<rede::ServidorRede> servidor;
  std::string chave = rede::derivar_chave_rede("segredo-da-loja", kConfigServidor.sal);

  void SetUp() override {
    limpar_estado_da_rede();
    // The shared pointer is built with an empty owner: it refers to the state inside loja without
    // keeping it alive, so loja has to outlive the server.
    servidor = std::make_unique<rede::ServidorRede>(Estado(std::shared_ptr<EstadoApp>(), &loja.estado()),
                                                    kConfigServidor,
                                                    rede::OpcoesServidorRede{.endereco = "127.0.0.1", .porta = 0, .fios = 2});
  }
  void TearDown() override {
    // The server stops first, so no request is still running that could refill what is cleared
    // next.
    servidor.reset();
    limpar_estado_da_rede();
  }
  // Each call makes a new client. A test that wants several calls on one connection keeps the
  // returned object.
  teste::ClienteRede cliente() { return teste::ClienteRede(servidor->porta(), chave); }
  // Uses a new connection for each exchange, so a request that makes the server close it does not
  // disturb the next one.
  teste::RespostaCrua trocar(const std::string& bytes) { return teste::ClienteCru(servidor->porta()).trocar(bytes); }
  std::string erro_claro(const teste::RespostaRede& r) { return r.corpo.value("erro", ""); }
};

TEST_F(ServidorRedeTeste, InformacaoDoCanal) {
  for (const char* pedido : {"GET /rede/info HTTP/1.1\r\nHost: x\r\n\r\n", "GET /rede/info?x=1 HTTP/1.1\r\nHost: x\r\n\r\n",
                             "GET / HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n\r\n"}) {
    auto r = trocar(pedido);
    ASSERT_EQ(r.estado, 200) << pedido;
    EXPECT_EQ(r.corpo, R"({"app":"doruna","ok":true,"protocolo":2,"sal":"AAECAwQFBgcICQoLDA0ODw==","versao":"1.4.2","web":true})");
    EXPECT_NE(r.cabeca.find("Cache-Control: no-store"), std::string::npos);
  }
  // Only the installed configuration changes; the running server was built with web on. TearDown
  // installs kConfigServidor again.
  auto cfg = kConfigServidor;
  cfg.web = false;
  rede::instalar_config_rede(cfg);  // read afresh at every request
  EXPECT_NE(trocar("GET /rede/info HTTP/1.1\r\nHost: x\r\n\r\n").corpo.find("\"web\":false"), std::string::npos);
}

// The request is sealed under kRotuloPedidoRede and the answer under kRotuloRespostaRede, and the
// answer repeats the request's id. Below, selar_resposta also seals a request: the label passed to
// it sets the direction, not its name.
TEST_F(ServidorRedeTeste, ChamadaSeladaIdaEVolta) {
  auto c = cliente();
  Json pedido = teste::pedido_rede("tok-a", "setup.estado");
  auto r = c.enviar(pedido);
  ASSERT_EQ(r.estado, 200);
  ASSERT_TRUE(r.aberto) << r.corpo;
  EXPECT_EQ((*r.aberto)["ok"], true);
  EXPECT_EQ((*r.aberto)["id"], pedido["id"]);
  EXPECT_TRUE((*r.aberto)["dados"].contains("inicializado"));
  // The same connection serves the next call (keep-alive).
  EXPECT_EQ(c.chamar("tok-a", "setup.estado")["ok"], true);
  // POST / is the same channel.
  auto corpo = json_compacto(rede::selar_resposta(chave, rede::kRotuloPedidoRede,
                                                  json_compacto(teste::pedido_rede("tok-a", "setup.estado"))));
  auto cru = trocar(teste::post_json("/", corpo));
  EXPECT_EQ(cru.estado, 200);
  EXPECT_TRUE(rede::abrir_pedido_cifrado(chave, rede::kRotuloRespostaRede, ler_json(cru.corpo)));
}

// Until an envelope opens, refusals go in clear with 401 or 400. Once it has opened, they are
// sealed, with status 200 and "ok" false inside. The 401 answers here number five (one wrong key,
// three bad envelopes, one wrong label), below the ten that block an address.
TEST_F(ServidorRedeTeste, RecusasDoCanal) {
  auto c = cliente();
  // Another network key: 401 in clear.
  teste::ClienteRede errado(servidor->porta(), rede::derivar_chave_rede("outra-chave", kConfigServidor.sal));
  auto r = errado.enviar(teste::pedido_rede("tok", "setup.estado"));
  EXPECT_EQ(r.estado, 401);
  EXPECT_EQ(r.corpo, Json({{"ok", false}, {"erro", "Chave de rede inválida."}}));
  // JSON that is no envelope counts as a wrong key too.
  for (const char* corpo : {"{}", "5", R"({"n":1,"c":"x"})"}) EXPECT_EQ(c.enviar_corpo(corpo).estado, 401) << corpo;
  // Not JSON: 400 with the parser's description, not counted.
  r = c.enviar_corpo("");
  EXPECT_EQ(r.estado, 400);
  EXPECT_TRUE(erro_claro(r).starts_with("Pedido inválido: ")) << r.corpo;
  // Unsealed fields such as "chave" and "metodo" are taken as an older workstation's request,
  // which gets advice to update instead of the wrong-key answer that "{}" gets.
  r = c.enviar_corpo(R"({"chave":"segredo-da-loja","metodo":"x"})");
  EXPECT_EQ(r.estado, 400);
  EXPECT_EQ(erro_claro(r),
            "Este posto tem uma versão antiga do Mercalo. Actualize-o para a versão 1.4.2 (a do servidor) para voltar a "
            "trabalhar em rede.");
  // A clock 20 minutes off: sealed, with the id.
  Json atrasado = teste::pedido_rede("tok", "setup.estado");
  // 20 × 60 × 1000 = 1,200,000 ms. The test clock stands still, so the difference is exactly the
  // 20 minutes quoted in the message.
  atrasado["t"] = agora_ms() - 1'200'000;
  r = c.enviar(atrasado);
  ASSERT_EQ(r.estado, 200);
  ASSERT_TRUE(r.aberto);
  EXPECT_EQ(*r.aberto, Json({{"ok", false},
                             {"id", atrasado["id"]},
                             {"erro", "O relógio deste posto difere do servidor em 20 minutos. Acerte a data e a hora "
                                      "(nos dois computadores) e tente de novo."}}));
  // The same id again.
  Json pedido = teste::pedido_rede("tok", "setup.estado");
  // The first sending runs and leaves its id on record; the second is refused for that id,
  // although its key and time are good.
  EXPECT_EQ(c.enviar(pedido).aberto->value("ok", false), true);
  EXPECT_EQ(*c.enviar(pedido).aberto, Json({{"ok", false}, {"id", pedido["id"]}, {"erro", "Pedido repetido recusado."}}));
  // A plaintext that is no request: sealed, without id.
  r = c.enviar_corpo(json_compacto(rede::selar_resposta(chave, rede::kRotuloPedidoRede, R"({"token":"a"})")));
  // With no usable request there is no id to repeat. The assertion also guards the dereferences
  // below.
  ASSERT_TRUE(r.aberto);
  EXPECT_FALSE(r.aberto->contains("id"));
  EXPECT_TRUE(r.aberto->value("erro", "").starts_with("Pedido inválido: ")) << *r.aberto;
  // Sealed under the answer label: does not open as a request.
  r = c.enviar_corpo(json_compacto(rede::selar_resposta(chave, rede::kRotuloRespostaRede,
                                                        json_compacto(teste::pedido_rede("a", "setup.estado")))));
  // One key serves both directions, so the label is what stops a server's answer from being
  // accepted when it is sent back as a request.
  EXPECT_EQ(r.estado, 401);
}

// SetUp has emptied the counter, so exactly ten failures are counted: each of them still gets 401,
// and the next request gets 429 whatever its key. The count goes by address, not by connection or
// token.
TEST_F(ServidorRedeTeste, DezChavesErradasBloqueiamOEndereco) {
  teste::ClienteRede errado(servidor->porta(), rede::derivar_chave_rede("outra-chave", kConfigServidor.sal));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(errado.enviar(teste::pedido_rede("t", "setup.estado")).estado, 401) << i;
  auto c = cliente();
  auto r = c.enviar(teste::pedido_rede("t", "setup.estado"));  // even with the right key
  EXPECT_EQ(r.estado, 429);
  EXPECT_EQ(r.corpo["erro"], "Demasiadas tentativas com a chave de rede errada a partir deste posto. Aguarde 10 minutos.");
  // Refused on the head: a body announced but never sent still gets the answer.
  auto cru = trocar("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n");
  EXPECT_EQ(cru.estado, 429);
  // Other addresses are not blocked (the limiter itself is tested with its clock in CanalRede).
  EXPECT_FALSE(rede::falhas_chave().bloqueado("127.0.0.2"));
}

// Routes match exactly, so "/rpc/" is not "/rpc". The body limit is 32 × 1024 × 1024 = 33,554,432
// bytes; the row announcing one byte more is refused on its Content-Length, without any body being
// sent. These refusals are plain JSON, not sealed.
TEST_F(ServidorRedeTeste, Encaminhamento) {
  struct Caso {
    std::string pedido;
    uint16_t estado;
    std::string erro;
  } casos[] = {
      {"PUT /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}", 400, "Pedido inválido."},
      {"POST /rpc/ HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}", 400, "Pedido inválido."},
      {"OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n", 400, "Pedido inválido."},
      {"POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 33554433\r\n\r\n", 400, "Pedido demasiado grande."},
      {"GET /x HTTP/1.1\r\nHost: x\r\nX-Grande: " + std::string(70'000, 'a') + "\r\n\r\n", 400, "Cabeçalho demasiado grande."},
  };
  for (const auto& c : casos) {
    auto r = trocar(c.pedido);
    EXPECT_EQ(r.estado, c.estado) << c.pedido.substr(0, 40);
    EXPECT_EQ(ler_json(r.corpo), Json({{"ok", false}, {"erro", c.erro}})) << c.pedido.substr(0, 40);
  }
  // 32 MiB exactly is taken (the body is then read: here it is not JSON).
  teste::ClienteCru cru(servidor->porta(), std::chrono::seconds(60));
  // The "x" is already the first byte of the body, and it is what makes the body invalid JSON.
  cru.enviar("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 33554432\r\n\r\nx");
  std::string bloco(1 << 20, ' ');
  // 31 blocks of 1,048,576 bytes and a last one of 1,048,575 make 33,554,431; with the "x" already
  // sent, that is the announced 33,554,432. One byte less would leave the server waiting.
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(cru.enviar(i == 31 ? bloco.substr(1) : bloco));
  auto r = cru.ler();
  EXPECT_EQ(r.estado, 400);
  EXPECT_TRUE(ler_json(r.corpo)["erro"].get<std::string>().starts_with("Pedido inválido: ")) << r.corpo;
}

// These methods are refused to callers from the network even with the right key. The refusal is
// sealed and comes before a remote session is created for the token.
TEST_F(ServidorRedeTeste, MetodosSoNoProprioComputador) {
  auto c = cliente();
  for (const char* metodo : {"rede.estado", "web.activar", "sistema.exportarBinario", "sistema.exportar",
                             "atualizacao.verificar", "internet.estado", "partilha.abrir"}) {
    Json r = c.chamar("tok-r", metodo);
    EXPECT_EQ(r, Json({{"ok", false}, {"id", r["id"]}, {"erro", rede::kErroMetodoLocal}})) << metodo;
  }
  EXPECT_TRUE(rede::entradas_sessoes_remotas().empty());  // the registry was not touched
  EXPECT_EQ(c.chamar("tok-r", "setup.estado")["ok"], true);
  // The same token now has an entry, so the empty registry above came from the refusals and not
  // from the token. An entry needs no sign-in.
  EXPECT_EQ(rede::entradas_sessoes_remotas().size(), 1u);
}

// The session belongs to the token: a second connection with tok-a finds it, while tok-b on the
// first connection does not.
TEST_F(ServidorRedeTeste, SessoesRemotasPorToken) {
  loja.criar_utilizador(teste::NovoUtilizador("ana").com_perfil("ADMIN").com_nome("Ana Lima"));
  auto c = cliente();
  std::string agente = "User-Agent: Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36\r\n";
  EXPECT_EQ(c.chamar("tok-a", "auth.sessao", nullptr, agente)["dados"], nullptr);  // not signed in yet
  Json entrada = c.chamar("tok-a", "auth.login", {{"login", "ana"}, {"senha", "senha-certa"}}, agente);
  ASSERT_EQ(entrada["ok"], true) << entrada;
  // The session stays with the token across calls and connections.
  EXPECT_EQ(cliente().chamar("tok-a", "auth.sessao", nullptr, agente)["dados"]["login"], "ana");
  EXPECT_EQ(c.chamar("tok-b", "auth.sessao")["dados"], nullptr);  // another device
  auto lista = rede::sessoes_remotas();
  // tok-b has called too but has no user, so sessoes_remotas leaves it out, whereas
  // entradas_sessoes_remotas also counts tokens without a sign-in.
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].id, rede::id_curto_sessao("tok-a"));
  EXPECT_EQ(lista[0].utilizador, "Ana Lima");
  EXPECT_EQ(lista[0].aparelho, "Chrome (Android)");
  EXPECT_EQ(lista[0].endereco, "127.0.0.1");
  EXPECT_EQ(lista[0].local, "Rede da loja");
  EXPECT_FALSE(lista[0].pela_internet);
  // Twelve idle hours end it (the requests follow the clock).
  relogio::avancar_ms(43'200'000 - 1000);
  // Twelve hours are 12 × 3,600,000 = 43,200,000 ms. One second short of that the session still
  // answers; the full span after this call ends it.
  EXPECT_EQ(c.chamar("tok-a", "auth.sessao")["dados"]["login"], "ana");
  relogio::avancar_ms(43'200'000);
  EXPECT_EQ(c.chamar("tok-a", "auth.sessao")["dados"], nullptr);
}

// Eight e-mail tests against a mail server that never answers wait for it
// without holding the server's workers: the tills' GET /rede/info and other
// calls are answered meanwhile.
TEST(ServidorRedeEsperas, TestesDeEmailParadosNaoParamOsOutrosPedidos) {
  // Builds its own server instead of using the fixture, because the test depends on having very
  // few loops and workers.
  limpar_estado_da_rede();
  teste::LojaDeTeste loja;
  loja.criar_utilizador(teste::NovoUtilizador("ana").com_perfil("ADMIN"));
  // trinco guards chegadas and fim, and mudou announces a change in either. They are declared
  // before the mail server so that its handlers, which use them by reference, end first.
  std::mutex trinco;
  std::condition_variable mudou;
  size_t chegadas = 0;
  bool fim = false;
  teste::ServidorCru mudo([&](Ligacao&) {  // accepts and says nothing until the end
    std::unique_lock l(trinco);
    ++chegadas;
    mudou.notify_all();
    // Waiting releases trinco, so further connections can be counted. The 60-second limit lets the
    // handlers finish even if an assertion leaves the test before fim is set.
    mudou.wait_for(l, std::chrono::seconds(60), [&] { return fim; });
  });
  loja.entrar_como_admin();
  loja.chamar("email.configGuardar", {{"servidor", "127.0.0.1"},
                                      {"porta", mudo.porta()},
                                      {"seguranca", "NENHUMA"},
                                      {"utilizador", "loja"},
                                      {"remetente", "loja@exemplo.ao"},
                                      {"senha", "x"}});
  // One loop and two workers against eight waiting calls: if each wait held a worker, two calls
  // would be enough to stop the server.
  rede::ServidorRede servidor(Estado(std::shared_ptr<EstadoApp>(), &loja.estado()), kConfigServidor,
                              rede::OpcoesServidorRede{.endereco = "127.0.0.1", .porta = 0, .fios = 1,
                                                       .trabalhadores = 2});
  std::string chave = rede::derivar_chave_rede("segredo-da-loja", kConfigServidor.sal);
  // Signs tok-a in once; the eight calls and the later auth.sessao calls all use that session
  // through other connections.
  ASSERT_EQ(teste::ClienteRede(servidor.porta(), chave)
                .chamar("tok-a", "auth.login", {{"login", "ana"}, {"senha", "senha-certa"}})["ok"],
            true);
  // chamar blocks until its answer arrives, so each call gets its own thread and connection.
  // std::launch::async matters: a deferred task would not start before get().
  std::vector<std::future<Json>> testes;
  for (int i = 0; i < 8; ++i)
    testes.push_back(std::async(std::launch::async, [&] {
      return teste::ClienteRede(servidor.porta(), chave).chamar("tok-a", "email.testar", {{"para", "a@b.ao"}});
    }));
  {
    std::unique_lock l(trinco);  // the blocking pool's threads all hang on the mail server
    // Four arrivals are twice the number of workers. If a call kept its worker while waiting,
    // chegadas would stop at 2 and this would time out.
    ASSERT_TRUE(mudou.wait_for(l, std::chrono::seconds(10), [&] { return chegadas >= 4; }));
  }
  for (int i = 0; i < 3; ++i) {
    auto info = teste::ClienteCru(servidor.porta()).trocar("GET /rede/info HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(info.estado, 200);
    EXPECT_EQ(teste::ClienteRede(servidor.porta(), chave).chamar("tok-a", "auth.sessao")["dados"]["login"], "ana");
  }
  // A zero wait only asks for the state. All eight are still pending, so the answers above really
  // came while the mail tests were stuck.
  for (auto& t : testes) EXPECT_EQ(t.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  {
    std::lock_guard l(trinco);
    // Changed under the lock, so that a handler between testing fim and going to sleep cannot miss
    // the notification.
    fim = true;
    mudou.notify_all();
  }
  // get() waits for each call. One that reaches the mail server only now finds fim already true
  // and is closed at once.
  for (auto& t : testes) EXPECT_EQ(t.get()["ok"], false);  // the server closed without a word
  limpar_estado_da_rede();
}

TEST_F(ServidorRedeTeste, PedidoPeloTunel) {
  auto c = cliente();
  std::string tunel = "cf-connecting-ip: 203.0.113.9\r\ncf-ipcity: Luanda\r\ncf-region: XX\r\ncf-ipcountry: AO\r\n";
  EXPECT_EQ(c.chamar("tok-t", "setup.estado", nullptr, tunel)["ok"], true);
  auto e = rede::entradas_sessoes_remotas();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].second.endereco, "203.0.113.9");
  EXPECT_TRUE(e[0].second.pela_internet);
  EXPECT_EQ(e[0].second.local, "Luanda, AO");
  EXPECT_EQ(e[0].second.aparelho, "Programa Mercalo");
  // A forwarded address that does not parse is ignored.
  EXPECT_EQ(c.chamar("tok-u", "setup.estado", nullptr, "cf-connecting-ip: nada\r\n")["ok"], true);
  for (const auto& [id, s] : rede::entradas_sessoes_remotas())
    if (id == rede::id_curto_sessao("tok-u")) {
      EXPECT_FALSE(s.pela_internet);
    }
}

// The application's files, from a folder named by MERCALO_WEB_DIR.
class FicheirosWebServidor : public ServidorRedeTeste {
 protected:
  // Declared before dir, whose initializer needs the folder's path. In destruction the variable is
  // put back first and the folder removed afterwards.
  teste::PastaTemporaria pasta;
  teste::VariavelDeAmbiente dir{"MERCALO_WEB_DIR", pasta.caminho().string()};

  void SetUp() override {
    // The server is already running when the files are written, which works because they are
    // looked up at request time. The sizes of 1024 and 1025 bytes lie on either side of the
    // compression limit.
    ServidorRedeTeste::SetUp();
    std::filesystem::create_directories(pasta / "assets");
    teste::escrever_ficheiro(pasta / "index.html", "<!doctype html><title>app</title>");
    teste::escrever_ficheiro(pasta / "assets" / "index.js", "console.log(1)");
    teste::escrever_ficheiro(pasta / "assets" / "a1024.css", std::string(1024, 'a'));
    teste::escrever_ficheiro(pasta / "assets" / "a1025.css", std::string(1025, 'a'));
    teste::escrever_ficheiro(pasta / "logo.png", std::string(5000, 'p'));
    teste::escrever_ficheiro(pasta / "icon.svg", std::string(2000, 's'));
    teste::escrever_ficheiro(pasta / "sw.js", "self.x=1");
    teste::escrever_ficheiro(pasta / "a.css", "b{}");
  }
  // extra must consist of whole header lines, each ending in CRLF, because the empty line that
  // closes the head follows it directly.
  teste::RespostaCrua get(const std::string& caminho, const std::string& metodo = "GET",
                          const std::string& extra = "") {
    return trocar(metodo + " " + caminho + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n");
  }
  // Looks for the complete line, so a header with a longer value does not match. The ends_with
  // case covers the last header, which may have no CRLF after it. Upper and lower case must agree.
  static bool tem(const teste::RespostaCrua& r, const std::string& linha) {
    return r.cabeca.find("\r\n" + linha + "\r\n") != std::string::npos || r.cabeca.ends_with("\r\n" + linha);
  }
  // The CRLF before the name and the colon after it keep a name from matching inside another
  // header's name or value.
  static bool tem_cabecalho(const teste::RespostaCrua& r, const std::string& nome) {
    return r.cabeca.find("\r\n" + nome + ": ") != std::string::npos;
  }
};

// A path without an extension, such as /vendas/nova, gets index.html, so the application's own
// routes can be opened directly. A missing name with an extension is a 404 instead.
TEST_F(FicheirosWebServidor, PaginaECaminhos) {
  auto r = get("/vendas/nova");
  ASSERT_EQ(r.estado, 200);
  EXPECT_EQ(r.corpo, "<!doctype html><title>app</title>");
  EXPECT_TRUE(tem(r, "Cache-Control: no-cache"));
  EXPECT_TRUE(tem_cabecalho(r, "Content-Security-Policy"));
  // The page may frame its own printouts' page (a long printout is built there), and nothing else of its own.
  EXPECT_NE(r.cabeca.find("frame-src 'self' https://challenges.cloudflare.com;"), std::string::npos) << r.cabeca;
  EXPECT_TRUE(tem(r, "X-Frame-Options: DENY"));
  // The same path answered with the channel's parameters in InformacaoDoCanal; text/html in Accept
  // is what selects the page.
  r = get("/", "GET", "Accept: text/html,application/xhtml+xml\r\n");
  EXPECT_EQ(r.corpo, "<!doctype html><title>app</title>");
  r = get("/assets/index.js");
  ASSERT_EQ(r.estado, 200);
  EXPECT_TRUE(tem(r, "Content-Type: text/javascript; charset=utf-8"));
  // 365 × 86,400 = 31,536,000 seconds, one year. A browser may keep files under /assets without
  // asking again, so changed content needs a new name there, while the page itself is checked each
  // time.
  EXPECT_TRUE(tem(r, "Cache-Control: public, max-age=31536000, immutable"));
  EXPECT_FALSE(tem_cabecalho(r, "Content-Security-Policy"));
  EXPECT_FALSE(tem_cabecalho(r, "Service-Worker-Allowed"));
  EXPECT_TRUE(tem(get("/sw.js"), "Service-Worker-Allowed: /"));
  // The fragment is cut off before the file is looked up.
  EXPECT_EQ(get("/a.css#y").corpo, "b{}");
  struct Recusa {
    const char* caminho;
    uint16_t estado;
    const char* titulo;
  } recusas[] = {{"/assets/../x", 400, "Pedido inválido"}, {"/a%2e", 400, "Pedido inválido"},
                 {"/a//b.js", 400, "Pedido inválido"},    {"/falta.css", 404, "Não encontrado"}};
  // The first three paths are refused for their form: a parent step, a percent escape and an empty
  // segment. Only the well-formed name is reported as not found.
  for (const auto& c : recusas) {
    r = get(c.caminho);
    EXPECT_EQ(r.estado, c.estado) << c.caminho;
    EXPECT_NE(r.corpo.find(std::string("<h1 style=\"font-size:1.4rem\">") + c.titulo + "</h1>"), std::string::npos)
        << c.caminho << r.corpo;
    EXPECT_TRUE(tem(r, "Cache-Control: no-store"));
  }
  std::filesystem::remove(pasta / "index.html");
  r = get("/");
  EXPECT_EQ(r.estado, 200);  // without text/html in Accept: the channel's parameters
  r = get("/vendas", "GET", "Accept: text/html\r\n");
  EXPECT_EQ(r.estado, 503);
  EXPECT_NE(r.corpo.find("Aplicação web indisponível"), std::string::npos);
}

// Switching browser access off stops the files but not the channel that workstations need:
// /rede/info still answers, and so does "/" without text/html. The text is checked because
// /assets/x.js does not exist and would be a 404 anyway.
TEST_F(FicheirosWebServidor, AcessoPeloBrowserDesligado) {
  auto cfg = kConfigServidor;
  cfg.web = false;
  rede::instalar_config_rede(cfg);
  auto r = get("/assets/x.js");
  EXPECT_EQ(r.estado, 404);
  EXPECT_NE(r.corpo.find("Acesso pelo browser desligado"), std::string::npos);
  EXPECT_EQ(get("/rede/info").estado, 200);
  EXPECT_EQ(get("/").estado, 200);
}

// Compression needs a body above 1024 bytes and a type that gains from it: the 1025-byte
// stylesheet and the SVG are compressed, the 1024-byte stylesheet and the 5000-byte PNG are not.
TEST_F(FicheirosWebServidor, CompressaoGzip) {
  const std::string gz = "Accept-Encoding: gzip, deflate\r\n";
  struct Caso {
    const char* caminho;
    bool comprime;
  } casos[] = {{"/assets/a1024.css", false}, {"/assets/a1025.css", true}, {"/logo.png", false}, {"/icon.svg", true}};
  for (const auto& c : casos) {
    auto r = get(c.caminho, "GET", gz);
    ASSERT_EQ(r.estado, 200) << c.caminho;
    EXPECT_EQ(tem(r, "Content-Encoding: gzip"), c.comprime) << c.caminho;
    // Vary tells caches that the body depends on Accept-Encoding, so a compressed copy is not
    // handed to a client that did not ask for one.
    EXPECT_EQ(tem(r, "Vary: Accept-Encoding"), c.comprime) << c.caminho;
    if (c.comprime) {
      // A gzip stream begins with these two bytes.
      EXPECT_TRUE(r.corpo.starts_with("\x1f\x8b")) << c.caminho;
    }
  }
  EXPECT_FALSE(tem(get("/assets/a1025.css"), "Content-Encoding: gzip"));  // not asked for
  // HEAD: the compressed length, no body.
  auto cheio = get("/assets/a1025.css", "GET", gz);
  // HEAD announces a length but sends no body, so a reader that relied on Content-Length would
  // wait for bytes that do not come. A GET sent behind it on the same connection marks where the
  // HEAD's answer ends.
  teste::ClienteCru cru(servidor->porta());
  cru.enviar("HEAD /assets/a1025.css HTTP/1.1\r\nHost: x\r\n" + gz + "\r\n");
  cru.enviar("GET /a.css HTTP/1.1\r\nHost: x\r\n\r\n");
  char bloco[65536];
  std::string tudo;
  // Reads until the body of /a.css shows that both answers are in, or until the server closes the
  // connection.
  while (tudo.find("b{}") == std::string::npos) {
    size_t n = cru.ligacao().ler(bloco, sizeof bloco);
    if (n == 0) break;
    tudo.append(bloco, n);
  }
  EXPECT_NE(tudo.find("Content-Length: " + std::to_string(cheio.corpo.size()) + "\r\n"), std::string::npos);
  // Right after the HEAD's empty line comes the next answer: no body was sent.
  EXPECT_NE(tudo.find("\r\n\r\nHTTP/1.1 200 OK"), std::string::npos) << tudo;
  // A changed file is compressed afresh.
  teste::escrever_ficheiro(pasta / "assets" / "a1025.css", std::string(1025, 'b'));
  // The new content has the same name and the same 1025 bytes, so a cache that went by those two
  // alone would still return the old body.
  EXPECT_NE(get("/assets/a1025.css", "GET", gz).corpo, cheio.corpo);
}

// A registered source is asked first, and the folder supplies what it lacks. With neither of them
// there is no file at all.
TEST(FicheirosWeb, EmbutidosPrimeiroDepoisAPasta) {
  teste::PastaTemporaria pasta;
  teste::escrever_ficheiro(pasta / "index.html", "da pasta");
  teste::escrever_ficheiro(pasta / "extra.JS", "x");
  teste::escrever_ficheiro(pasta / "LICENCA", "l");
  teste::escrever_ficheiro(pasta / "fonte.otf", "f");
  {
    // nullopt removes the variable for this block only, even if the environment running the tests
    // has set it.
    teste::VariavelDeAmbiente sem{"MERCALO_WEB_DIR", std::nullopt};
    EXPECT_FALSE(web::servir_ficheiro_web("index.html"));
  }
  teste::VariavelDeAmbiente dir{"MERCALO_WEB_DIR", pasta.caminho().string()};
  EXPECT_EQ(web::servir_ficheiro_web("index.html")->conteudo, "da pasta");
  web::registar_ficheiros_embutidos([](std::string_view nome) -> std::optional<web::FicheiroWeb> {
    if (nome == "index.html") return web::FicheiroWeb{"embutido", "text/html; charset=utf-8"};
    return std::nullopt;
  });
  EXPECT_EQ(web::servir_ficheiro_web("index.html")->conteudo, "embutido");
  EXPECT_EQ(web::servir_ficheiro_web("extra.JS")->tipo, "text/javascript; charset=utf-8");  // what the embedded lack
  // An empty function takes the source away. It is registered for the whole process and would
  // otherwise go on answering index.html in later tests.
  web::registar_ficheiros_embutidos({});
  EXPECT_EQ(web::servir_ficheiro_web("LICENCA")->tipo, "application/octet-stream");
  EXPECT_EQ(web::servir_ficheiro_web("fonte.otf")->tipo, "application/octet-stream");
  EXPECT_FALSE(web::servir_ficheiro_web("falta.js"));
  // An absolute name yields nothing, even where that file exists on the machine.
  EXPECT_FALSE(web::servir_ficheiro_web("/etc/passwd"));
  // tipo_mime returns nothing for an extension it does not know, and servir_ficheiro_web then uses
  // application/octet-stream, as above for LICENCA. A dot in a folder's name does not count as an
  // extension.
  EXPECT_EQ(web::tipo_mime("manifest.webmanifest"), "application/manifest+json; charset=utf-8");
  EXPECT_EQ(web::tipo_mime("icon.svg"), "image/svg+xml");
  EXPECT_EQ(web::tipo_mime("a.map"), std::nullopt);
  EXPECT_EQ(web::tipo_mime("pasta.d/ficheiro"), std::nullopt);
}

// An HTML result under a name such as x.js counts as not found, so the browser gets an honest 404
// instead of a page where it expects a script. index.html itself may be HTML.
TEST_F(FicheirosWebServidor, HtmlDeOutroNomeNaoServe) {
  web::registar_ficheiros_embutidos([](std::string_view) -> std::optional<web::FicheiroWeb> {
    return web::FicheiroWeb{"<html>", "text/html; charset=utf-8"};  // a source that answers every name with its page
  });
  EXPECT_EQ(get("/x.js").estado, 404);
  EXPECT_EQ(get("/index.html").estado, 200);
  // Needed here because TearDown does not clear the registered source.
  web::registar_ficheiros_embutidos({});
}

// 48 clients, each on its own keep-alive connection, make sealed calls for a
// while; every call must succeed.
struct Carga {
  // Totals over all clients. primeira_falha keeps only the first failed answer, for the test's
  // message.
  int64_t certas = 0, falhadas = 0;
  std::string primeira_falha;
};
// The server lives only inside this function. All clients are joined before it is destroyed, so
// the caller can count what is left as soon as the function returns.
Carga carregar_rede(EstadoApp& estado, std::chrono::milliseconds duracao) {
  rede::ServidorRede servidor(Estado(std::shared_ptr<EstadoApp>(), &estado), kConfigServidor,
                              rede::OpcoesServidorRede{.endereco = "127.0.0.1", .porta = 0});
  std::string chave = rede::derivar_chave_rede("segredo-da-loja", kConfigServidor.sal);
  std::mutex m;
  Carga carga;
  auto fim = std::chrono::steady_clock::now() + duracao;
  std::vector<std::thread> clientes;
  for (int i = 0; i < 48; ++i)
    clientes.emplace_back([&, i] {
      // Created outside the loop, so that each thread makes all its calls on a single connection.
      teste::ClienteRede c(servidor.porta(), chave);
      // Counted per thread and added once at the end, so the clients do not wait for one another's
      // mutex after each successful call.
      int64_t certas = 0;
      while (std::chrono::steady_clock::now() < fim) {
        Json r = c.chamar("carga-" + std::to_string(i), "setup.estado");
        if (r.value("ok", false)) {
          ++certas;
          continue;
        }
        std::lock_guard lk(m);
        // The old value is tested under the lock, so exactly one thread sees 0 and records its
        // answer.
        if (carga.falhadas++ == 0) carga.primeira_falha = r.dump();
      }
      std::lock_guard lk(m);
      carga.certas += certas;
    });
  for (auto& t : clientes) t.join();
  return carga;
}

// Threads of the process, and its descriptors that are not files (sockets,
// and the event and timer descriptors of the server's loops); the database
// pool may keep more files open after a busier round, which is no leak.
size_t contar_entradas_proc(const char* pasta) {
  // Remains 0 if the folder cannot be opened. Under /proc/self/task the entries "." and ".." are
  // counted as well, so the result is two above the number of threads and serves only for
  // comparing.
  size_t n = 0;
  if (DIR* d = opendir(pasta)) {
    while (dirent* e = readdir(d)) {
      if (std::string(pasta) == "/proc/self/fd") {
        std::error_code ec;
        auto alvo = std::filesystem::read_symlink(std::string(pasta) + "/" + e->d_name, ec).string();
        // A file's link gives an absolute path, a socket's something like "socket:[123]". The
        // entries "." and ".." are not links and set ec. The descriptor opened by opendir itself
        // points into /proc and is left out too.
        if (ec || alvo.starts_with("/")) continue;
      }
      ++n;
    }
    closedir(d);
  }
  return n;
}

// Ten seconds of 48 connections: no failed call, and once the server stops no
// socket, descriptor of its loops or thread is left.
TEST(ServidorRedeCarga, QuarentaEOitoLigacoesDezSegundos) {
  teste::LojaDeTeste loja;
  limpar_estado_da_rede();
  // A short first round, so that whatever the process creates on first use and then keeps is
  // already part of the counts taken next.
  EXPECT_EQ(carregar_rede(loja.estado(), std::chrono::milliseconds(500)).falhadas, 0);
  size_t fds_antes = contar_entradas_proc("/proc/self/fd");
  size_t fios_antes = contar_entradas_proc("/proc/self/task");
  Carga carga = carregar_rede(loja.estado(), std::chrono::seconds(10));
  EXPECT_EQ(carga.falhadas, 0) << carga.primeira_falha;
  // More than 48 means that at least one client completed a second call, so the run did not end
  // with one call each.
  EXPECT_GT(carga.certas, 48);
  // Equality can be asked for because carregar_rede has already joined its clients and destroyed
  // its server.
  EXPECT_EQ(contar_entradas_proc("/proc/self/fd"), fds_antes);
  EXPECT_EQ(contar_entradas_proc("/proc/self/task"), fios_antes);
  limpar_estado_da_rede();
}

}  // namespace
}  // namespace mercalo

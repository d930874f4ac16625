// The browser door on the server core, in this process over a test shop.
#include <gtest/gtest.h>

#include "apoio/http_cru.h"
#include "apoio/loja_de_teste.h"
#include "lib/porta_janela.h"
#include "web/ficheiros.h"
#include "web/tabela_web.h"

namespace mercalo {
namespace {

using teste::ClienteCru;

// The line carries its own CRLF, so a test can put it before or after other header lines when it
// builds a request.
std::string com_token(const std::string& token) { return "Authorization: Bearer " + token + "\r\n"; }

// The last argument caps the door at four connections. The empty shared_ptr owns nothing, so the
// state stays with loja, which must be declared before the door to outlive it; the other tests
// rely on the same order.
TEST(PortaJanela, AcimaDoLimiteDeLigacoesResponde503EContinua) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  PortaJanela porta(Estado(std::shared_ptr<EstadoApp>(), &loja.estado()), 0, {}, 4);
  const std::string sessao = teste::post_json("/janela/rpc", R"({"method":"auth.sessao","params":null})",
                                              com_token(porta.token()));
  std::vector<std::unique_ptr<ClienteCru>> abertas;
  // Only the first of the four has sent a request by the time the fifth connects. The idle ones
  // hold a place all the same: the limit counts connections, not calls.
  for (int i = 0; i < 4; ++i) abertas.push_back(std::make_unique<ClienteCru>(porta.porta()));
  EXPECT_EQ(abertas[0]->trocar(sessao).estado, 200);
  ClienteCru a_mais(porta.porta());
  auto r = a_mais.trocar(sessao);
  EXPECT_EQ(r.estado, 503);
  EXPECT_TRUE(r.fecha());
  // The open ones are still served, and a freed place is taken again.
  EXPECT_EQ(abertas[3]->trocar(sessao).estado, 200);
  abertas.clear();
  // The door sees the clients close a moment later; without the pause the new connection could
  // still find four places taken and get 503.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ClienteCru depois(porta.porta());
  EXPECT_EQ(depois.trocar(sessao).estado, 200);
}

TEST(PortaJanela, TokenEOrigemVistosNaCabeca) {
  teste::LojaDeTeste loja;
  PortaJanela porta(Estado(std::shared_ptr<EstadoApp>(), &loja.estado()), 0, std::string(64, 'a'));
  EXPECT_EQ(porta.token(), std::string(64, 'a'));
  const std::string token = com_token(porta.token());
  // The first two bodies are announced at 16777216 bytes, exactly the limit, so size is not what
  // refuses them; the third is one byte over and gets 413. The foreign origin comes with a good
  // token, so its 403 is due to the origin alone. In the last case 64 arrays sit inside two
  // objects, 64 + 2 = 66 levels, beyond the 64 allowed.
  struct Caso {
    std::string nome, pedido;
    uint16_t estado;
    std::string corpo;
  } casos[] = {
      // A huge body announced without the token is refused before it is sent.
      {"sem token", "POST /janela/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 16777216\r\n\r\n", 401,
       R"({"erro":"Sessão da janela inválida."})"},
      {"outra origem",
       "POST /janela/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://exemplo.ao\r\n" + token +
           "Content-Length: 16777216\r\n\r\n",
       403, R"({"erro":"Acesso recusado."})"},
      {"corpo acima do limite",
       "POST /janela/rpc HTTP/1.1\r\nHost: localhost:1\r\n" + token + "Content-Length: 16777217\r\n\r\n", 413,
       R"({"erro":"Corpo do pedido demasiado grande."})"},
      {"comando desconhecido", teste::post_json("/janela/nada", "{}", token), 404,
       R"({"erro":"Comando desconhecido: nada"})"},
      {"imprimir", teste::post_json("/janela/imprimir", "{}", token), 200, "null"},
      {"JSON malformado", teste::post_json("/janela/rpc", "{", token), 400,
       R"({"erro":"Pedido inválido: indique method e params."})"},
      {"JSON profundo demais",
       teste::post_json("/janela/rpc", R"({"method":"posto.guardar","params":{"opcoes":)" + std::string(64, '[') +
                                           std::string(64, ']') + "}}",
                        token),
       400, R"({"erro":"O JSON recebido excede 64 níveis de encadeamento."})"},
  };
  for (const auto& c : casos) {
    // A new connection for each case, since a refusal may close the old one, and a body announced
    // but not sent would swallow the next request.
    ClienteCru cliente(porta.porta());
    auto r = cliente.trocar(c.pedido);
    EXPECT_EQ(r.estado, c.estado) << c.nome;
    EXPECT_EQ(r.corpo, c.corpo) << c.nome;
  }
}

// The page's files carry the window's content-security policy: the door
// stands in for the window.
TEST(PortaJanela, FicheirosComAPoliticaDaJanela) {
  teste::LojaDeTeste loja;
  // Names arrive without the leading slash, and the path / asks for index.html. The registration
  // outlasts the door, so the last line of the test empties it and later tests do not inherit
  // these files.
  web::registar_ficheiros_embutidos([](std::string_view nome) -> std::optional<web::FicheiroWeb> {
    if (nome == "index.html") return web::FicheiroWeb{"<!doctype html>", "text/html; charset=utf-8"};
    return std::nullopt;
  });
  PortaJanela porta(Estado(std::shared_ptr<EstadoApp>(), &loja.estado()), 0, {});
  ClienteCru cliente(porta.porta());
  auto r = cliente.trocar("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(r.estado, 200);
  EXPECT_NE(r.cabeca.find("\r\nContent-Security-Policy: default-src 'self'; script-src 'self'; "), std::string::npos)
      << r.cabeca;
  EXPECT_NE(r.cabeca.find("form-action 'none'"), std::string::npos);
  web::registar_ficheiros_embutidos({});
}

// Long printouts are built in a sandboxed frame of the page (a browser gives
// it its own process): its page may be framed by the application's page and
// nothing else, its script is given although the frame's requests say the
// Origin "null", and the calls stay refused to that origin.
TEST(PortaJanela, AFolhaDeImpressaoNumaMolduraDaPagina) {
  teste::LojaDeTeste loja;
  web::registar_ficheiros_embutidos([](std::string_view nome) -> std::optional<web::FicheiroWeb> {
    if (nome == "index.html") return web::FicheiroWeb{"<!doctype html>", "text/html; charset=utf-8"};
    if (nome == "impressao.html") return web::FicheiroWeb{"<!doctype html><p>folha", "text/html; charset=utf-8"};
    if (nome == "impressao.js") return web::FicheiroWeb{"print()", "text/javascript; charset=utf-8"};
    return std::nullopt;
  });
  PortaJanela porta(Estado(std::shared_ptr<EstadoApp>(), &loja.estado()), 0, {});
  ClienteCru cliente(porta.porta());
  auto folha = cliente.trocar("GET /impressao.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(folha.estado, 200);
  EXPECT_NE(folha.cabeca.find("\r\nContent-Security-Policy: default-src 'none'; script-src 'self'; "), std::string::npos)
      << folha.cabeca;
  EXPECT_NE(folha.cabeca.find("frame-ancestors 'self'"), std::string::npos);
  EXPECT_NE(folha.cabeca.find("\r\nX-Frame-Options: SAMEORIGIN"), std::string::npos);
  auto pagina = cliente.trocar("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // The application's page, asked on the same connection, must not get the sheet's looser framing:
  // these headers depend on the file served.
  EXPECT_NE(pagina.cabeca.find("\r\nX-Frame-Options: DENY"), std::string::npos) << pagina.cabeca;
  EXPECT_EQ(pagina.cabeca.find("frame-ancestors 'self'"), std::string::npos);

  // Origin null passes for the script at a local Host, while the same request naming exemplo.ao
  // gets 403. The call carries a good token, so its 403 comes from the origin.
  struct Caso {
    std::string nome, pedido;
    uint16_t estado;
  } casos[] = {
      {"o script da moldura", "GET /impressao.js HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: null\r\n\r\n", 200},
      {"a moldura por outro endereço", "GET /impressao.js HTTP/1.1\r\nHost: exemplo.ao\r\nOrigin: null\r\n\r\n",
       403},
      {"um ficheiro pedido por outra origem",
       "GET /impressao.js HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://exemplo.ao\r\n\r\n", 403},
      {"uma chamada da moldura",
       teste::post_json("/janela/rpc", R"({"method":"auth.sessao","params":null})",
                        "Origin: null\r\n" + com_token(porta.token())),
       403},
  };
  for (const auto& c : casos) {
    ClienteCru outro(porta.porta());
    EXPECT_EQ(outro.trocar(c.pedido).estado, c.estado) << c.nome;
  }
  web::registar_ficheiros_embutidos({});
}

// The door sends an embedded file's stored brotli to a browser that takes it,
// and lets the browser keep the hashed assets, as the network server does.
TEST(PortaJanela, FicheirosEmbutidosSaemEmBrotliComCache) {
  teste::LojaDeTeste loja;
  const std::string guardado = "bytes brotli guardados";  // sent as stored, never decompressed
  const web::EntradaWeb entrada{"/assets/app-1a2b.js", guardado, 70000};
  // The lambda holds entrada by reference and hands out a pointer to it, so entrada must live
  // until the registration is emptied at the end of the test. The content field is left empty for
  // the asset, so its bytes can only come from the stored entry.
  web::registar_ficheiros_embutidos([&](std::string_view nome) -> std::optional<web::FicheiroWeb> {
    if (nome == "assets/app-1a2b.js") return web::FicheiroWeb{{}, "text/javascript; charset=utf-8", &entrada};
    if (nome == "index.html") return web::FicheiroWeb{"<!doctype html>", "text/html; charset=utf-8"};
    return std::nullopt;
  });
  PortaJanela porta(Estado(std::shared_ptr<EstadoApp>(), &loja.estado()), 0, {});
  ClienteCru cliente(porta.porta());
  auto r = cliente.trocar("GET /assets/app-1a2b.js HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip, br\r\n\r\n");
  EXPECT_EQ(r.estado, 200);
  EXPECT_EQ(r.corpo, guardado);
  EXPECT_NE(r.cabeca.find("\r\nContent-Encoding: br"), std::string::npos) << r.cabeca;
  // 31536000 seconds is 365 days. Keeping the file so long works because its name carries the
  // hash: changed content comes under another name.
  EXPECT_NE(r.cabeca.find("\r\nCache-Control: public, max-age=31536000, immutable"), std::string::npos) << r.cabeca;
  EXPECT_NE(r.cabeca.find("\r\nContent-Security-Policy: default-src 'self'; script-src 'self'; "), std::string::npos);
  // index.html has no stored entry here, so it goes out plain even though br is accepted. Its name
  // stays the same when its content changes, hence no-cache: the browser must ask again before
  // using its copy.
  auto pagina = cliente.trocar("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: br\r\n\r\n");
  EXPECT_EQ(pagina.estado, 200);
  EXPECT_EQ(pagina.corpo, "<!doctype html>");
  EXPECT_NE(pagina.cabeca.find("\r\nCache-Control: no-cache"), std::string::npos) << pagina.cabeca;
  // An asset that is not registered gives 404; the door does not answer with index.html in its
  // place.
  EXPECT_EQ(cliente.trocar("GET /assets/nada.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").estado, 404);
  web::registar_ficheiros_embutidos({});
}

}  // namespace
}  // namespace mercalo

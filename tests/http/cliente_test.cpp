/*
 * Sends real requests over loopback sockets and checks what the client puts on the wire, where it
 * considers a response finished, and when it gives up or follows a redirect. Two kinds of server
 * play the other side: one parses requests, records them and answers with a response object, while
 * the raw one runs a script that controls bytes, pauses and closes. Raw scripts read the request
 * head before they write. Many of them then hold the connection open, so a client that misjudges
 * the end of a body runs into its read limit. Servers run beside the test, so whatever their
 * scripts capture by reference must be declared before them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "apoio/erro_de_teste.h"
#include "apoio/ambiente_proxy.h"
#include "apoio/servidores_falsos.h"
#include "core/erro.h"
#include "http/cliente.h"

namespace mercalo {
namespace {

using teste::esperar_fecho;
using teste::ler_cabeca_crua;
using teste::ServicoFalso;
using teste::ServidorCru;

using teste::erro_de;

// A raw server that answers every request with the bytes given and then
// keeps the connection open until the client leaves: a client that waits
// for the end of the connection fails on its read time-out.
ServidorCru responde_e_espera(std::string resposta) {
  return ServidorCru([resposta](Ligacao& lig) {
    ler_cabeca_crua(lig);
    lig.escrever(resposta);
    esperar_fecho(lig);
  });
}

class ClienteHttp : public testing::Test {
 protected:
  // googletest builds a new fixture for each test, so this is set up before the body runs and
  // undone after it.
  teste::AmbienteDeProxyLimpo ambiente_;
};

TEST_F(ClienteHttp, GetEPostComOsCabecalhosFixosPrimeiro) {
  // Echoes method and body, with 404 for GET and 201 for the rest, so each response shows which
  // request it belongs to.
  ServicoFalso servico([](const PedidoHttp& p) {
    return RespostaHttp{p.metodo == "GET" ? uint16_t(404) : uint16_t(201), p.metodo + ":" + p.corpo, {}};
  });
  auto r = pedido_http("POST", servico.url("/documentos?serie=A"),
                       {{"Content-Type", "application/json"}, {"Authorization", "Bearer x"}}, std::string("{\"a\":1}"),
                       5);
  EXPECT_EQ(r.estado, 201);
  EXPECT_EQ(r.corpo, "POST:{\"a\":1}");

  auto g = pedido_http("GET", servico.url("/nada"), {}, std::nullopt, 5);
  EXPECT_EQ(g.estado, 404);  // any status is returned as such
  EXPECT_EQ(g.corpo, "GET:");
  // An empty view is a body of zero bytes, unlike nullopt, which means no body; the Content-Length
  // checks below tell them apart.
  auto vazio = pedido_http("POST", servico.url("/"), {}, std::string_view(), 5);
  EXPECT_EQ(vazio.corpo, "POST:");

  auto pedidos = servico.pedidos();
  // An ASSERT, because the indexing that follows needs all three requests to be there.
  ASSERT_EQ(pedidos.size(), 3u);
  EXPECT_EQ(pedidos[0].alvo, "/documentos?serie=A");
  std::vector<std::string> nomes;
  for (const auto& c : pedidos[0].cabecalhos) nomes.push_back(c.nome + ": " + c.valor);
  // The order is part of the check: the client's own headers, then the caller's in the order
  // given, then the length, 7 for {"a":1}.
  std::vector<std::string> esperados = {"Host: 127.0.0.1:" + std::to_string(servico.porta()),
                                        "User-Agent: Mercalo/1.4.2",
                                        "Connection: close",
                                        "Accept-Encoding: identity",
                                        "Content-Type: application/json",
                                        "Authorization: Bearer x",
                                        "Content-Length: 7"};
  EXPECT_EQ(nomes, esperados);
  EXPECT_EQ(pedidos[1].cabecalho("content-length"), std::nullopt);  // no body, no length
  EXPECT_EQ(pedidos[2].cabecalho("content-length"), "0");            // an empty body is still a body
}

TEST_F(ClienteHttp, RespostaCompletaSemEsperarPeloFimDaLigacao) {
  // Each row ends its body by another rule: the announced 10 bytes, leaving "abcde" unread; no
  // body for HEAD, 204 and 304, even with a length; an interim 100 skipped; and chunked framing
  // winning over a Content-Length of 3, which gives "ab".
  struct Caso {
    std::string metodo, resposta;
    uint16_t estado;
    std::string corpo;
  } casos[] = {
      {"GET", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789abcde", 200, "0123456789"},
      {"HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 200, ""},
      {"GET", "HTTP/1.1 204 No Content\r\nContent-Length: 4\r\n\r\n", 204, ""},
      {"GET", "HTTP/1.1 304 Not Modified\r\n\r\n", 304, ""},
      {"GET", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, "ok"},
      {"GET", "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n", 200, "abcde"},
      {"GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n2\r\nab\r\n0\r\nX: y\r\n\r\n",
       200, "ab"},
  };
  for (const auto& c : casos) {
    auto servidor = responde_e_espera(c.resposta);
    auto r = pedido_http(c.metodo, servidor.url(), {}, std::nullopt, 2);
    EXPECT_EQ(r.estado, c.estado) << c.resposta;
    EXPECT_EQ(r.corpo, c.corpo) << c.resposta;
  }
}

TEST_F(ClienteHttp, CorpoChunkedEmPedacosLentos) {
  // The first chunk's data end in the bytes of a last chunk, at the end of a write.
  ServidorCru servidor([](Ligacao& lig) {
    ler_cabeca_crua(lig);
    // The first chunk holds 7 bytes, "ab0" and two line ends, so the second write finishes with
    // what looks like a last chunk. A client that only searched for those bytes would stop there
    // and lose the next chunk, of hexadecimal 1a, that is 26 letters.
    for (std::string parte : {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "7\r\nab0\r\n\r\n",
                              "\r\n1a\r\nabcdefghijklmnopqrstuvwxyz", "\r\n0\r\n\r\n"}) {
      lig.escrever(parte);
      // The pause makes it likely that the client reads each part on its own.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    esperar_fecho(lig);
  });
  auto r = pedido_http("GET", servidor.url(), {}, std::nullopt, 2);
  EXPECT_EQ(r.corpo, "ab0\r\n\r\nabcdefghijklmnopqrstuvwxyz");
}

TEST_F(ClienteHttp, CorpoAteAoFimDaLigacao) {
  ServidorCru servidor([](Ligacao& lig) {
    ler_cabeca_crua(lig);
    // Neither a length nor chunked framing: the body ends when the script returns and the
    // connection closes.
    lig.escrever("HTTP/1.0 200 OK\r\n\r\ntudo o que vier");
  });
  EXPECT_EQ(pedido_http("GET", servidor.url(), {}, std::nullopt, 2).corpo, "tudo o que vier");
}

TEST_F(ClienteHttp, CorpoMaisCurtoDoQueOAnunciadoETruncado) {
  // 6 of the 10 announced bytes arrive, followed by an orderly close or by a reset; both must give
  // the same sentence.
  for (bool reset : {false, true}) {
    ServidorCru servidor([reset](Ligacao& lig) {
      ler_cabeca_crua(lig);
      lig.escrever("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n012345");
      // Leaves the client time to read the 6 bytes, since a reset can discard data not yet read.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (reset) teste::fechar_com_reset(lig);
    });
    EXPECT_EQ(erro_de([&] { pedido_http("GET", servidor.url(), {}, std::nullopt, 2); }), "Resposta HTTP truncada.")
        << reset;
  }
}

TEST_F(ClienteHttp, LimiteDeTempoDeCadaLeitura) {
  // Bytes arriving slowly, each within the limit, are fine; a silence longer than it is not.
  ServidorCru lento([](Ligacao& lig) {
    ler_cabeca_crua(lig);
    for (char c : std::string("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc")) {
      lig.escrever({&c, 1});
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    esperar_fecho(lig);
  });
  EXPECT_EQ(pedido_http("GET", lento.url(), {}, std::nullopt, 1).corpo, "abc");

  ServidorCru calado([](Ligacao& lig) {
    ler_cabeca_crua(lig);
    // One byte of three and then silence with the connection open, so only the read limit can end
    // the request.
    lig.escrever("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na");
    esperar_fecho(lig);
  });
  auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(erro_de([&] { pedido_http("GET", calado.url(), {}, std::nullopt, 1); }),
            "Leitura falhou: sem resposta dentro do tempo de espera");
  auto passado = std::chrono::steady_clock::now() - inicio;
  // The lower bound, a little under the 1 s limit, shows that the client did wait; the upper one
  // leaves room for a loaded machine.
  EXPECT_GE(passado, std::chrono::milliseconds(900));
  EXPECT_LT(passado, std::chrono::seconds(5));
}

TEST_F(ClienteHttp, RespostaDemasiadoGrande) {
  // Announced beyond the cap: refused before the body is read.
  auto anunciada = responde_e_espera("HTTP/1.1 200 OK\r\nContent-Length: 629145601\r\n\r\nabc");
  // 629145601 is 600 MiB plus one byte. Only three bytes are ever sent, so the refusal rests on
  // the announced length.
  EXPECT_EQ(erro_de([&] { pedido_http("GET", anunciada.url(), {}, std::nullopt, 5); }), "Resposta demasiado grande.");

  // Not announced: the reading stops once past the cap.
  std::atomic<size_t> enviados{0};
  // The counter is atomic because the server's thread adds to it while the test reads it.
  ServidorCru sem_fim([&](Ligacao& lig) {
    ler_cabeca_crua(lig);
    // A slow (sanitised, loaded) reader must not end the answer early: the
    // client has to be the one that stops.
    lig.definir_tempos(std::chrono::seconds(10), std::chrono::seconds(300));
    lig.escrever("HTTP/1.1 200 OK\r\n\r\n");
    const std::string bloco(1 << 20, 'x');
    // 700 blocks of 1 MiB: enough to pass the cap, yet finite if the client failed to stop.
    for (int i = 0; i < 700; ++i) {
      lig.escrever(bloco);
      enviados += bloco.size();
    }
  });
  EXPECT_EQ(erro_de([&] { pedido_http("GET", sem_fim.url(), {}, std::nullopt, 10); }), "Resposta demasiado grande.");
  // Less than the full 700 MiB was written, so it was the client that ended the transfer.
  EXPECT_LT(enviados.load(), size_t(700) << 20);
}

TEST_F(ClienteHttp, RedireccionamentosDeGet) {
  // /r/N sends to /r/N-1 (alternating absolute and relative forms); /r/0 answers.
  ServicoFalso servico([](const PedidoHttp& p) {
    // For "/r/5", substr(3) leaves "5".
    int n = std::stoi(p.caminho().substr(3));
    if (n == 0) return RespostaHttp{200, "chegou", {}};
    // From /r/5 the target is "/r/4"; from /r/4 it is just "3", which the client must resolve
    // against /r/ to reach /r/3.
    std::string seguinte = n % 2 ? "/r/" + std::to_string(n - 1) : std::to_string(n - 1);
    uint16_t codigos[] = {301, 302, 303, 307, 308};
    // Going from 5 down to 1 uses 301, 308, 307, 303 and 302, so one chain covers all five codes.
    return RespostaHttp{codigos[n % 5], "", {{"Location", seguinte}}};
  });
  auto r = pedido_http("GET", servico.url("/r/5"), {}, std::nullopt, 5);
  EXPECT_EQ(r.estado, 200);
  EXPECT_EQ(r.corpo, "chegou");
  // Five redirects are followed, which makes six requests. Starting at /r/6, the sixth answer is
  // still a redirect and the client stops there, bringing the total to 12.
  EXPECT_EQ(servico.pedidos().size(), 6u);

  EXPECT_EQ(erro_de([&] { pedido_http("GET", servico.url("/r/6"), {}, std::nullopt, 5); }),
            "Demasiados redireccionamentos.");
  EXPECT_EQ(servico.pedidos().size(), 12u);

  // Other methods, and a redirect without Location, return the 3xx as it came.
  auto post = pedido_http("POST", servico.url("/r/1"), {}, std::string("x"), 5);
  EXPECT_EQ(post.estado, 302);
  ServicoFalso sem_destino([](const PedidoHttp&) { return RespostaHttp{302, "sem destino", {}}; });
  EXPECT_EQ(pedido_http("GET", sem_destino.url(), {}, std::nullopt, 5).corpo, "sem destino");
}

TEST_F(ClienteHttp, CredenciaisNaoSeguemParaOutraOrigem) {
  // Declared before `origem`, whose script refers to it and so must not outlive it.
  ServicoFalso destino([](const PedidoHttp&) { return RespostaHttp{200, "destino", {}}; });
  ServicoFalso origem([&](const PedidoHttp& p) {
    if (p.caminho() == "/mesma") return RespostaHttp{302, "", {{"Location", "/fim"}}};
    if (p.caminho() == "/fim") return RespostaHttp{200, "mesma", {}};
    // Same host name, another port: another origin.
    return RespostaHttp{307, "", {{"Location", destino.url("/x")}}};
  });
  // The lower-case "cookie" shows that names are matched whatever their case. X-Chave-Api is no
  // standard credential header, so it carries the extra `true`; Accept has no such mark and must
  // get through.
  CabecalhosHttp cabecalhos = {{"Authorization", "Bearer segredo"},
                               {"cookie", "sessao=1"},
                               {"Proxy-Authorization", "Basic eA=="},
                               {"X-Chave-Api", "k", true},
                               {"Accept", "application/json"}};

  EXPECT_EQ(pedido_http("GET", origem.url("/mesma"), cabecalhos, std::nullopt, 5).corpo, "mesma");
  // The last request recorded is the one to /fim, after the redirect, so these checks see what was
  // sent on within the same origin.
  auto fim = origem.pedidos().back();
  EXPECT_EQ(fim.cabecalho("authorization"), "Bearer segredo");
  EXPECT_EQ(fim.cabecalho("x-chave-api"), "k");

  EXPECT_EQ(pedido_http("GET", origem.url("/outra"), cabecalhos, std::nullopt, 5).corpo, "destino");
  ASSERT_EQ(destino.pedidos().size(), 1u);
  auto fora = destino.pedidos()[0];
  for (std::string nome : {"Authorization", "Cookie", "Proxy-Authorization", "X-Chave-Api"})
    EXPECT_EQ(fora.cabecalho(nome), std::nullopt) << nome;
  EXPECT_EQ(fora.cabecalho("Accept"), "application/json");
}

}  // namespace
}  // namespace mercalo

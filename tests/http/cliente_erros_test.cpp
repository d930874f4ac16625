// Every failure sentence of the HTTP client, each from a situation that
// produces it through real sockets.
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>

#include "apoio/ambiente_proxy.h"
#include "apoio/certificados.h"
#include "apoio/servidores_falsos.h"
#include "core/erro.h"
#include "http/cliente.h"
#include "http/config_internet.h"
#include "http/ligacao.h"

namespace mercalo {
namespace {

using teste::esperar_fecho;
using teste::ler_cabeca_crua;
using teste::ServidorCru;

// A port on which nothing listens (a server opened and closed).
uint16_t porta_fechada() {
  ServidorCru s([](Ligacao&) {});
  uint16_t p = s.porta();
  return p;
}

// A raw server: reads the request head, runs the rest of the script.
std::unique_ptr<ServidorCru> cru(std::function<void(Ligacao&)> depois_da_cabeca) {
  // The script is captured by value because the server runs it after this function has returned.
  // Reading the head first also matters for scripts that do nothing more: closing a socket with
  // unread input can send a reset, and the client would report a cut connection instead of a plain
  // close.
  return std::make_unique<ServidorCru>([depois_da_cabeca](Ligacao& lig) {
    ler_cabeca_crua(lig);
    depois_da_cabeca(lig);
  });
}

std::string local(const std::unique_ptr<ServidorCru>& s) { return s->url(); }

// Installs a proxy on the fake proxy server and gives the address of a
// remote-looking https target reached through it.
std::string pelo_proxy(const std::unique_ptr<ServidorCru>& proxy) {
  // The setting outlives this call, so the loop below clears it before each case; otherwise a
  // direct case would go through the proxy of an earlier one.
  definir_proxy({.proxy = "127.0.0.1:" + std::to_string(proxy->porta())});
  return "https://loja.exemplo/";
}

TEST(ClienteHttpErros, CadaFraseDoCliente) {
  teste::AmbienteDeProxyLimpo ambiente;
  teste::AutoridadeDeTeste autoridade;
  teste::ConfiarEm confianca(autoridade);
  // A DNS label holds at most 63 characters, so a label of 70 cannot resolve on whatever network
  // the test runs.
  const std::string longo(70, 'a');

  struct Caso {
    std::string nome;
    // Prepares the situation; returns the address to GET (the servers it
    // starts are kept in `vivos` until the request is over).
    std::function<std::string(std::vector<std::unique_ptr<ServidorCru>>& vivos)> preparar;
    // May contain {proxy}, replaced in the loop by the port of the server just started, which is
    // unknown while the table is written.
    std::string esperado;
    // When true, only the beginning is compared and some text must follow it; for sentences whose
    // ending comes from the resolver, the TLS library or the system.
    bool prefixo = false;
    // Seconds, passed to the request. The cases that wait for a silent peer lower it to 1, as they
    // last the whole limit.
    unsigned tempo_limite = 5;
  };
  // Turns a script into a `preparar` function: the server goes into `vivos` first, then its port
  // becomes the proxy setting. The script is copied into the returned function, which runs only
  // when the loop reaches its case.
  auto proxy_que = [&](std::function<void(Ligacao&)> f) {
    return [f](std::vector<std::unique_ptr<ServidorCru>>& vivos) {
      vivos.push_back(cru(f));
      return pelo_proxy(vivos.back());
    };
  };
  // The same for a server reached directly, without touching the proxy setting.
  auto servidor_que = [&](std::function<void(Ligacao&)> f) {
    return [f](std::vector<std::unique_ptr<ServidorCru>>& vivos) {
      vivos.push_back(cru(f));
      return local(vivos.back());
    };
  };
  // Sends fixed bytes and then holds the connection open, so the failure has to come from the
  // bytes themselves and not from a close.
  auto responde = [&](std::string bytes) {
    return servidor_que([bytes](Ligacao& lig) {
      lig.escrever(bytes);
      esperar_fecho(lig);
    });
  };
  // Used by two cases, once as the target and once as the proxy, to show that the sentence names
  // whichever of them refused.
  uint16_t fechada = porta_fechada();

  Caso casos[] = {
      {"esquema", [](auto&) { return std::string("ftp://loja.exemplo/"); }, "Endereço inválido: ftp://loja.exemplo/"},
      {"host vazio", [](auto&) { return std::string("https:///x"); }, "Endereço inválido: https:///x"},
      {"nome que não resolve", [&](auto&) { return "http://" + longo + ".exemplo/"; },
       "Não foi possível resolver " + longo + ".exemplo: ", true},
      {"porta fechada", [&](auto&) { return "http://127.0.0.1:" + std::to_string(fechada) + "/"; },
       "Sem ligação a 127.0.0.1: ligação recusada (o computador respondeu, mas nada escuta nessa porta)"},
      {"proxy fechado",
       [&](auto&) {
         definir_proxy({.proxy = "127.0.0.1:" + std::to_string(fechada)});
         return std::string("https://loja.exemplo/");
       },
       "Sem ligação ao proxy 127.0.0.1:" + std::to_string(fechada) + ": ligação recusada (o computador respondeu, mas nada escuta nessa porta)"},
      {"proxy calado", proxy_que([](Ligacao& lig) { esperar_fecho(lig); }),
       "Resposta do proxy interrompida: sem resposta dentro do tempo de espera", false, 1},
      {"proxy fecha", proxy_que([](Ligacao&) {}), "O proxy 127.0.0.1:{proxy} fechou a ligação."},
      {"proxy sem fim de cabeça",
       proxy_que([](Ligacao& lig) {
         // A status line and 16384 more bytes without the blank line that ends a head. The
         // connection stays open, so the client must give up on the size; waiting on would end in
         // the time-out sentence of the silent proxy.
         lig.escrever("HTTP/1.1 200 OK\r\n" + std::string(16384, 'x'));
         esperar_fecho(lig);
       }),
       "Resposta do proxy inválida."},
      {"proxy pede senha",
       proxy_que([](Ligacao& lig) {
         lig.escrever("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n");
         esperar_fecho(lig);
       }),
       "O proxy 127.0.0.1:{proxy} pede utilizador e senha (407): indique-os em Configurações → Rede → Ligação à "
       "Internet."},
      {"proxy recusa",
       proxy_que([](Ligacao& lig) {
         // The sentence quotes the status line alone: the header "X: y" must not appear in it.
         lig.escrever("HTTP/1.1 403 Forbidden\r\nX: y\r\n\r\n");
         esperar_fecho(lig);
       }),
       "O proxy 127.0.0.1:{proxy} recusou a ligação a loja.exemplo: HTTP/1.1 403 Forbidden"},
      {"proxy com estado que não é número",
       proxy_que([](Ligacao& lig) {
         // From a proxy, an unreadable status counts as a refusal and is quoted; the same line
         // from the final server, further down, is an invalid response.
         lig.escrever("HTTP/1.1 abc\r\n\r\n");
         esperar_fecho(lig);
       }),
       "O proxy 127.0.0.1:{proxy} recusou a ligação a loja.exemplo: HTTP/1.1 abc"},
      {"TLS com servidor que não fala TLS",
       [&](std::vector<std::unique_ptr<ServidorCru>>& vivos) {
         // Built without cru(), since a TLS client opens with a handshake and there is no HTTP
         // head to read. The plain text answer breaks that handshake.
         vivos.push_back(std::make_unique<ServidorCru>([](Ligacao& lig) {
           lig.escrever("HTTP/1.1 400 Bad Request\r\n\r\n");
         }));
         return "https://localhost:" + std::to_string(vivos.back()->porta()) + "/";
       },
       "Ligação segura a localhost falhou: ", true},
      {"TLS com autoridade desconhecida",
       [&](std::vector<std::unique_ptr<ServidorCru>>& vivos) {
         // Issued by a second authority, not the one `confianca` was given, so the client cannot
         // find the issuer of the certificate.
         auto par = teste::AutoridadeDeTeste("Desconhecida").emitir();
         // The script is empty because the handshake fails before any request is sent.
         vivos.push_back(std::make_unique<ServidorCru>([](Ligacao&) {},
                                                       contexto_tls_servidor(par.certificado_pem, par.chave_pem)));
         return "https://localhost:" + std::to_string(vivos.back()->porta()) + "/";
       },
       "Ligação segura a localhost falhou: unable to get local issuer certificate"},
      {"envio cortado",
       [&](std::vector<std::unique_ptr<ServidorCru>>& vivos) {
         vivos.push_back(cru([](Ligacao& lig) { teste::fechar_com_reset(lig); }));
         // The "POST " in front is a signal to the loop, which strips it and sends a large body.
         return "POST " + local(vivos.back());
       },
       "Envio falhou: ", true},
      {"leitura sem resposta", servidor_que([](Ligacao& lig) { esperar_fecho(lig); }),
       "Leitura falhou: sem resposta dentro do tempo de espera", false, 1},
      {"ligação cortada antes da resposta", servidor_que([](Ligacao& lig) { teste::fechar_com_reset(lig); }),
       "Leitura falhou: a ligação foi cortada pelo outro lado"},
      {"fecho sem resposta", servidor_que([](Ligacao&) {}), "Resposta HTTP inválida."},
      {"cabeça sem fim",
       servidor_que([](Ligacao& lig) { lig.escrever("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"); }),
       "Resposta HTTP inválida."},
      {"estado que não é número", responde("HTTP/1.1 abc\r\n\r\n"), "Resposta HTTP inválida."},
      {"estado acima de 65535", responde("HTTP/1.1 65536 X\r\n\r\n"), "Resposta HTTP inválida."},
      {"linha de estado sem estado", responde("HTTP/1.1\r\nContent-Length: 0\r\n\r\n"), "Resposta HTTP inválida."},
      {"tamanho de pedaço inválido",
       servidor_que([](Ligacao& lig) {
         // "zz" is not a hexadecimal size, so this is invalid rather than truncated, although a
         // last chunk follows.
         lig.escrever("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabcd\r\n0\r\n\r\n");
       }),
       "Resposta HTTP inválida."},
      {"pedaço truncado",
       servidor_que([](Ligacao& lig) {
         // Chunk sizes are hexadecimal: "10" announces 16 bytes, 4 arrive and the connection
         // closes.
         lig.escrever("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabcd");
       }),
       "Resposta HTTP truncada."},
      {"corpo truncado",
       servidor_que([](Ligacao& lig) { lig.escrever("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n012345"); }),
       "Resposta HTTP truncada."},
      {"resposta demasiado grande", responde("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n"),
       "Resposta demasiado grande."},
      {"redireccionamento sem fim", responde("HTTP/1.1 302 Found\r\nLocation: /outra\r\nContent-Length: 0\r\n\r\n"),
       "Demasiados redireccionamentos."},
      {"redireccionamento para esquema inválido",
       responde("HTTP/1.1 302 Found\r\nLocation: ftp://loja.exemplo/\r\nContent-Length: 0\r\n\r\n"),
       "Endereço inválido: ftp://loja.exemplo/"},
  };

  for (auto& c : casos) {
    // Declared inside the loop so that the servers of a case live through its request and are gone
    // before the next one.
    std::vector<std::unique_ptr<ServidorCru>> vivos;
    definir_proxy({});
    std::string url = c.preparar(vivos);
    std::string metodo = "GET";
    std::optional<std::string> corpo;
    if (url.starts_with("POST ")) {
      metodo = "POST";
      url = url.substr(5);
      // 64 MiB, far more than socket buffers usually take, so the client is still writing when the
      // reset arrives. With a small body the send could finish and the failure would show up in
      // the reading.
      corpo = std::string(64 << 20, 'x');
    }
    std::string esperado = c.esperado;
    // Done after `preparar`, when the port exists; 7 is the length of "{proxy}". The cases with
    // that mark have all started a server, so back() is valid.
    if (size_t i = esperado.find("{proxy}"); i != std::string::npos)
      esperado.replace(i, 7, std::to_string(vivos.back()->porta()));
    // Matches no expected sentence, so a request that unexpectedly succeeds fails its case.
    std::string obtido = "(sem erro)";
    try {
      pedido_http(metodo, url, {}, corpo, c.tempo_limite);
    } catch (const Erro& e) {
      // Network failures carry the type Msg, whatever stage they come from.
      EXPECT_EQ(e.tipo(), Erro::Tipo::Msg) << c.nome;
      obtido = e.mensagem();
    }
    if (c.prefixo)
      EXPECT_TRUE(obtido.starts_with(esperado) && obtido.size() > esperado.size()) << c.nome << ": " << obtido;
    else
      EXPECT_EQ(obtido, esperado) << c.nome;
  }
}

}  // namespace
}  // namespace mercalo

namespace mercalo {
namespace {

// The failures a network call meets read in Portuguese, wherever they are
// turned into sentences; any other keeps the system's words.
TEST(ClienteHttpErros, FalhasDeRedeEmPortugues) {
  const struct {
    int erro;
    const char* texto;
  } sistema[] = {
      {ECONNREFUSED, "ligação recusada (o computador respondeu, mas nada escuta nessa porta)"},
      {ETIMEDOUT, "sem resposta dentro do tempo de espera"},
      {EHOSTUNREACH, "computador inalcançável a partir desta rede"},
      {ENETUNREACH, "rede inalcançável a partir deste computador"},
      {ECONNRESET, "a ligação foi cortada pelo outro lado"},
  };
  for (const auto& c : sistema) EXPECT_EQ(texto_do_sistema(c.erro), c.texto) << c.erro;
  // An error number outside the table falls back to strerror.
  EXPECT_EQ(texto_do_sistema(ENOENT), std::strerror(ENOENT));

  // The second argument is the errno left by the resolution. It counts for EAI_SYSTEM, where
  // getaddrinfo leaves the real reason in errno: ETIMEDOUT then reads exactly as in the table
  // above.
  EXPECT_EQ(texto_da_resolucao(EAI_NONAME, 0), "nome desconhecido na rede (confirme o nome ou use o endereço IP)");
  EXPECT_EQ(texto_da_resolucao(EAI_AGAIN, 0),
            "o nome não pôde ser resolvido agora (o servidor de nomes não respondeu)");
  EXPECT_EQ(texto_da_resolucao(EAI_SYSTEM, ETIMEDOUT), "sem resposta dentro do tempo de espera");
}

}  // namespace
}  // namespace mercalo

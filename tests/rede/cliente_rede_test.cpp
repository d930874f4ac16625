// The client side of one call on the network server, against raw fakes that
// play the odd servers (HTML page, no blank line, refusals, stalled or cut
// answers) and a fake that speaks the channel with a salt it may change.
#include "rede/cliente_rede.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "apoio/canal_falso.h"
#include "apoio/erro_de_teste.h"
#include "apoio/servidores_falsos.h"
#include "core/erro.h"
#include "rede/canal.h"

namespace mercalo {
namespace {

using teste::ler_pedido_cru;
using teste::PedidoCru;
using teste::resposta_http;
using teste::ServidorCanalFalso;


rede::ConfigRede config_para(uint16_t porta, std::string chave = "chave-da-loja-1") {
  return rede::ConfigRede{.modo = "cliente", .porta = porta, .servidor = "127.0.0.1", .chave = std::move(chave)};
}

// The salts learnt and the limits belong to the whole process, so they are reset on both sides of
// each test. A salt left behind could spare a later test its information request and upset its
// counts. The short limits keep the tests with a silent server down to seconds.
class ClienteRedeTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    rede::esquecer_sais_servidor();
    rede::definir_limites_cliente_rede({.ligar = std::chrono::milliseconds(500),
                                        .leitura = std::chrono::milliseconds(3000),
                                        .escrita = std::chrono::milliseconds(400)});
  }
  void TearDown() override {
    rede::definir_limites_cliente_rede({});
    rede::esquecer_sais_servidor();
  }
  // Runs one full call, the request for the salt included, and returns the message of the error it
  // ends in, so that tests compare the sentence itself.
  std::string falha(const rede::ConfigRede& c, const std::string& metodo = "setup.estado") {
    return teste::erro_de([&] { rede::chamar_servidor(c, metodo, nullptr, 1, "Caixa 1"); });
  }
};

// The colon of a port has to be told from those of a bare IPv6 address: fe80::1 is taken whole and
// put in brackets before :7799 is added, while a bracketed address keeps the port that follows it.
// Blanks at the ends go, a doubled closing bracket becomes one, and an empty host gives ":7799"
// with no error.
TEST(EnderecoComPorta, ExemplosDaPortaPorOmissao) {
  struct Caso {
    const char* dado;
    const char* esperado;
  } casos[] = {{"192.168.1.10", "192.168.1.10:7799"}, {"loja:8080", "loja:8080"},
               {"fe80::1", "[fe80::1]:7799"},         {"[fe80::1]", "[fe80::1]:7799"},
               {"[fe80::1]:9000", "[fe80::1]:9000"},  {"  loja \t", "loja:7799"},
               {"[fe80::1]]", "[fe80::1]:7799"},      {"", ":7799"}};
  for (const auto& c : casos) EXPECT_EQ(rede::endereco_com_porta(c.dado, 7799), c.esperado) << c.dado;
}

TEST(LigarTcp, RecusaEResolucao) {
  int porta_fechada;
  {
    // The fake lends its port number and is destroyed at the end of the block, which leaves a real
    // port where nothing listens.
    teste::ServidorCru s([](Ligacao&) {});
    porta_fechada = s.porta();
  }
  try {
    rede::ligar_tcp("127.0.0.1:" + std::to_string(porta_fechada), std::chrono::milliseconds(500));
    ADD_FAILURE() << "ligou a uma porta fechada";
  } catch (const rede::FalhaLigarTcp& f) {
    // The flag separates a host that was reached and refused from a name that did not resolve;
    // chamar_servidor words the two differently.
    EXPECT_FALSE(f.resolucao);
    EXPECT_STREQ(f.what(), "ligação recusada (o computador respondeu, mas nada escuta nessa porta)");
  }
  try {
    // The .invalid domain is reserved for names that do not resolve, so no real host can answer
    // here.
    rede::ligar_tcp("nome-que-nao-existe.invalid:7799", std::chrono::milliseconds(500));
    ADD_FAILURE() << "resolveu um nome inexistente";
  } catch (const rede::FalhaLigarTcp& f) {
    EXPECT_TRUE(f.resolucao);
  }
  teste::ServidorCru aberto([](Ligacao& lig) { lig.escrever("ola"); });
  Ligacao lig = rede::ligar_tcp("127.0.0.1:" + std::to_string(aberto.porta()), std::chrono::milliseconds(500));
  char b[3];
  EXPECT_EQ(lig.ler(b, 3), 3u);
}

TEST_F(ClienteRedeTeste, EnderecoESemLigacao) {
  int porta_fechada;
  {
    teste::ServidorCru s([](Ligacao&) {});
    porta_fechada = s.porta();
  }
  // This sentence names the host without its port, while the one for a bad address below shows the
  // port too.
  EXPECT_EQ(falha(config_para(uint16_t(porta_fechada))), "Sem ligação ao servidor 127.0.0.1: ligação recusada (o computador respondeu, mas nada escuta nessa porta)");
  auto c = config_para(7799);
  c.servidor = "nome-que-nao-existe.invalid";
  // The rest of the sentence is the resolver's own text, which varies between systems, so only the
  // start is compared.
  EXPECT_TRUE(falha(c).starts_with("Endereço do servidor inválido (nome-que-nao-existe.invalid:7799): ")) << falha(c);
}

// Each odd answer gives its sentence, and none is retried.
TEST_F(ClienteRedeTeste, TabelaDeFalhas) {
  const std::string bloqueio =
      "Demasiadas tentativas com a chave de rede errada a partir deste posto. Aguarde 10 minutos.";
  // An error sent in clear, as with the 429, reaches the caller word for word, and a body with no
  // erro or that is no object gives the general sentence. "parado" ends by the 3000 ms read limit
  // of the fixture. The last case is an envelope that the key does not open.
  struct Caso {
    const char* nome;
    std::function<void(Ligacao&)> post;  // what the fake does with the POST
    std::string esperado;
    // Set where the sentence goes on with a cause that is not compared, so only its start has to
    // match.
    bool prefixo = false;
  } casos[] = {
      {"html", [](Ligacao& l) { l.escrever("HTTP/1.1 404 Not Found \r\nContent-Type: text/html\r\n\r\n<html></html>"); },
       "O servidor respondeu de forma inesperada: HTTP/1.1 404 Not Found"},
      {"sem linha vazia", [](Ligacao& l) { l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"); },
       "Resposta do servidor ilegível."},
      {"429", [&](Ligacao& l) { l.escrever(resposta_http(429, json_compacto({{"ok", false}, {"erro", bloqueio}}))); },
       bloqueio},
      {"400 sem erro", [](Ligacao& l) { l.escrever(resposta_http(400, R"({"ok":false})")); }, "Erro no servidor."},
      {"não é objecto", [](Ligacao& l) { l.escrever(resposta_http(200, "[1,2]")); }, "Erro no servidor."},
      {"parado", [](Ligacao& l) { teste::esperar_fecho(l); }, "Resposta do servidor interrompida: ", true},
      {"cortado", [](Ligacao& l) { teste::fechar_com_reset(l); }, "Resposta do servidor interrompida: ", true},
      {"selado ilegível",
       [](Ligacao& l) { l.escrever(resposta_http(200, R"({"v":2,"n":"AAAAAAAAAAAAAAAA","c":"AAAAAAAAAAAAAAAAAAAAAA=="})")); },
       "Resposta do servidor ilegível (a chave de rede é diferente?)."},
  };
  for (const auto& c : casos) {
    // Atomic because the fake answers on another thread while this one waits inside the call.
    std::atomic<int> infos{0}, posts{0};
    teste::ServidorCru fake([&](Ligacao& lig) {
      PedidoCru p = ler_pedido_cru(lig);
      // The information request gets a good answer in every case, so the fault lies in the answer
      // to the POST alone.
      if (p.cabeca.starts_with("GET ")) {
        ++infos;
        lig.escrever(resposta_http(200, R"({"ok":true,"sal":"sal-das-falhas"})"));
        return;
      }
      ++posts;
      c.post(lig);
    });
    std::string erro = falha(config_para(fake.porta()));
    if (c.prefixo)
      EXPECT_TRUE(erro.starts_with(c.esperado)) << c.nome << ": " << erro;
    else
      EXPECT_EQ(erro, c.esperado) << c.nome;
    // One of each: these failures do not set off the new information request and second POST that
    // a refused key does.
    EXPECT_EQ(infos.load(), 1) << c.nome;
    EXPECT_EQ(posts.load(), 1) << c.nome;
    // The next fake may be given the same port, and a salt still kept for it would skip the GET
    // and leave infos at 0.
    rede::esquecer_sais_servidor();
  }
}

TEST_F(ClienteRedeTeste, InformacaoSemSalEVersaoAntiga) {
  // A salt that is missing, empty or not a text is treated alike, as a server without the
  // encrypted channel.
  for (const char* corpo : {R"({"ok":true})", R"({"ok":true,"sal":""})", R"({"ok":true,"sal":5})"}) {
    teste::ServidorCru fake([&](Ligacao& lig) {
      ler_pedido_cru(lig);
      lig.escrever(resposta_http(200, corpo));
    });
    EXPECT_EQ(falha(config_para(fake.porta())),
              "O servidor tem uma versão antiga do Mercalo (sem rede cifrada). Actualize o servidor para a versão "
              "1.4.2 ou superior.")
        << corpo;
  }
}

TEST_F(ClienteRedeTeste, PedidoEscritoByteAByteEHostComPortaPropria) {
  ServidorCanalFalso fake("sal-host");
  auto c = config_para(7799);
  c.servidor = " 127.0.0.1:" + std::to_string(fake.porta()) + " ";  // its own port wins over `porta`
  EXPECT_EQ(rede::chamar_servidor(c, "setup.estado", nullptr, 1, "Caixa"), Json({{"metodo", "setup.estado"}}));
  auto cabecas = fake.cabecas();
  // The salt is asked for first and the call follows, each on a connection of its own that closes
  // afterwards.
  ASSERT_EQ(cabecas.size(), 2u);
  std::string host = "127.0.0.1:" + std::to_string(fake.porta());
  EXPECT_EQ(cabecas[0], "GET /rede/info HTTP/1.1\r\nHost: " + host +
                            "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 0\r\n"
                            "Connection: close\r\n\r\n");
  // Only the start is compared, since the length further on depends on the sealed body.
  EXPECT_TRUE(cabecas[1].starts_with("POST / HTTP/1.1\r\nHost: " + host + "\r\n")) << cabecas[1];
}

TEST_F(ClienteRedeTeste, PedidoLevaTokenPostoEIdFrescos) {
  std::vector<Json> vistos;
  std::mutex m;
  ServidorCanalFalso fake("sal-pedido", "chave-da-loja-1", [&](const Json& p, const std::string& chave) {
    std::lock_guard lk(m);
    vistos.push_back(p);
    // The answer has to repeat the id of the request, or the client turns it away before looking
    // at dados.
    return json_compacto(rede::selar_resposta(chave, rede::kRotuloRespostaRede,
                                              json_compacto({{"ok", true}, {"id", p["id"]}, {"dados", nullptr}})));
  });
  auto c = config_para(fake.porta(), "  chave-da-loja-1 ");  // the key is trimmed
  for (int i = 0; i < 2; ++i) EXPECT_EQ(rede::chamar_servidor(c, "artigos.listar", {{"x", i}}, 7, "Caixa 7"), Json(nullptr));
  ASSERT_EQ(vistos.size(), 2u);
  EXPECT_EQ(fake.infos(), 1);  // the salt is learnt once
  // The token stays the same for both calls, while the id must change with each one.
  const std::string& token = rede::token_cliente();
  ASSERT_EQ(token.size(), 24u);
  for (char ch : token) EXPECT_TRUE(ch >= 'a' && ch <= 'z');
  for (const Json& p : vistos) {
    EXPECT_EQ(p["token"], token);
    EXPECT_EQ(p["posto"], 7);
    EXPECT_EQ(p["descricao_posto"], "Caixa 7");
    EXPECT_EQ(p["metodo"], "artigos.listar");
    EXPECT_EQ(p["id"].get<std::string>().size(), 22u);
  }
  // The second pass of the loop sent x as 1, so the parameters arrive unchanged and in the order
  // of the calls.
  EXPECT_EQ(vistos[1]["params"], Json({{"x", 1}}));
  EXPECT_NE(vistos[0]["id"], vistos[1]["id"]);
}

// The id is checked before the outcome: the first answer carries an error text but no id, and that
// text is not shown. After that, ok has to be the boolean true; the number 1 counts as a failure,
// and with no erro the general sentence is given.
TEST_F(ClienteRedeTeste, RespostaSeladaDeOutroPedidoOuComErro) {
  struct Caso {
    Json (*resposta)(const Json& pedido);
    std::string esperado;
  } casos[] = {
      {[](const Json&) { return Json{{"ok", false}, {"erro", "Pedido inválido: x"}}; },
       "A resposta do servidor não corresponde ao pedido."},
      {[](const Json&) { return Json{{"ok", true}, {"id", "outro"}}; }, "A resposta do servidor não corresponde ao pedido."},
      {[](const Json& p) { return Json{{"ok", false}, {"id", p["id"]}, {"erro", "Sem permissão para esta operação."}}; },
       "Sem permissão para esta operação."},
      {[](const Json& p) { return Json{{"ok", 1}, {"id", p["id"]}, {"dados", 5}}; }, "Erro no servidor."},
  };
  for (const auto& c : casos) {
    ServidorCanalFalso fake("sal-selado", "chave-da-loja-1", [&](const Json& p, const std::string& chave) {
      return json_compacto(rede::selar_resposta(chave, rede::kRotuloRespostaRede, json_compacto(c.resposta(p))));
    });
    EXPECT_EQ(falha(config_para(fake.porta())), c.esperado);
  }
}

// From a refusal the client cannot tell a wrong key from a salt changed on the server. It
// therefore asks for the salt again and repeats the call once, which makes two of each, and the
// second refusal is final.
TEST_F(ClienteRedeTeste, ChaveErradaRefazInformacaoUmaVez) {
  ServidorCanalFalso fake("sal-certo", "outra-chave-9");
  EXPECT_EQ(falha(config_para(fake.porta())), "Chave de rede inválida.");
  EXPECT_EQ(fake.infos(), 2);
  EXPECT_EQ(fake.posts(), 2);
}

TEST_F(ClienteRedeTeste, SalMudadoNoServidorAlcancadoDepoisDeUmaRecusa) {
  // The counter covers the whole process, so the test measures the difference and not the value.
  const size_t derivacoes = rede::derivacoes_chave_rede();
  ServidorCanalFalso fake("sal-antigo");
  auto c = config_para(fake.porta());
  for (int i = 0; i < 5; ++i) rede::chamar_servidor(c, "setup.estado", nullptr, 1, "Caixa");
  // One derivation for the server and five calls: the key is kept by salt.
  EXPECT_EQ(rede::derivacoes_chave_rede() - derivacoes, 1u);
  EXPECT_EQ(fake.infos(), 1);
  fake.mudar_sal("sal-novo");
  // The key made from the old salt is refused. The client learns the new salt, derives again and
  // repeats the call, and its caller sees only the good answer.
  EXPECT_EQ(rede::chamar_servidor(c, "setup.estado", nullptr, 1, "Caixa"), Json({{"metodo", "setup.estado"}}));
  EXPECT_EQ(fake.infos(), 2);
  EXPECT_EQ(fake.posts(), 7);  // five, the refused one and its retry
  rede::chamar_servidor(c, "setup.estado", nullptr, 1, "Caixa");
  EXPECT_EQ(fake.infos(), 2);  // the new salt is cached
}

TEST_F(ClienteRedeTeste, RespostaAcimaDoLimiteInterrompida) {
  // Starts from the limits in force, so the fixture's short times stay and only the size changes.
  auto l = rede::limites_cliente_rede();
  l.resposta_maxima = 64 * 1024;
  rede::definir_limites_cliente_rede(l);
  teste::ServidorCru fake([](Ligacao& lig) {
    ler_pedido_cru(lig);
    // The client stops reading at 65,536 bytes of an answer of over 1,048,576, so the fake's write
    // may fail. That failure must not leave the handler, as the same fake serves the second
    // request.
    try {
      lig.escrever(resposta_http(200, "\"" + std::string(1 << 20, 'a') + "\""));
    } catch (const FalhaLigacao&) {
    }
  });
  std::string erro = teste::erro_de([&] { rede::ler_resposta_http(config_para(fake.porta()), "GET", std::nullopt); });
  EXPECT_TRUE(erro.starts_with("Resposta do servidor interrompida: ")) << erro;
  // 2,097,152 bytes leave room for the letters, the two quotes and the headers.
  l.resposta_maxima = 2 << 20;  // under the limit the same answer is read whole
  rede::definir_limites_cliente_rede(l);
  EXPECT_EQ(rede::ler_resposta_http(config_para(fake.porta()), "GET", std::nullopt).get<std::string>().size(), 1u << 20);
}

// The HTTP status does not turn the answer into an error here: the body is parsed and returned,
// blanks around it included, and the caller judges the refusal from its fields.
TEST_F(ClienteRedeTeste, CorpoDe401LidoComoODe200) {
  teste::ServidorCru fake([](Ligacao& lig) {
    ler_pedido_cru(lig);
    lig.escrever(resposta_http(401, R"( {"ok":false,"erro":"x"} )"));
  });
  EXPECT_EQ(rede::ler_resposta_http(config_para(fake.porta()), "POST", "{}"), Json({{"ok", false}, {"erro", "x"}}));
}

}  // namespace
}  // namespace mercalo

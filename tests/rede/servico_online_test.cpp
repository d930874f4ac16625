/*
 * Points the client of Mercalo's online service at different addresses through
 * MERCALO_SERVICO_URL, which each test sets for its own scope, and checks what comes back. An
 * answer's status and body turn either into a returned JSON value or into an Erro whose message is
 * shown as it stands. One test puts a fake server behind the variable; others use addresses where
 * no service is expected to listen, so that the kind of failure tells whether the address was
 * accepted.
 */
#include "rede/servico_online.h"

#include <gtest/gtest.h>

#include "apoio/certificados.h"
#include "apoio/servidores_falsos.h"
#include "core/erro.h"

namespace mercalo {
namespace {

// A variable holding only blanks counts as unset. All trailing slashes go, since the paths added
// later begin with their own, but a leading blank stays in the result.
TEST(ServicoOnline, Endereco) {
  const std::pair<std::optional<std::string>, std::string> casos[] = {
      {std::nullopt, std::string(rede::kServicoOnline)},
      {"  ", std::string(rede::kServicoOnline)},
      {"http://127.0.0.1:8080//", "http://127.0.0.1:8080"},
      {" http://x/v2/", " http://x/v2"},
  };
  for (const auto& [variavel, url] : casos) {
    teste::VariavelDeAmbiente v{"MERCALO_SERVICO_URL", variavel};
    EXPECT_EQ(rede::url_servico(), url);
  }
}

// Only a boolean false in "ok" refuses a 200 answer; the string "false" is ordinary data. A
// refusal passes on "erro" when it is a string, even an empty one, and otherwise uses the general
// sentence. A body that is not JSON gives the message with the HTTP status.
TEST(ServicoOnline, RespostasEFalhas) {
  struct Caso {
    uint16_t estado;
    std::string corpo;
    Json valor;  // null when it fails
    std::string erro;
  } casos[] = {
      {200, R"({"humano":true})", {{"humano", true}}, ""},
      {200, "[]", Json::array(), ""},
      {200, R"({"ok":true,"x":1})", {{"ok", true}, {"x", 1}}, ""},
      {200, R"({"ok":"false"})", {{"ok", "false"}}, ""},
      {200, R"({"ok":false,"erro":"Nome já usado."})", nullptr, "Nome já usado."},
      {200, R"({"ok":false})", nullptr, "O serviço online do Mercalo recusou o pedido."},
      {500, R"({"erro":""})", nullptr, ""},
      {403, R"({"erro":5})", nullptr, "O serviço online do Mercalo recusou o pedido."},
      {404, "não encontrado", nullptr,
       "O serviço online do Mercalo deu uma resposta inesperada (HTTP 404). Tente mais tarde."},
  };
  size_t i = 0;
  // The handler reads i by reference, so it answers with the row the loop is on; chamar_servico
  // finishes before i moves.
  teste::ServicoFalso servico([&](const PedidoHttp&) { return RespostaHttp{casos[i].estado, casos[i].corpo}; });
  teste::VariavelDeAmbiente v{"MERCALO_SERVICO_URL", servico.url("/")};
  TrabalhoBloqueante bloqueante(1);
  for (; i < std::size(casos); ++i) {
    const Caso& c = casos[i];
    try {
      EXPECT_EQ(rede::chamar_servico(bloqueante, "/v1/web/estado", {{"a", 1}}), c.valor) << c.corpo;
      // Reached only when nothing was thrown. The row with status 500 expects an empty message, so
      // only its null valor shows that returning was wrong.
      EXPECT_TRUE(c.erro.empty() && !c.valor.is_null()) << c.corpo;
    } catch (const Erro& e) {
      EXPECT_TRUE(c.valor.is_null()) << c.corpo;
      EXPECT_EQ(e.mensagem(), c.erro) << c.corpo;
    }
  }
  // The variable ended in "/", so a base address left untrimmed would show here as
  // "//v1/web/estado".
  auto p = servico.pedidos().at(0);
  EXPECT_EQ(p.metodo, "POST");
  EXPECT_EQ(p.alvo, "/v1/web/estado");
  EXPECT_EQ(p.corpo, R"({"a":1})");
  EXPECT_EQ(p.cabecalho("Content-Type"), "application/json");
  EXPECT_EQ(p.cabecalho("Accept"), "application/json");
}

TEST(ServicoOnline, SemLigacao) {
  teste::VariavelDeAmbiente v{"MERCALO_SERVICO_URL", "http://127.0.0.1:1"};
  TrabalhoBloqueante bloqueante(1);
  try {
    rede::chamar_servico(bloqueante, "/v1/web/humano", Json::object());
    ADD_FAILURE() << "devia falhar";
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(),
              "Sem ligação ao serviço online do Mercalo. Verifique a ligação à Internet e tente outra vez.");
  }
}

// Plain http only to this computer, so the tunnel token and the
// installation's key never travel in clear.
TEST(ServicoOnline, HttpSoParaOProprioComputador) {
  const std::string recusa =
      "O serviço online do Mercalo só é contactado por https (http só neste computador: 127.0.0.1 ou ::1).";
  // Acceptance goes by literal loopback address: anything in 127.x.x.x or ::1. The name localhost
  // is refused, and so is an IPv4 address outside loopback written in its IPv6-mapped form.
  const std::pair<std::string, bool> casos[] = {
      {"http://127.0.0.1:1", true},      {"http://127.9.9.9:1/", true},  {"http://[::1]:1", true},
      {"http://192.0.2.1:1", false},     {"http://localhost:1", false},  {"http://servico.mercalo.ao", false},
      {"http://[::ffff:192.0.2.1]:1", false},
  };
  TrabalhoBloqueante bloqueante(1);
  for (const auto& [url, aceite] : casos) {
    teste::VariavelDeAmbiente v{"MERCALO_SERVICO_URL", url};
    // Stays empty if the call returns, which then counts as accepted.
    std::string erro;
    try {
      rede::chamar_servico(bloqueante, "/v1/web/activar", {{"token", "x"}});
    } catch (const Erro& e) {
      erro = e.mensagem();
    }
    // An accepted address is tried (and nothing listens there).
    EXPECT_EQ(erro == recusa, !aceite) << url << ": " << erro;
  }
  // Calls the check alone, so this https address is not contacted.
  EXPECT_NO_THROW(rede::exigir_servico_cifrado("https://servico.mercalo.ao/v1/web/estado"));
}

}  // namespace
}  // namespace mercalo

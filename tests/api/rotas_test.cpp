/*
 * Checks the path from a raw request target to a route decision, without a network. A path is
 * split into decoded segments, the segments are looked up in the route table, and only a known
 * route goes on to the access checks. The last test drives encaminhar_pedido_api through that
 * whole order with a wrong key, so the status shows how far each request got.
 */
#include <gtest/gtest.h>

#include "api/rotas.h"
#include "apoio/loja_de_teste.h"

namespace mercalo::api {
namespace {

TEST(RotasApi, SegmentosDescodificadosDepoisDeSeparar) {
  using V = std::vector<std::string>;
  // Empty segments are dropped, which is why a doubled or trailing slash does not change the
  // route.
  EXPECT_EQ(segmentos_do_caminho(""), V{});
  EXPECT_EQ(segmentos_do_caminho("/"), V{});
  EXPECT_EQ(segmentos_do_caminho("//saude/"), V{"saude"});
  EXPECT_EQ(segmentos_do_caminho("/sa%75de"), V{"saude"});
  // Splitting comes before decoding, so %2F gives a slash inside one segment, and an article code
  // may contain one.
  EXPECT_EQ(segmentos_do_caminho("/artigos/codigo/a%2Fb"), (V{"artigos", "codigo", "a/b"}));
  EXPECT_EQ(segmentos_do_caminho("/a+b"), V{"a+b"});
}

TEST(RotasApi, PercentagensEConsulta) {
  struct Caso {
    std::string texto, esperado;
  } casos[] = {
      {"caf%C3%A9+bar", "café bar"},
      {"%ZZ", "%ZZ"},
      {"fim%4", "fim%4"},
      {"%", "%"},
      {"%E9", "\xEF\xBF\xBD"},  // an invalid UTF-8 byte becomes U+FFFD
      {"%41%62", "Ab"},
  };
  // The flag turns + into a space, as queries need. A % without two hex digits after it stays as
  // written.
  for (const auto& c : casos) EXPECT_EQ(descodificar_percentagens(c.texto, true), c.esperado) << c.texto;
  EXPECT_EQ(descodificar_percentagens("a+b", false), "a+b");

  using M = std::map<std::string, std::string>;
  EXPECT_EQ(ler_consulta("q=caf%C3%A9+bar"), (M{{"q", "café bar"}}));
  // A repeated name keeps its last value, and the next line shows that only the first = separates
  // name from value.
  EXPECT_EQ(ler_consulta("a=1&a=2"), (M{{"a", "2"}}));
  EXPECT_EQ(ler_consulta("a=b=c"), (M{{"a", "b=c"}}));
  EXPECT_EQ(ler_consulta("x"), (M{{"x", ""}}));
  EXPECT_EQ(ler_consulta("&&"), M{});
  EXPECT_EQ(ler_consulta("=x&Nome=1"), (M{{"", "x"}, {"Nome", "1"}}));
}

TEST(RotasApi, TabelaDeRotasSoPeloCaminho) {
  // No segments at all means the API root, /api/v1.
  EXPECT_TRUE(rota_conhecida({}));
  EXPECT_TRUE(rota_conhecida({"artigos", "codigo", "a/b"}));
  EXPECT_TRUE(rota_conhecida({"documentos", "7", "anular"}));
  EXPECT_FALSE(rota_conhecida({"artigos", "1", "2"}));
  EXPECT_FALSE(rota_conhecida({"Artigos"}));
}

TEST(RotasApi, EncaminharAntesDoAcesso) {
  teste::LojaDeTeste loja;
  // The header is put straight into the map, so its name must already be in lower case.
  auto encaminhar = [&](std::string metodo, std::string caminho) {
    PedidoApi p;
    p.metodo = std::move(metodo);
    p.caminho = std::move(caminho);
    p.cabecalhos["x-api-key"] = "chave-errada";
    return encaminhar_pedido_api(loja.estado(), p, "127.0.0.1");
  };
  const std::string desconhecido = R"({"erro":{"codigo":"nao_encontrado","mensagem":"Caminho desconhecido. A API está em /api/v1."}})";
  struct Caso {
    std::string metodo, caminho;
    uint16_t estado;
    std::string corpo;
  } casos[] = {
      {"GET", "/api/v1/saude", 200, R"({"api":"v1","ok":true})"},
      {"GET", "/api/v1/saude/", 200, R"({"api":"v1","ok":true})"},
      {"GET", "/api/v1//saude", 200, R"({"api":"v1","ok":true})"},
      {"GET", "/api/v1/sa%75de", 200, R"({"api":"v1","ok":true})"},
      {"GET", "/api/v1x", 404, desconhecido},
      {"GET", "/apiv1/saude", 404, desconhecido},
      {"GET", "/API/v1/saude", 404, desconhecido},
      {"GET", "/api/v1/artigos/1/2", 404,
       R"({"erro":{"codigo":"nao_encontrado","mensagem":"Rota desconhecida: GET /api/v1/artigos/1/2."}})"},
      // Known paths go on to the access checks: a bad key gets 401.
      {"POST", "/api/v1/saude", 401, R"({"erro":{"codigo":"chave_invalida","mensagem":"Chave de API inválida."}})"},
      {"GET", "/api/v1", 401, R"({"erro":{"codigo":"chave_invalida","mensagem":"Chave de API inválida."}})"},
  };
  for (const auto& c : casos) {
    auto r = encaminhar(c.metodo, c.caminho);
    EXPECT_EQ(r.resposta.estado, c.estado) << c.caminho;
    EXPECT_EQ(r.resposta.corpo, c.corpo) << c.caminho;
    // A wrong key identifies nobody, so even the 401 replies carry no key id.
    EXPECT_FALSE(r.chave_id);
    EXPECT_FALSE(r.chave_aceite);
  }
}

}  // namespace
}  // namespace mercalo::api

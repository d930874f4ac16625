// The electronic-invoicing service client: the settings record, the keys,
// the RS256 JWS, the call of an operation over HTTP and the error lists.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "agt/servico_fe.h"
#include "apoio/base_de_teste.h"
#include "apoio/chaves_de_teste.h"
#include "apoio/chaves_fe_de_teste.h"
#include "apoio/erro_de_teste.h"
#include "apoio/servidores_falsos.h"
#include "core/base64.h"
#include "db/config.h"
#include "segredos/segredos.h"

namespace mercalo::agt {
namespace {

// The settings are read strictly. Only "1" switches the service on and only "PROD" in capitals
// selects production; "true" and "prod" leave the defaults. An empty product falls back to the
// default name and an empty stored key counts as no key.
TEST(ConfigFe, BaseNovaEValoresGuardadosLidosPelasRegras) {
  teste::BaseDeTeste base;
  ConfigFe c = ler_config_fe(base.pool());
  EXPECT_FALSE(c.ativo);
  EXPECT_EQ(c.ambiente, "HML");
  EXPECT_EQ(c.estabelecimento, "SEDE");
  EXPECT_EQ(c.produto, "Mercalo");
  // The joined text is empty only if all six fields are, so one comparison covers them.
  EXPECT_EQ(c.utilizador + c.senha + c.desde + c.numero_validacao + c.endereco + c.nif, "");
  EXPECT_FALSE(c.chave_software);
  EXPECT_FALSE(c.chave_contribuinte);

  auto& p = base.pool();
  db::gravar_config(p, "fe.ativo", "true");
  db::gravar_config(p, "fe.ambiente", "prod");
  db::gravar_config(p, "fe.produto", "");
  segredos::gravar_segredo(p, "fe.chave_software", "");
  segredos::gravar_segredo(p, "fe.senha", " s ");
  c = ler_config_fe(p);
  EXPECT_FALSE(c.ativo);
  EXPECT_EQ(c.ambiente, "HML");
  EXPECT_EQ(c.produto, "Mercalo");
  EXPECT_FALSE(c.chave_software);
  EXPECT_EQ(c.senha, " s ");  // as stored, deciphered
  db::gravar_config(p, "fe.ativo", "1");
  db::gravar_config(p, "fe.ambiente", "PROD");
  c = ler_config_fe(p);
  EXPECT_TRUE(c.ativo);
  EXPECT_EQ(c.ambiente, "PROD");
}

// The size limit works on whole bytes, not bits. A 2041-bit modulus needs 256 bytes, as many as a
// 2048-bit one, and passes; 2040 bits fit in 255 bytes and are refused. Blanks around the PEM and
// the PKCS #1 form are accepted.
TEST(ChavesFe, VerificacaoDoPemEDoTamanho) {
  const std::string invalida = "Chave privada inválida (PEM PKCS#8 ou PKCS#1).";
  const std::string curta = "A chave RSA tem de ter pelo menos 2048 bits.";
  struct Caso {
    std::string pem;
    std::string erro;
  };
  const Caso casos[] = {
      {teste::kChaveFeSoftware, ""},
      {"\n\n  " + std::string(teste::kChaveFeContribuintePkcs1) + "\n", ""},
      {teste::kChaveFe2041, ""},
      {teste::kChaveFe2040, curta},
      {teste::kChave1024, curta},
      {teste::kChave1024Publica, invalida},
      {teste::kChaveEc, invalida},
      {"nada", invalida},
  };
  for (const auto& c : casos) {
    // An empty error text marks a key that must be accepted.
    if (c.erro.empty())
      EXPECT_GE(verificar_chave_rsa(c.pem).bytes(), 256) << c.pem.substr(0, 40);
    else
      EXPECT_EQ(teste::erro_de([&] { verificar_chave_rsa(c.pem); }), c.erro) << c.pem.substr(0, 40);
  }
  // The same record is filled in step by step to show the order of the checks: the software key is
  // asked for first, then the taxpayer's, and a key that is present still has to pass the size
  // check.
  ConfigFe sem;
  EXPECT_EQ(teste::erro_de([&] { carregar_chaves_fe(sem); }),
            "Falta a chave privada do produtor do software (Facturação Electrónica).");
  sem.chave_software = teste::kChaveFeSoftware;
  EXPECT_EQ(teste::erro_de([&] { carregar_chaves_fe(sem); }),
            "Falta a chave privada do contribuinte emitida pela AGT (Facturação Electrónica).");
  sem.chave_contribuinte = teste::kChave1024;
  EXPECT_EQ(teste::erro_de([&] { carregar_chaves_fe(sem); }), curta);
}

TEST(Jws, Rs256DeterministicoVerificavelComAChavePublica) {
  ChaveRsa chave = verificar_chave_rsa(teste::kChaveFeContribuinte);
  const std::string conteudo = R"({"documentNo":"FT A/1","x":"ção"})";
  const std::string jws = assinar_jws(chave, conteudo);
  // RS256 uses PKCS #1 v1.5 padding, which has no random part, so signing the same text twice must
  // give identical tokens.
  EXPECT_EQ(jws, assinar_jws(chave, conteudo));
  // A compact JWS is header, payload and signature joined by two dots, so the first and the last
  // dot delimit all three parts.
  const size_t a = jws.find('.'), b = jws.rfind('.');
  EXPECT_EQ(jws.substr(0, a), "eyJ0eXAiOiJKT1NFIiwiYWxnIjoiUlMyNTYifQ");
  EXPECT_EQ(base64url_decodificar(jws.substr(a + 1, b - a - 1)), conteudo);
  auto assinatura = base64url_decodificar(jws.substr(b + 1));
  ASSERT_TRUE(assinatura);
  // An RSA signature is as long as the modulus, 2048 bits or 256 bytes here.
  EXPECT_EQ(assinatura->size(), 256u);
  ChaveRsa publica = ler_publica_pem(pem_publica(chave)).chave;
  // What is signed is the text before the last dot, with header and payload still encoded. One
  // more character there must break the verification.
  EXPECT_TRUE(verificar_sha256(publica, jws.substr(0, b), *assinatura));
  EXPECT_FALSE(verificar_sha256(publica, jws.substr(0, b) + "x", *assinatura));
  // The URL-safe alphabet replaces + and / and goes without = padding.
  EXPECT_EQ(jws.find_first_of("+/="), std::string::npos);
}

// The signature covers bytes, so the payload is compared as text: field order, the lack of spaces
// and the escaping all count. The quotes in the validation number must be escaped and its slash
// left bare.
TEST(Jws, SoftwareInfoAssinaOsTresValoresPorEstaOrdem) {
  ConfigFe c;
  c.numero_validacao = "12/\"AGT\"";
  ChaveRsa chave = verificar_chave_rsa(teste::kChaveFeSoftware);
  Json info = info_software_fe(c, chave);
  EXPECT_EQ(info["softwareInfoDetail"],
            Json({{"productId", "Mercalo"}, {"productVersion", "1.4.2"}, {"softwareValidationNumber", "12/\"AGT\""}}));
  const std::string jws = info["jwsSoftwareSignature"];
  EXPECT_EQ(base64url_decodificar(jws.substr(jws.find('.') + 1, jws.rfind('.') - jws.find('.') - 1)),
            R"({"productId":"Mercalo","productVersion":"1.4.2","softwareValidationNumber":"12/\"AGT\""})");
  EXPECT_EQ(texto_json("a\"b\\\n\x01"), "\"a\\\"b\\\\\\n\\u0001\"");
}

TEST(Jws, UuidVersao4) {
  // The third group must start with the version digit 4 and the fourth with the variant, one of 8,
  // 9, a or b.
  const std::regex forma("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> vistos;
  for (int i = 0; i < 50; ++i) {
    std::string u = uuid_v4();
    EXPECT_TRUE(std::regex_match(u, forma)) << u;
    vistos.insert(u);
  }
  EXPECT_EQ(vistos.size(), 50u);
}

// Both lists are read in turn, and entries that are not objects or have no text are dropped,
// leaving three of five. A numeric idError gives no code, and errorCode does not step in for it;
// it is used when idError is absent. Code and description are joined by a space and only the
// result is trimmed, so "E40" with " Linha errada " becomes "E40  Linha errada" with two spaces.
TEST(ErrosAgt, ListasCodigosEDocumentos) {
  Json r = {{"errorList",
             {{{"idError", 12}, {"errorCode", "E77"}, {"descriptionError", "Só a descrição"}},
              {{"errorCode", "E40"}, {"errorDescription", " Linha errada "}, {"documentNo", "FT A/2"}},
              {{"idError", ""}, {"descriptionError", ""}},
              "não é objecto"}},
            {"requestErrorList", {{{"idError", "E01"}, {"descriptionError", "Pedido inválido"}, {"documentNo", 3}}}}};
  auto erros = erros_agt(r);
  ASSERT_EQ(erros.size(), 3u);
  EXPECT_EQ(erros[0].texto, "Só a descrição");
  EXPECT_FALSE(erros[0].documento);
  EXPECT_EQ(erros[1].texto, "E40  Linha errada");
  EXPECT_EQ(erros[1].documento, "FT A/2");
  EXPECT_EQ(erros[2].texto, "E01 Pedido inválido");
  // A document number counts only as a string, so the numeric 3 is ignored.
  EXPECT_FALSE(erros[2].documento);
  EXPECT_EQ(textos_erros_agt(r).back(), "E01 Pedido inválido");
  // An answer that is not an object, or a list field that is not an array, yields no errors
  // instead of throwing.
  EXPECT_TRUE(erros_agt(Json::array()).empty());
  EXPECT_TRUE(erros_agt({{"errorList", "x"}}).empty());
}

// The fake service reads proxima at each request, so a test changes the next answer by assigning
// to it. The address ends in two slashes on purpose, to check that the operation name is joined
// with just one.
struct ChamadaAgt : ::testing::Test {
  RespostaHttp proxima{200, R"({"requestID":"R1"})", {}};
  teste::ServicoFalso servico{[this](const PedidoHttp&) { return proxima; }};
  ConfigFe config;
  ChamadaAgt() {
    config.utilizador = "produtor";
    config.senha = "";
    config.endereco = servico.url("/sigt/fe/v1//");
  }
};

TEST_F(ChamadaAgt, UrlCabecalhosECorpoCompactoOrdenado) {
  RespostaAgt r = chamar_agt(config, "registarFactura", {{"z", 1}, {"a", {{"y", "é"}, {"b", nullptr}}}});
  EXPECT_EQ(r.estado, 200);
  EXPECT_EQ(r.resposta, Json({{"requestID", "R1"}}));
  auto pedidos = servico.pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  const auto& p = pedidos[0];
  EXPECT_EQ(p.metodo, "POST");
  EXPECT_EQ(p.alvo, "/sigt/fe/v1/registarFactura");
  // The colon stays even when the password is empty.
  EXPECT_EQ(p.cabecalho("Authorization"), "Basic " + base64_codificar("produtor:"));
  EXPECT_EQ(p.cabecalho("Content-Type"), "application/json");
  EXPECT_EQ(p.cabecalho("Accept"), "application/json");
  // The body is compact, with keys sorted at every level, nulls kept and accented letters sent as
  // plain UTF-8 instead of escapes.
  EXPECT_EQ(p.corpo, R"({"a":{"b":null,"y":"é"},"z":1})");
}

// The limit counts characters, not bytes: six for "<html>", one for the replacement of the invalid
// byte and 493 times "ç" make 500, although each "ç" takes two bytes.
TEST_F(ChamadaAgt, PaginaHtmlDeErroDaOsPrimeiros500Caracteres) {
  const std::string pagina = "<html>\xff" + teste::repetir("ç", 600);
  proxima = {502, pagina, {{"Content-Type", "text/html"}}};
  RespostaAgt r = chamar_agt(config, "obterEstado", Json::object());
  EXPECT_EQ(r.estado, 502);
  ASSERT_EQ(r.resposta.size(), 1u);
  std::string texto = r.resposta["texto"];
  EXPECT_EQ(texto, "<html>\uFFFD" + teste::repetir("ç", 493));
  proxima = {200, "", {}};
  EXPECT_EQ(chamar_agt(config, "obterEstado", Json::object()).resposta, Json({{"texto", ""}}));
}

TEST_F(ChamadaAgt, RecusasAntesDeQualquerTrafego) {
  ConfigFe sem_utilizador = config;
  sem_utilizador.utilizador = "";
  EXPECT_EQ(teste::erro_de([&] { chamar_agt(sem_utilizador, "listarSeries", Json::object()); }),
            "Faltam as credenciais da AGT para a Facturação Electrónica.");
  const std::string so_https =
      "O endereço da Facturação Electrónica tem de usar https; http só é aceite para este computador "
      "(127.0.0.1, ::1 ou localhost).";
  for (const char* endereco : {"http://192.0.2.1/sigt/fe/v1", "http://exemplo.ao/fe", "http://10.0.0.2:8080/"}) {
    ConfigFe c = config;
    c.endereco = endereco;
    EXPECT_EQ(teste::erro_de([&] { chamar_agt(c, "listarSeries", Json::object()); }), so_https) << endereco;
  }
  // The call without a user was aimed at the fake service itself, so a request sent before that
  // check would show up here.
  EXPECT_TRUE(servico.pedidos().empty());
  // The loopback forms all pass the check (the closed port then fails the call).
  for (const char* endereco : {"http://127.0.0.2:1/x", "http://[::1]:1/x", "http://localhost:1/x"}) {
    ConfigFe c = config;
    c.endereco = endereco;
    EXPECT_NE(teste::erro_de([&] { chamar_agt(c, "listarSeries", Json::object()); }), so_https) << endereco;
  }
}

// Only the exact word PROD gives the production address; other spellings end up at the HML one, so
// a mistyped setting does not reach production.
TEST(EnderecoFe, PadraoPorAmbiente) {
  EXPECT_TRUE(endereco_padrao_fe("PROD").starts_with("https://"));
  EXPECT_TRUE(endereco_padrao_fe("PROD").ends_with("/sigt/fe/v1"));
  EXPECT_NE(endereco_padrao_fe("PROD"), endereco_padrao_fe("HML"));
  EXPECT_EQ(endereco_padrao_fe("prod"), endereco_padrao_fe("HML"));
  EXPECT_EQ(endereco_padrao_fe("PRODUCAO"), endereco_padrao_fe("HML"));
}

}  // namespace
}  // namespace mercalo::agt

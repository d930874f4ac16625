/*
 * Checks the helpers that stand between a raw request and its JSON answer: reading the body, the
 * path id and the query parameters, and shaping articles, documents and pages. No database is
 * opened; the cases pass JSON or a hand-built PedidoApi straight to the functions. Most readers
 * write their value through a reference and return a RecusaApi, which is empty when the input is
 * accepted and otherwise holds the status and body to send. The article and document helpers also
 * take the key's permissions and leave out cost figures unless api.custos is among them.
 */
#include <gtest/gtest.h>

#include <limits>

#include "api/comum.h"
#include "api/parametros.h"

namespace mercalo::api {
namespace {

// Gives an empty text both for an accepted input and for a refusal without a message, so comparing
// with a real message also fails when nothing was refused.
std::string mensagem_da_recusa(const RecusaApi& r) { return r && r->erro ? *r->erro : ""; }

TEST(ComumApi, CorpoDoPedido) {
  struct Caso {
    std::string corpo;
    uint16_t estado;  // 0: accepted
    std::string mensagem;
  } casos[] = {
      {"", 0, ""},
      {" \t\r\n", 0, ""},
      {R"({"a":1})", 0, ""},
      {"[]", 400, "O corpo do pedido tem de ser um objecto JSON."},
      {"5", 400, "O corpo do pedido tem de ser um objecto JSON."},
      {"{", 400, "JSON inválido: "},
  };
  for (const auto& c : casos) {
    // Starts as null, so finding an object afterwards proves that the reader set one, even for a
    // blank body. "5" and "[]" are valid JSON but are refused for not being objects.
    Json obj;
    auto r = ler_corpo_api(c.corpo, obj);
    if (c.estado == 0) {
      EXPECT_FALSE(r) << c.corpo;
      EXPECT_TRUE(obj.is_object()) << c.corpo;
    } else {
      ASSERT_TRUE(r) << c.corpo;
      EXPECT_EQ(r->estado, c.estado);
      EXPECT_TRUE(r->corpo.find("\"pedido_invalido\"") != std::string::npos);
      EXPECT_TRUE(mensagem_da_recusa(r).starts_with(c.mensagem)) << mensagem_da_recusa(r);
    }
  }
  Json obj;
  // The parser's own text follows the prefix.
  EXPECT_GT(mensagem_da_recusa(ler_corpo_api("{", obj)).size(), std::string("JSON inválido: ").size());
}

TEST(ComumApi, CamposDesconhecidosPorOrdemDoNome) {
  EXPECT_FALSE(campos_desconhecidos(Json::object(), {"a"}));
  EXPECT_FALSE(campos_desconhecidos(Json{{"a", 1}}, {"a", "b"}));
  // Names are reported in alphabetical order, not in that of the body: zeta comes first here but
  // last in the message.
  auto r = campos_desconhecidos(Json::parse(R"({"zeta":1,"a":2,"alfa":1})"), {"a"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 400);
  EXPECT_EQ(r->corpo,
            R"({"erro":{"codigo":"campo_desconhecido","mensagem":"Campo(s) desconhecido(s): alfa, zeta."}})");
  EXPECT_EQ(mensagem_da_recusa(campos_desconhecidos(Json{{"A", 1}}, {"a"})), "Campo(s) desconhecido(s): A.");
}

TEST(ComumApi, ValorNoIntervalo) {
  // These are named variables because the function takes a pointer, where nullptr means the member
  // is absent. Absent and null both pass, as do numbers from 0 to the maximum, both ends included;
  // -0.0 compares equal to 0. Text and booleans are not converted, so "5" is refused.
  const Json nulo = nullptr, texto = "5", menos_zero = -0.0, limite = 100, acima = 101, negativo = -1,
             decimal = 99.5, infinito = std::numeric_limits<double>::infinity(), verdadeiro = true,
             lista = Json::array();
  EXPECT_TRUE(valor_no_intervalo(nullptr, 100));
  EXPECT_TRUE(valor_no_intervalo(&nulo, 100));
  EXPECT_TRUE(valor_no_intervalo(&menos_zero, 100));
  EXPECT_TRUE(valor_no_intervalo(&limite, 100));
  EXPECT_TRUE(valor_no_intervalo(&decimal, 100));
  for (const Json* v : {&texto, &acima, &negativo, &infinito, &verdadeiro, &lista})
    EXPECT_FALSE(valor_no_intervalo(v, 100)) << v->dump();
}

TEST(ComumApi, IdDoCaminho) {
  // The whole text must be a positive 64-bit integer. 9223372036854775808 is one more than the
  // largest. A single plus is allowed, but digits must follow it, which rules out "+" and "+-7".
  // The answer is 404, where a bad query parameter gives 400.
  for (std::string s : {"0", "-3", "abc", "1.5", "9223372036854775808", "", " 7", "+-7", "+"}) {
    int64_t id = 0;
    auto r = id_do_caminho(s, id);
    ASSERT_TRUE(r) << s;
    EXPECT_EQ(r->estado, 404);
    EXPECT_EQ(mensagem_da_recusa(r), "Identificador inválido: " + s);
  }
  int64_t id = 0;
  EXPECT_FALSE(id_do_caminho("+7", id));
  EXPECT_EQ(id, 7);
  EXPECT_FALSE(id_do_caminho("9223372036854775807", id));
  EXPECT_EQ(id, std::numeric_limits<int64_t>::max());
}

TEST(ComumApi, CustosRetiradosEmQualquerNivel) {
  // Cost members sit at the top, in objects, and in an array inside an array. An object that loses
  // its last member stays as {}, so positions in a list do not shift.
  Json v = Json::parse(R"({"custo":1,"custo_medio":2,"valor_custo":3,"lucro":4,"margem":5,"preco":6,
      "linhas":[{"custo":7,"q":1},[{"margem":8}]],"sub":{"lucro":9,"fica":{"custo":1}}})");
  retirar_custos(v);
  EXPECT_EQ(json_compacto(v), R"({"linhas":[{"q":1},[{}]],"preco":6,"sub":{"fica":{}}})");
}

TEST(ComumApi, ArtigoSemCustosGuardaOsAtributos) {
  // A row as the database gives it: flags as 0, 1 or null, and attributes as JSON text. The
  // promotion has no start and ends far ahead, so it is running whatever day the test is run.
  const Json linha = {{"id", 1},        {"preco1", 10000}, {"preco2", 50},    {"preco3", 0},
                      {"preco4", nullptr}, {"taxa_iva", 14.0}, {"custo", 700},  {"custo_medio", 650},
                      {"ativo", 0},     {"tem_foto", 1},   {"composto", nullptr}, {"atributos", R"({"custo":5})"},
                      {"promo_desconto", 10.0}, {"promo_inicio", nullptr}, {"promo_fim", "2999-12-31"}};
  Json sem = artigo_api(linha, {"api.artigos"});
  EXPECT_FALSE(sem.contains("custo"));
  EXPECT_FALSE(sem.contains("custo_medio"));
  // The row loses its own cost columns, but an attribute that happens to be called custo is kept.
  EXPECT_EQ(sem["atributos"], (Json{{"custo", 5}}));
  // Price plus 14% tax: 10000 gives 11400, and 50 gives 57. A null price has a null taxed price.
  EXPECT_EQ(sem["preco1_iva"], 11400);
  EXPECT_EQ(sem["preco2_iva"], 57);  // 57.0 rounds to 57
  EXPECT_TRUE(sem["preco4_iva"].is_null());
  EXPECT_EQ(sem["ativo"], false);
  EXPECT_EQ(sem["tem_foto"], true);
  EXPECT_TRUE(sem["composto"].is_null());
  EXPECT_EQ(sem["promo_atual"], 10.0);

  Json com = artigo_api(linha, {"api.artigos", "api.custos"});
  EXPECT_EQ(com["custo"], 700);
  EXPECT_EQ(com["custo_medio"], 650);

  // Attributes that cannot be parsed, or are absent, become an empty object. Valid JSON of another
  // shape, such as [1], is passed on as it is. The past end date turns the current promotion into
  // 0.
  Json l2 = linha;
  l2["atributos"] = "{nao json";
  l2["promo_fim"] = "2000-01-01";
  Json a2 = artigo_api(l2, {});
  EXPECT_EQ(a2["atributos"], Json::object());
  EXPECT_EQ(a2["promo_atual"], 0);
  l2.erase("atributos");
  EXPECT_EQ(artigo_api(l2, {})["atributos"], Json::object());
  l2["atributos"] = "[1]";
  EXPECT_EQ(artigo_api(l2, {})["atributos"], Json::array({1}));
}

TEST(ComumApi, DocumentoDaResposta) {
  const Json resposta = Json::parse(R"({
    "documento":{"id":9,"numero_doc":"FT A/1","total":100,"lucro":5},
    "linhas":[{"linha":1,"custo":40}],
    "custos":[{"valor":3}],
    "fe":{"estado":"VALIDO","nif":"5000000000"},
    "recibos":[1]})");
  // The members of "documento" move to the top level, and the lines and "fe" are attached to them.
  // Members not meant for the API, such as recibos, are left out, while absent payments and tax
  // summary come back as empty arrays.
  Json sem = documento_api(resposta, {"api.documentos"});
  EXPECT_FALSE(sem.contains("lucro"));
  EXPECT_FALSE(sem["linhas"][0].contains("custo"));
  EXPECT_FALSE(sem.contains("custos_adicionais"));
  EXPECT_FALSE(sem.contains("recibos"));
  EXPECT_EQ(sem["pagamentos"], Json::array());
  EXPECT_EQ(sem["resumo_iva"], Json::array());
  EXPECT_EQ(sem["fe"]["estado"], "VALIDO");
  // Built from the tax number under "fe" and the document number. The space in "FT A/1" is encoded
  // as %20 but the slash is left alone.
  const std::string url = sem["fe"]["url_consulta"];
  EXPECT_TRUE(url.starts_with("https://")) << url;
  EXPECT_TRUE(url.ends_with("/facturacao-eletronica/consultar-fe?emissor=5000000000&document=FT%20A/1")) << url;

  Json com = documento_api(resposta, {"api.custos"});
  EXPECT_EQ(com["lucro"], 5);
  EXPECT_EQ(com["linhas"][0]["custo"], 40);
  // The extra costs change name on the way out, from custos to custos_adicionais, and appear
  // because this key holds api.custos.
  EXPECT_EQ(com["custos_adicionais"], Json::parse(R"([{"valor":3}])"));

  Json sem_fe = resposta;
  sem_fe.erase("fe");
  EXPECT_FALSE(documento_api(sem_fe, {}).contains("fe"));
  // Without a document the result is null, and a document that is not an object is handed back
  // unchanged.
  EXPECT_TRUE(documento_api(Json::object(), {}).is_null());
  EXPECT_EQ(documento_api(Json{{"documento", 3}}, {}), 3);
}

TEST(ComumApi, DatasEIdsDaPagina) {
  EXPECT_EQ(cortar_data(std::string("2026-03-01T10:00:00")), "2026-03-01");
  // The cut counts characters, not bytes: ten characters are kept here, which take 16 bytes, and
  // no letter is split.
  EXPECT_EQ(cortar_data(std::string("ção-ção-ção-ção")), "ção-ção-çã");
  EXPECT_FALSE(cortar_data(std::nullopt));
  // The limit of 5 counts entries, not usable ids. Among the first five, the text, the bare number
  // and the value too large for 64 signed bits are skipped, leaving 3 and 7; 8 is the sixth entry
  // and is not looked at.
  const Json lista = Json::parse(R"([{"id":3},{"id":"4"},5,{"id":18446744073709551615},{"id":7},{"id":8}])");
  EXPECT_EQ(ids_da_pagina(lista, 5), (std::vector<int64_t>{3, 7}));
  EXPECT_EQ(ids_em_texto({3, 7, 10}), "3,7,10");
  EXPECT_EQ(ids_em_texto({}), "");
}

// The query is given already split into names and values, so no URL decoding is involved in these
// tests.
PedidoApi pedido_com(std::map<std::string, std::string> consulta) {
  PedidoApi p;
  p.metodo = "GET";
  p.consulta = std::move(consulta);
  return p;
}

TEST(ParametrosApi, InteirosELimite) {
  // A missing limit is 100, and a readable one is pulled into 1 to 1000. Text that is not a whole
  // number, or does not fit in 64 bits, is refused instead. Since 1 is the least possible result,
  // -1 is free to mark a refusal.
  struct Caso {
    std::optional<std::string> valor;
    int64_t limite;  // -1: refused
  } casos[] = {{std::nullopt, 100}, {"0", 1},   {"-5", 1},  {"5000", 1000}, {"+7", 7},
               {"abc", -1},         {"", -1},   {"+", -1},  {"-", -1},      {"1e3", -1},
               {" 5", -1},          {"99999999999999999999", -1}};
  for (const auto& c : casos) {
    PedidoApi p = c.valor ? pedido_com({{"limite", *c.valor}}) : pedido_com({});
    int64_t limite = 0;
    auto r = parametro_limite(p, limite);
    if (c.limite < 0) {
      ASSERT_TRUE(r) << *c.valor;
      EXPECT_EQ(r->estado, 400);
      EXPECT_EQ(mensagem_da_recusa(r), "O parâmetro «limite» tem de ser um número.");
    } else {
      EXPECT_FALSE(r);
      EXPECT_EQ(limite, c.limite) << c.valor.value_or("(ausente)");
    }
  }
  int64_t armazem = 0;
  // The 4 is the caller's default, used when the parameter is absent; a malformed one is refused
  // and does not fall back to it.
  EXPECT_FALSE(parametro_armazem(pedido_com({}), 4, armazem));
  EXPECT_EQ(armazem, 4);
  EXPECT_FALSE(parametro_armazem(pedido_com({{"armazem_id", "2"}}), 4, armazem));
  EXPECT_EQ(armazem, 2);
  EXPECT_EQ(mensagem_da_recusa(parametro_armazem(pedido_com({{"armazem_id", "x"}}), 4, armazem)),
            "O parâmetro «armazem_id» tem de ser um número.");
}

TEST(ParametrosApi, DatasBooleanosEPesquisa) {
  // The first ten bytes must form a real date. What follows is not checked, so
  // "2026-11-01qualquer" passes, and a space in eleventh place becomes a T.
  struct Caso {
    std::string valor;
    std::optional<std::string> lido;  // none: refused
  } casos[] = {{"2026-11-01", "2026-11-01"},
               {"2026-11-01 10:00:00", "2026-11-01T10:00:00"},
               {"2026-11-01qualquer", "2026-11-01qualquer"},
               {"2026-13-01", std::nullopt},
               {"2026-02-30", std::nullopt},
               {"2026-11-0", std::nullopt},
               {"", std::nullopt},
               {"2026-11-0\xC3\xA7", std::nullopt}};  // the tenth byte starts a two-byte character
  for (const auto& c : casos) {
    std::optional<std::string> v;
    auto r = parametro_data(pedido_com({{"alterado_desde", c.valor}}), "alterado_desde", v);
    if (!c.lido) {
      EXPECT_EQ(mensagem_da_recusa(r),
                "O parâmetro «alterado_desde» tem de ser uma data AAAA-MM-DD (ou AAAA-MM-DDTHH:MM:SS).")
          << c.valor;
    } else {
      EXPECT_FALSE(r) << c.valor;
      EXPECT_EQ(v, c.lido);
    }
  }
  // Starts with a value to show that an absent parameter clears it.
  std::optional<std::string> v = "x";
  EXPECT_FALSE(parametro_data(pedido_com({}), "de", v));
  EXPECT_FALSE(v);

  for (std::string sim : {"SIM", "S", "True", "1", "sim"})
    EXPECT_EQ(parametro_booleano(pedido_com({{"inativos", sim}}), "inativos"), true) << sim;
  // Anything but the accepted words reads as false rather than being refused, even "yes" and the
  // empty text.
  for (std::string nao : {"yes", "0", "", "não"})
    EXPECT_EQ(parametro_booleano(pedido_com({{"inativos", nao}}), "inativos"), false) << nao;
  EXPECT_FALSE(parametro_booleano(pedido_com({}), "inativos"));

  EXPECT_EQ(padrao_pesquisa(std::string("50%")), "%50%%");
  // An empty search still gives a pattern, one that matches any text, while an absent search gives
  // none.
  EXPECT_EQ(padrao_pesquisa(std::string("")), "%%");
  EXPECT_FALSE(padrao_pesquisa(std::nullopt));
}

TEST(ParametrosApi, Pagina) {
  Json tres = Json::parse(R"([{"id":1},{"id":2},{"id":3}])");
  EXPECT_EQ(json_compacto(pagina_api(tres, 3)), R"({"dados":[{"id":1},{"id":2},{"id":3}],"mais":false,"seguinte":null})");
  // A list longer than the limit is what signals another page. With limit 2 the third row is
  // dropped, "mais" becomes true and "seguinte" is the last id kept, 2. Exactly as many rows as
  // the limit means there are no more.
  EXPECT_EQ(json_compacto(pagina_api(tres, 2)), R"({"dados":[{"id":1},{"id":2}],"mais":true,"seguinte":2})");
  EXPECT_EQ(json_compacto(pagina_api(Json::array(), 2)), R"({"dados":[],"mais":false,"seguinte":null})");
  // The last row kept has no numeric id, so there is no cursor to offer even though rows remain.
  EXPECT_EQ(pagina_api(Json::parse(R"([{"id":"a"},{"id":2}])"), 1)["seguinte"], nullptr);
  // Text and missing members are skipped: 1.5 + 2 = 3.5.
  EXPECT_EQ(somar_membro(Json::parse(R"([{"q":1.5},{"q":"x"},{},{"q":2}])"), "q"), 3.5);
}

}  // namespace
}  // namespace mercalo::api

// Creating and changing articles, customers and suppliers through the
// integration API.
#include <gtest/gtest.h>

#include "apoio/loja_api_de_teste.h"

namespace mercalo::api {
namespace {

using teste::LojaApi;

// Sends raw JSON bodies to the article, customer and supplier routes and checks both the answer
// and what is stored. Refusals are run from tables of bodies, with contar() before and after to
// show that nothing was written. Accepted writes are then changed through PATCH and PUT, and
// fields absent from the request must keep their values. The fixture's key holds the write
// permissions but not api.custos, so stored costs have to be checked by SQL.
struct EscritasApi : ::testing::Test {
  LojaApi loja;
  std::string chave = loja.criar_chave({"api.artigos", "artigos.criar", "artigos.editar", "clientes", "fornecedores",
                                        "api.entidades"});
  // A table name cannot be bound as an SQL parameter, so it is joined into the text; the callers
  // here pass literals. No value gives -1.
  int64_t contar(const std::string& tabela) {
    return loja.pool().obter().inteiro("SELECT COUNT(*) FROM " + tabela).value_or(-1);
  }
};

TEST_F(EscritasApi, ArtigosRecusasAntesDeGravar) {
  // Bodies are raw text so that forms such as null, "1" and 1.0 reach the parser exactly as
  // written. Unknown fields give 400 and are listed alphabetically, so zeta and alfa come back as
  // "alfa, zeta"; bad values give 422. A null preco1 beside preco1_iva still counts as both prices
  // being given. The rate id must be a JSON integer: 1.0 is refused like "1", while -1 passes that
  // check and fails as a rate that does not exist.
  struct Caso {
    std::string corpo;
    uint16_t estado;
    std::string mensagem;
  } casos[] = {
      {R"({"preco":1})", 400, "Campo(s) desconhecido(s): preco."},
      {R"({"zeta":1,"alfa":1})", 400, "Campo(s) desconhecido(s): alfa, zeta."},
      {R"({"descricao":"X","taxa_iva_id":1,"preco1":10000000000001})", 422,
       "preco1 inválido (cêntimos, não negativo, até 100 mil milhões de Kz)."},
      {R"({"descricao":"X","taxa_iva_id":1,"preco1":5,"preco2":-1})", 422,
       "preco2 inválido (cêntimos, não negativo, até 100 mil milhões de Kz)."},
      {R"({"descricao":"X","taxa_iva_id":1,"preco1":5,"qtd_minima":10000001})", 422,
       "Quantidade mínima/máxima ou desconto da promoção inválido."},
      {R"({"descricao":"X","taxa_iva_id":1,"preco1":null,"preco1_iva":11400})", 422,
       "Indique preco1 ou preco1_iva, não os dois."},
      {R"({"descricao":"X","taxa_iva_id":"1","preco1":5})", 422,
       "Indique a taxa de IVA (taxa_iva_id; ver GET /api/v1/tabelas)."},
      {R"({"descricao":"X","taxa_iva_id":1.0,"preco1":5})", 422,
       "Indique a taxa de IVA (taxa_iva_id; ver GET /api/v1/tabelas)."},
      {R"({"descricao":"X","taxa_iva_id":-1,"preco1":5})", 422, "Taxa de IVA inválida: -1."},
      {R"({"descricao":"X","taxa_iva_id":1})", 422,
       "Indique o preço: preco1 (sem IVA) ou preco1_iva (com IVA), em cêntimos."},
  };
  const int64_t antes = contar("artigos");
  for (const auto& c : casos) {
    auto r = loja.pedir(chave, "POST", "/api/v1/artigos", c.corpo);
    EXPECT_EQ(r.estado(), c.estado) << c.corpo;
    EXPECT_EQ(r.mensagem(), c.mensagem) << c.corpo;
  }
  EXPECT_EQ(contar("artigos"), antes);
}

TEST_F(EscritasApi, ArtigosCriarEAlterar) {
  // The highest price allowed, 10000000000000 cents, is itself accepted; the refusal test uses one
  // cent more.
  auto limite = loja.pedir(chave, "POST", "/api/v1/artigos",
                           R"({"referencia":"MAX","descricao":"Máximo","taxa_iva_id":1,"preco1":10000000000000})");
  EXPECT_EQ(limite.estado(), 201) << limite.resposta.corpo;

  // Only the price with VAT is sent, and the net one is derived: 11400 / 1.14 = 10000. The other
  // fields are set so that the updates below have something to lose.
  auto r = loja.pedir(chave, "POST", "/api/v1/artigos",
                      R"({"referencia":"OLEO","descricao":"Óleo","taxa_iva_id":1,"preco1_iva":11400,"custo":700,
                          "preco2":300,"atributos":{"cor":"verde"}})");
  ASSERT_EQ(r.estado(), 201) << r.resposta.corpo;
  const int64_t id = r.corpo["id"];
  EXPECT_EQ(r.cabecalho("Location"), "/api/v1/artigos/" + std::to_string(id));
  EXPECT_EQ(r.corpo["preco1"], 10000);
  EXPECT_EQ(r.corpo["preco1_iva"], 11400);
  EXPECT_FALSE(r.corpo.contains("custo"));  // written, but not shown without api.custos
  EXPECT_EQ(loja.inteiro("SELECT custo FROM artigos WHERE id = ?", id), 700);

  const std::string alvo = "/api/v1/artigos/" + std::to_string(id);
  // Both methods make partial changes. The PUT pass runs on the article the PATCH pass left, and
  // would fail if PUT replaced the whole record and dropped the fields it was not sent.
  for (std::string metodo : {"PATCH", "PUT"}) {
    // The raw string pieces join into a body such as {"descricao":"Novo PATCH"}.
    auto p = loja.pedir(chave, metodo, alvo, R"({"descricao":"Novo )" + metodo + R"("})");
    ASSERT_EQ(p.estado(), 200) << p.resposta.corpo;
    EXPECT_EQ(p.corpo["descricao"], "Novo " + metodo);
    EXPECT_EQ(p.corpo["referencia"], "OLEO");
    EXPECT_EQ(p.corpo["preco1"], 10000);
    EXPECT_EQ(p.corpo["preco2"], 300);
    EXPECT_EQ(p.corpo["atributos"], (Json{{"cor", "verde"}}));
    // The answer hides the cost from this key, so only the database can show that the update did
    // not reset it.
    EXPECT_EQ(loja.inteiro("SELECT custo FROM artigos WHERE id = ?", id), 700);
  }
  auto nao = loja.pedir(chave, "PATCH", "/api/v1/artigos/999999", R"({"descricao":"Novo"})");
  EXPECT_EQ(nao.estado(), 404);
  EXPECT_EQ(nao.mensagem(), "O artigo 999999 não existe.");
  // Being able to read articles is not enough to change them.
  const std::string so_ler = loja.criar_chave({"api.artigos"});
  EXPECT_EQ(loja.pedir(so_ler, "PATCH", alvo, R"({"descricao":"Novo"})").estado(), 403);
}

TEST_F(EscritasApi, Entidades) {
  // With no tipo in the body, the route decides it: C for customers and F for suppliers. An
  // explicit A, meaning both, is kept.
  auto c = loja.pedir(chave, "POST", "/api/v1/clientes", R"({"nome":"X"})");
  ASSERT_EQ(c.estado(), 201) << c.resposta.corpo;
  const int64_t cliente = c.corpo["id"];
  EXPECT_EQ(c.corpo["tipo"], "C");
  EXPECT_EQ(c.cabecalho("Location"), "/api/v1/clientes/" + std::to_string(cliente));
  auto f = loja.pedir(chave, "POST", "/api/v1/fornecedores", R"({"nome":"Y"})");
  ASSERT_EQ(f.estado(), 201) << f.resposta.corpo;
  EXPECT_EQ(f.corpo["tipo"], "F");
  auto a = loja.pedir(chave, "POST", "/api/v1/fornecedores", R"({"nome":"Z","tipo":"A"})");
  ASSERT_EQ(a.estado(), 201) << a.resposta.corpo;
  EXPECT_EQ(a.corpo["tipo"], "A");

  const int64_t antes = contar("entidades");
  // On the customer route F is refused, and a null tipo is not treated as absent. The credit limit
  // is one cent above the maximum, and 100.5 is just over the top discount.
  struct Caso {
    std::string corpo, mensagem;
  } casos[] = {
      {R"({"nome":"W","tipo":"F"})", "O tipo tem de ser «C» ou «A» (cliente e fornecedor)."},
      {R"({"nome":"W","tipo":null})", "O tipo tem de ser «C» ou «A» (cliente e fornecedor)."},
      {R"({"nome":"W","limite_credito":1000000000000001})", "limite_credito (cêntimos) ou desconto (0 a 100) inválido."},
      {R"({"nome":"W","desconto":100.5})", "limite_credito (cêntimos) ou desconto (0 a 100) inválido."},
      {R"({"nome":"W","ativo":false})", "Campo(s) desconhecido(s): ativo."},
  };
  for (const auto& k : casos) EXPECT_EQ(loja.pedir(chave, "POST", "/api/v1/clientes", k.corpo).mensagem(), k.mensagem);
  EXPECT_EQ(contar("entidades"), antes);
  // Both upper bounds are inclusive: 1000000000000000 cents of credit and a discount of 100.
  auto limite = loja.pedir(chave, "POST", "/api/v1/clientes",
                           R"({"nome":"W","limite_credito":1000000000000000,"desconto":100,"nif":"5000000099"})");
  EXPECT_EQ(limite.estado(), 201) << limite.resposta.corpo;

  // The id exists, but as a customer of type C, so the supplier route answers as if there were no
  // such record.
  auto p = loja.pedir(chave, "PUT", "/api/v1/fornecedores/" + std::to_string(cliente), R"({"telefone":"923"})");
  EXPECT_EQ(p.estado(), 404);
  EXPECT_EQ(p.mensagem(), "O fornecedor " + std::to_string(cliente) + " não existe.");
  // Sets two fields behind the API's back, so that the PATCH below, which sends a telephone number
  // alone, can be seen to leave them as they were.
  loja.pool().obter().executar("UPDATE entidades SET nif = '5000000077', limite_credito = 5000 WHERE id = ?",
                               {cliente});
  auto t = loja.pedir(chave, "PATCH", "/api/v1/clientes/" + std::to_string(cliente), R"({"telefone":"923000000"})");
  ASSERT_EQ(t.estado(), 200) << t.resposta.corpo;
  EXPECT_EQ(t.corpo["telefone"], "923000000");
  EXPECT_EQ(t.corpo["nome"], "X");
  EXPECT_EQ(t.corpo["nif"], "5000000077");
  EXPECT_EQ(t.corpo["limite_credito"], 5000);
  // A record of type A can be changed through the supplier route. The id is cast because
  // std::to_string has several numeric overloads and a Json value would be ambiguous.
  EXPECT_EQ(loja.pedir(chave, "PATCH", "/api/v1/fornecedores/" + std::to_string(int64_t(a.corpo["id"])),
                       R"({"telefone":"924"})")
                .estado(),
            200);
}

}  // namespace
}  // namespace mercalo::api

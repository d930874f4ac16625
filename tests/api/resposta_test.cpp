/*
 * Checks how an API reply is built and turned into wire bytes. The reply starts as JSON or as an
 * error, may gain headers through com_cabecalho, and is serialized by escrever_resposta_api only
 * at the end. Each error reply carries two texts: the body that the client reads and the separate
 * erro meant for the request log. The last test feeds program errors through resposta_erro_api and
 * shows where those two texts part.
 */
#include <gtest/gtest.h>

#include "api/resposta.h"

namespace mercalo::api {
namespace {

TEST(RespostaApi, ErroCompacto) {
  auto r = resposta_erro(404, "nao_encontrado", "Registo não encontrado.");
  EXPECT_EQ(r.corpo, R"({"erro":{"codigo":"nao_encontrado","mensagem":"Registo não encontrado."}})");
  // The size counts UTF-8 bytes: the body has 73 characters, and the two-byte ã makes it 74.
  EXPECT_EQ(r.corpo.size(), 74u);
  EXPECT_EQ(r.erro, "Registo não encontrado.");
  EXPECT_EQ(r.tipo_conteudo, "application/json; charset=utf-8");
  EXPECT_EQ(r.estado, 404);
  EXPECT_EQ(resposta_erro_texto(400, "x", "y").erro, "y");
}

TEST(RespostaApi, JsonNuloECabecalhosRepetidos) {
  auto r = resposta_json(200, nullptr);
  EXPECT_EQ(r.corpo, "null");
  EXPECT_FALSE(r.erro);
  // Adding a name that is already there appends a second entry, so both values stay, in the order
  // they were added.
  r = com_cabecalho(com_cabecalho(std::move(r), "X-A", "1"), "X-A", "2");
  ASSERT_EQ(r.cabecalhos.size(), 2u);
  EXPECT_EQ(r.cabecalhos[0].second, "1");
  EXPECT_EQ(r.cabecalhos[1].second, "2");
}

}  // namespace
}  // namespace mercalo::api

namespace mercalo::api {
namespace {

TEST(RespostaApi, FormaFixaNoFio) {
  RespostaApi r = com_cabecalho(resposta_json(200, Json{{"a", 1}}), "X-Extra", "sim");
  // Replacing the body after the reply was built shows that Content-Length comes from the final
  // body: {"a":1} would give 7, yet 2 is expected.
  r.corpo = "ok";
  EXPECT_EQ(escrever_resposta_api(r),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 2\r\n"
            "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nX-Mercalo-API: v1\r\n"
            "Connection: close\r\nX-Extra: sim\r\n\r\nok");
  // Bytes, not characters; unlisted statuses say OK.
  auto erro = escrever_resposta_api(resposta_erro(404, "nao_encontrado", "Registo não encontrado."));
  EXPECT_TRUE(erro.starts_with("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_NE(erro.find("Content-Length: 74\r\n"), std::string::npos) << erro;
  EXPECT_TRUE(escrever_resposta_api(resposta_json(204, nullptr)).starts_with("HTTP/1.1 204 OK\r\n"));
  EXPECT_STREQ(razao_api(413), "Payload Too Large");
  EXPECT_STREQ(razao_api(422), "Unprocessable Entity");
}

TEST(RespostaApi, ErroDoProgramaComoResposta) {
  struct Caso {
    Erro erro;
    uint16_t estado;
    std::string codigo, mensagem, registado;
  } casos[] = {
      {erro_msg("Indique o motivo da anulação."), 422, "validacao", "Indique o motivo da anulação.",
       "Indique o motivo da anulação."},
      {Erro::nao_autenticado(), 401, "nao_autenticado", "Chave de API em falta ou inválida.",
       "Chave de API em falta ou inválida."},
      {Erro::sem_permissao(), 403, "sem_permissao",
       "A chave (ou o utilizador em nome de quem age) não tem permissão para esta operação.",
       "A chave (ou o utilizador em nome de quem age) não tem permissão para esta operação."},
      {Erro::nao_encontrado(), 404, "nao_encontrado", "Registo não encontrado.", "Registo não encontrado."},
      {Erro::json("campo x em falta"), 400, "pedido_invalido", "Parâmetros inválidos: campo x em falta",
       "Parâmetros inválidos: campo x em falta"},
      {Erro::db("disk I/O error"), 500, "erro_interno",
       "Erro interno do Mercalo. O pormenor fica no registo de pedidos da API.", "Erro de base de dados: disk I/O error"},
      {Erro::migracao("x"), 500, "erro_interno",
       "Erro interno do Mercalo. O pormenor fica no registo de pedidos da API.", "Erro de migração: x"},
  };
  // For the 500 cases the client gets one fixed sentence while erro keeps the real cause, such as
  // "disk I/O error". For the others both texts are the same, so mensagem and registado differ
  // only where the detail must stay inside.
  for (const auto& c : casos) {
    auto r = resposta_erro_api(c.erro);
    EXPECT_EQ(r.estado, c.estado) << c.codigo;
    EXPECT_EQ(r.corpo, json_compacto(Json{{"erro", {{"codigo", c.codigo}, {"mensagem", c.mensagem}}}}));
    EXPECT_EQ(r.erro, c.registado);
  }
}

}  // namespace
}  // namespace mercalo::api

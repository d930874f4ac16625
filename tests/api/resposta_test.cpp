#include <gtest/gtest.h>

#include "api/resposta.h"

namespace mercalo::api {
namespace {

TEST(RespostaApi, ErroCompacto) {
  auto r = resposta_erro(404, "nao_encontrado", "Registo não encontrado.");
  EXPECT_EQ(r.corpo, R"({"erro":{"codigo":"nao_encontrado","mensagem":"Registo não encontrado."}})");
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
  r = com_cabecalho(com_cabecalho(std::move(r), "X-A", "1"), "X-A", "2");
  ASSERT_EQ(r.cabecalhos.size(), 2u);
  EXPECT_EQ(r.cabecalhos[0].second, "1");
  EXPECT_EQ(r.cabecalhos[1].second, "2");
}

}  // namespace
}  // namespace mercalo::api

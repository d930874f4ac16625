#include <gtest/gtest.h>

#include "apoio/erro_de_teste.h"
#include "core/json.h"
#include "core/json_sem_repetidos.h"

namespace mercalo {
namespace {

std::string aninhado(size_t niveis, char abre = '[', char fecha = ']') {
  return std::string(niveis, abre) + std::string(niveis, fecha);
}

// Objects nested n levels: {"a":{"a":…{}}}.
std::string objetos_aninhados(size_t niveis) {
  std::string s;
  for (size_t i = 1; i < niveis; ++i) s += "{\"a\":";
  return s + "{}" + std::string(niveis - 1, '}');
}

TEST(LerJson, RecusaMaisDe64Niveis) {
  const std::string frase = "O JSON recebido excede 64 níveis de encadeamento.";
  struct Caso {
    std::string texto;
    bool aceite;
  } casos[] = {
      {aninhado(64), true},
      {objetos_aninhados(64), true},
      {R"({"x":)" + aninhado(63) + "}", true},
      {aninhado(65), false},
      {objetos_aninhados(65), false},
      {R"({"x":)" + aninhado(64) + "}", false},
      {aninhado(80000), false},
      // The refusal comes as soon as the level opens, even in a truncated text.
      {std::string(80000, '['), false},
  };
  for (const auto& c : casos) {
    std::string erro = teste::erro_de([&] { ler_json(c.texto); });
    EXPECT_EQ(erro, c.aceite ? "(sem erro)" : frase) << c.texto.substr(0, 80);
    EXPECT_EQ(ler_json_ou_nulo(c.texto).is_null(), !c.aceite);
  }
  // A malformed text keeps the parser's own error.
  EXPECT_TRUE(teste::erro_de([] { ler_json("[1,"); }).starts_with("Parâmetros inválidos: "));
}

TEST(JsonCompacto, ProfundidadeLimitadaSemRecursaoSemFim) {
  Json v = 1;
  for (size_t i = 0; i < kProfundidadeJsonEscrita; ++i) v = Json::array({std::move(v)});
  EXPECT_EQ(profundidade_json(v, 1000), kProfundidadeJsonEscrita);
  EXPECT_EQ(json_compacto(v), aninhado(kProfundidadeJsonEscrita).insert(kProfundidadeJsonEscrita, "1"));
  // Built past the limit (never read so): refused, not written.
  Json mais = Json::object({{"a", std::move(v)}});
  EXPECT_EQ(teste::erro_de([&] { json_compacto(mais); }), "O JSON a escrever excede 256 níveis de encadeamento.");
  EXPECT_EQ(profundidade_json(Json::parse(R"({"a":[1,{"b":[]}],"c":{}})"), 10), 4u);
  EXPECT_EQ(profundidade_json(Json(3), 10), 0u);
}

// A key given twice at any depth, or a byte-order mark, refuses the text;
// the same key in two different objects does not.
TEST(JsonSemRepetidos, Casos) {
  struct Caso {
    std::string texto;
    std::string erro;  // empty: accepted
  } casos[] = {
      {R"( {"a": 1, "b": {"a": 2}, "c": [{"a": 3}, {"a": 4}]} )", ""},
      {R"({"a": 1, "a": 1})", "chave \"a\" repetida"},
      {R"({"p": {"x": {"k": 1, "k": 2}}})", "chave \"k\" repetida"},
      {R"([{"a": 1}, {"b": 1, "b": 2}])", "chave \"b\" repetida"},
      {"\xEF\xBB\xBF{}", "marca de ordem de bytes antes do valor JSON (linha 1, coluna 1)"},
  };
  for (const auto& c : casos) {
    std::string erro;
    try {
      ler_json_sem_repetidos(c.texto);
    } catch (const Erro& e) {
      erro = e.causa();
    }
    EXPECT_EQ(erro, c.erro) << c.texto;
  }
  EXPECT_TRUE(teste::erro_de([] { ler_json_sem_repetidos("{} x"); }).starts_with("Parâmetros inválidos: "));
}

}  // namespace
}  // namespace mercalo

#include "janela/pecas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/erro.h"

namespace mercalo::janela {
namespace {

// The page's side (ponte.js): the skeleton filled in by the pieces, in order.
Json juntar_pecas(const EmPecas& partes) {
  Json caixa = Json::array({ler_json(partes.esqueleto)});
  for (const auto& texto : partes.pecas) {
    const Json peca = ler_json(texto);
    Json* alvo = &caixa[0];
    for (const auto& k : peca["c"]) alvo = k.is_string() ? &(*alvo)[k.get<std::string>()] : &(*alvo)[k.get<size_t>()];
    if (peca.contains("texto")) *alvo = alvo->get<std::string>() + peca["texto"].get<std::string>();
    else if (peca.contains("itens")) for (const auto& x : peca["itens"]) alvo->push_back(x);
    else for (const auto& [k, v] : peca["campos"].items()) (*alvo)[k] = v;
  }
  return caixa[0];
}

Json linhas(int n) {
  Json l = Json::array();
  for (int i = 0; i < n; ++i)
    l.push_back({{"id", i}, {"nome", "Artigo nº " + std::to_string(i) + " — \"açúcar\"\n"}, {"preco", i * -1.25e-3},
                 {"grande", uint64_t(1) << 63}, {"activo", i % 2 == 0}, {"nada", nullptr}, {"vazio", Json::array()}});
  return l;
}

// Cut from the answer's text, the pieces are those cut from its value, and
// the page puts them together into the value again; at a limit that makes a
// piece of every item and one that keeps short lists whole, and with long
// members at the start, the middle and the end of their parent.
TEST(RepartirTexto, AsMesmasPecasQueOValor) {
  std::string longo;
  for (int i = 0; i < 300; ++i) longo += "çãõ€😀\\\"x ";
  const Json casos[] = {
      linhas(200),
      {{"linhas", linhas(120)}, {"total", 120}, {"texto", longo}, {"fim", 1.5}},
      Json::array({1, Json::object({{"dentro", linhas(60)}, {"n", -7}}), "fim", Json::array({Json::array({linhas(40)})}),
                   0.1}),
      Json::object({{"a", longo}, {"b", Json::object({{"c", longo}, {"d", 12345678901234}})}, {"z", Json::array()}}),
      Json(longo),
      Json::array({longo, 3, longo}),
      Json::array({Json::object(), Json::array(), "", 0}),
      Json::object({{"só", 1}}),
      Json(42),
      Json(-1.5e+300),
      Json(nullptr),
  };
  for (size_t limite : {16, 200, 3000, 1 << 20}) {
    for (const auto& valor : casos) {
      SCOPED_TRACE(json_compacto(valor).substr(0, 80) + " em peças de " + std::to_string(limite));
      const EmPecas do_valor = repartir(valor, limite);
      const EmPecas do_texto = repartir_texto(json_compacto(valor), limite);
      EXPECT_EQ(do_texto.esqueleto, do_valor.esqueleto);
      EXPECT_EQ(do_texto.pecas, do_valor.pecas);
      EXPECT_EQ(juntar_pecas(do_texto), valor);
      for (const auto& p : do_texto.pecas) EXPECT_LE(p.size(), limite * 2 + 100);
    }
  }
}

TEST(RepartirTexto, TextoQueNaoEJsonEErro) {
  EXPECT_THROW(repartir_texto("[1,2", 16), Erro);
  EXPECT_THROW(repartir_texto("{\"a\":1}x", 16), Erro);
}

}  // namespace
}  // namespace mercalo::janela

/*
 * Checks the argument decoder against each record's own field table. amostra_do_registo builds a
 * valid array from that table, and verificar_ficha shortens it, lengthens it or turns it into an
 * object, comparing the decoder's message each time. The second verificar compares messages for
 * params written as JSON text.
 */
#include "apoio/registos_de_teste.h"

namespace mercalo::teste {

namespace {

using rpc::Campo;
using rpc::Tipo;

Json amostra(const Campo& c) {
  switch (c.tipo) {
    case Tipo::Texto:
      return c.data ? "2026-03-07" : "x";
    case Tipo::Decimal:
      return 1.5;
    case Tipo::Logico:
      return true;
    case Tipo::ValorJson:
      return Json::object();
    case Tipo::SimNao:
      return true;
    case Tipo::ListaTextos:
      return {"x"};
    case Tipo::ListaInteiros:
      return {1};
    case Tipo::MapaTextos:
      // The inner pair starts with a string, so the list becomes the object {"a": "x"} and not an
      // array.
      return {{"a", "x"}};
    case Tipo::MapaInteiros:
      return {{"a", 1}};
    case Tipo::Registo:
      // amostra and amostra_do_registo call each other, so nested records are filled to any depth;
      // a record that held itself would never end.
      return amostra_do_registo(*c.sub);
    case Tipo::ListaRegistos:
      return Json::array({amostra_do_registo(*c.sub)});
    default:
      return 1;  // the integers
  }
}

void verificar_ficha(const Ficha& f) {
  const rpc::RegistoBase& r = *f.registo;
  SCOPED_TRACE(r.nome);
  std::string chaves;
  for (const Campo& c : r.campos) {
    if (!chaves.empty()) chaves += ' ';
    chaves += c.chave;
  }
  EXPECT_EQ(chaves, f.chaves);

  const Json cheio = amostra_do_registo(r);
  const size_t n = r.campos.size();
  EXPECT_EQ(f.erro(cheio), "");
  EXPECT_EQ(f.erro(primeiros(cheio, f.menor_array)), "");
  EXPECT_EQ(r.texto, "struct " + r.nome + " with " + std::to_string(n) + (n == 1 ? " element" : " elements"));
  if (f.menor_array > 0) {
    EXPECT_EQ(r.texto, f.texto);
    // With menor_array 2, one element must give "invalid length 1, expected " and the text; with 0
    // no array is too short, so the text must be empty.
    EXPECT_EQ(f.erro(primeiros(cheio, f.menor_array - 1)),
              "invalid length " + std::to_string(f.menor_array - 1) + ", expected " + f.texto);
  } else {
    EXPECT_STREQ(f.texto, "");
  }
  Json mais = cheio;
  mais.push_back(nullptr);
  EXPECT_EQ(f.erro(mais), "invalid length " + std::to_string(n + 1) + ", expected fewer elements in array");

  Json objeto = Json::object();
  for (size_t i = 0; i < n; ++i) objeto[std::string(r.campos[i].chave)] = cheio[i];
  EXPECT_EQ(f.erro(objeto), "");
  // An empty falta means that {} decodes, and then the expected message is empty too.
  const std::string falta = *f.falta ? "missing field `" + std::string(f.falta) + "`" : "";
  EXPECT_EQ(f.erro(Json::object()), falta);
  EXPECT_EQ(f.erro(nullptr), falta);
  EXPECT_EQ(f.erro(5), "invalid type: integer `5`, expected struct " + r.nome);
}

}  // namespace

Json amostra_do_registo(const rpc::RegistoBase& r) {
  Json a = Json::array();
  for (const Campo& c : r.campos) a.push_back(amostra(c));
  return a;
}

// n must not exceed the array's size; 0 gives an empty array.
Json primeiros(const Json& a, size_t n) { return Json(Json::array_t(a.begin(), a.begin() + long(n))); }

void verificar(std::initializer_list<Ficha> fichas) {
  for (const Ficha& f : fichas) verificar_ficha(f);
}

void verificar(std::initializer_list<Caso> casos) {
  for (const Caso& c : casos) EXPECT_EQ(c.erro(ler_json(c.params)), c.mensagem) << c.params;
}

}  // namespace mercalo::teste

// Shared checks of argument record tables: every record's keys in order, the
// shortest array it accepts, its length text, the missing field of {} and the
// messages of surplus elements and of a value that is no record.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/erro.h"
#include "core/json.h"
#include "rpc/decodificador.h"

namespace mercalo::rpc::fichas {

// The decoder's message for T from a JSON value, or "" when it decodes.
template <class T>
std::string erro_de(const Json& params) {
  try {
    (void)decodificar<T>(params);
    return "";
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(), "Parâmetros inválidos: " + e.causa());
    return e.causa();
  }
}

template <class T>
T dec(std::string_view texto) {
  return decodificar<T>(ler_json(texto));
}

// A valid value for a field, so that arrays and objects of any length can be
// built from the record's own table.
inline Json amostra(const RegistoBase& r);

inline Json amostra(const Campo& c) {
  switch (c.tipo) {
    case Tipo::Texto: return "x";
    case Tipo::Decimal: return 1.5;
    case Tipo::Logico: return true;
    case Tipo::ValorJson: return Json::object();
    case Tipo::SimNao: return true;
    case Tipo::ListaTextos: return {"x"};
    case Tipo::ListaInteiros: return {1};
    case Tipo::MapaTextos: return {{"a", "x"}};
    case Tipo::MapaInteiros: return {{"a", 1}};
    case Tipo::Registo: return amostra(*c.sub);
    case Tipo::ListaRegistos: return Json::array({amostra(*c.sub)});
    default: return 1;  // the integers
  }
}

inline Json amostra(const RegistoBase& r) {
  Json a = Json::array();
  for (const Campo& c : r.campos) a.push_back(amostra(c));
  return a;
}

struct Ficha {
  const RegistoBase* registo;
  std::string (*erro)(const Json&);
  const char* chaves;   // in declared order
  size_t menor_array;   // the shortest array accepted
  const char* texto;    // of the length message; "" when every field has a default
  const char* falta;    // the missing field of {}, "" when {} decodes
};

template <class T>
Ficha ficha(const char* chaves, size_t menor, const char* texto, const char* falta) {
  return {&registo(tag<T>{}), &erro_de<T>, chaves, menor, texto, falta};
}

inline void verificar(std::initializer_list<Ficha> fichas) {
  for (const Ficha& f : fichas) {
    const RegistoBase& r = *f.registo;
    SCOPED_TRACE(r.nome);
    std::string chaves;
    for (const Campo& c : r.campos) {
      if (!chaves.empty()) chaves += ' ';
      chaves += c.chave;
    }
    EXPECT_EQ(chaves, f.chaves);

    const Json cheio = amostra(r);
    const size_t n = r.campos.size();
    const auto primeiros = [&](size_t k) { return Json(Json::array_t(cheio.begin(), cheio.begin() + k)); };
    EXPECT_EQ(f.erro(cheio), "");
    EXPECT_EQ(f.erro(primeiros(f.menor_array)), "");
    EXPECT_EQ(r.texto, "struct " + r.nome + " with " + std::to_string(n) + (n == 1 ? " element" : " elements"));
    if (f.menor_array > 0) {
      EXPECT_EQ(r.texto, f.texto);
      EXPECT_EQ(f.erro(primeiros(f.menor_array - 1)),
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
    const std::string falta = *f.falta ? "missing field `" + std::string(f.falta) + "`" : "";
    EXPECT_EQ(f.erro(Json::object()), falta);
    EXPECT_EQ(f.erro(nullptr), falta);
    EXPECT_EQ(f.erro(5), "invalid type: integer `5`, expected struct " + r.nome);
  }
}

// A message case: the decoder of one record, the params, the expected message.
struct Caso {
  std::string (*erro)(const Json&);
  const char* params;
  const char* mensagem;
};

inline void verificar(std::initializer_list<Caso> casos) {
  for (const Caso& c : casos) EXPECT_EQ(c.erro(ler_json(c.params)), c.mensagem) << c.params;
}

}  // namespace mercalo::rpc::fichas

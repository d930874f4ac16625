// Helpers of the argument record tests: the decoder's message for a record,
// a record read from JSON text, a valid sample of any record, the common
// checks of a table of records (keys in declared order, the shortest array,
// the length message, the surplus message, the object form, the missing
// field of {} and of null, and a bare number) and a table of message cases.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/erro.h"
#include "core/json.h"
#include "rpc/decodificador.h"

namespace mercalo::teste {

// The decoder's message for T from a JSON value, or "" when it decodes.
template <class T>
std::string erro_de(const Json& params) {
  try {
    (void)rpc::decodificar<T>(params);
    return "";
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(), "Parâmetros inválidos: " + e.causa());
    return e.causa();
  }
}

// T decoded from a JSON text.
template <class T>
T dec(std::string_view texto) {
  return rpc::decodificar<T>(ler_json(texto));
}

// A valid value for each field of a record, as an array in declared order, so
// that arrays and objects of any length can be built from the record's own
// table (maps get one entry).
Json amostra_do_registo(const rpc::RegistoBase& r);

// The first n elements of an array.
Json primeiros(const Json& a, size_t n);

struct Ficha {
  const rpc::RegistoBase* registo;
  std::string (*erro)(const Json&);
  const char* chaves;  // in declared order
  size_t menor_array;  // the shortest array accepted
  const char* texto;   // of the length message; "" when there is no length failure
  const char* falta;   // the missing field of {}, "" when {} decodes
};

template <class T>
Ficha ficha(const char* chaves, size_t menor, const char* texto, const char* falta) {
  return {&registo(rpc::tag<T>{}), &erro_de<T>, chaves, menor, texto, falta};
}

// Runs the common checks on each record (adds test failures).
void verificar(std::initializer_list<Ficha> fichas);

// A message case: the decoder of one record, the params, the expected message.
struct Caso {
  std::string (*erro)(const Json&);
  const char* params;
  const char* mensagem;
};

void verificar(std::initializer_list<Caso> casos);

}  // namespace mercalo::teste

// Checks every argument record of a table of records the same way: keys in
// declared order, the shortest array, the length message, the surplus
// message, the object form, the missing field of {} and of null, and a bare
// number.
#pragma once
#include <gtest/gtest.h>

#include <string>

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

// A valid value for each field of a record, as an array in declared order.
Json amostra_do_registo(const rpc::RegistoBase& r);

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

// Runs the common checks on one record (adds test failures).
void verificar_ficha(const Ficha& f);

}  // namespace mercalo::teste

// A shop with an administrator signed in for the payroll tests, and the
// helpers they share: creating an employee, reading one value.
#pragma once
#include <cstdint>
#include <string>

#include "apoio/loja_de_teste.h"
#include "db/pool.h"

namespace mercalo::teste {

struct LojaRh {
  LojaDeTeste loja;
  LojaRh() { loja.entrar_como_admin(); }

  // Creates an employee through rh.funcionarioGuardar; gives its id.
  int64_t funcionario(const Json& dados) { return loja.chamar("rh.funcionarioGuardar", dados)["id"].get<int64_t>(); }
  int64_t contar(const std::string& sql, db::Parametros ps = {}) {
    return loja.pool().obter().inteiro(sql, ps).value_or(-1);
  }
  void executar(const std::string& sql, db::Parametros ps = {}) { loja.pool().obter().executar(sql, ps); }
};

}  // namespace mercalo::teste

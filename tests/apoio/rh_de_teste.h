// A shop with an administrator signed in for the payroll tests, and the
// helpers they share: creating an employee, reading one value.
#pragma once
#include <cstdint>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <utility>

#include "apoio/loja_de_teste.h"
#include "core/erro.h"
#include "db/pool.h"
#include "rpc/despacho.h"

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

  // Runs two calls at once, as two workstations would, each on its own
  // thread and released together; gives each one's error sentence, "" for a
  // success.
  std::pair<std::string, std::string> em_simultaneo(const std::string& m1, const Json& p1, const std::string& m2,
                                                    const Json& p2) {
    std::pair<std::string, std::string> erros;
    std::latch partida(2);
    auto correr = [&](const std::string& metodo, const Json& p, std::string& erro) {
      partida.arrive_and_wait();
      try {
        rpc::executar_rpc(loja.estado(), metodo, p);
      } catch (const Erro& e) {
        erro = e.mensagem();
      }
    };
    std::thread a(correr, std::cref(m1), std::cref(p1), std::ref(erros.first));
    std::thread b(correr, std::cref(m2), std::cref(p2), std::ref(erros.second));
    a.join();
    b.join();
    return erros;
  }
};

}  // namespace mercalo::teste

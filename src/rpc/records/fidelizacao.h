// Argument records of loyalty points.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::fidelizacao {

// fidelizacao.ajustar: adds or removes points by hand.
struct AjusteIn {
  int64_t entidade_id = 0;
  int64_t pontos = 0;
  std::string motivo;
};

// fidelizacao.clientes
struct ClientesIn {
  std::optional<std::string> q;
};

// fidelizacao.movimentos, fidelizacao.saldo
struct EntidadeIn {
  int64_t entidade_id = 0;
};

const Registo<AjusteIn>& registo(tag<AjusteIn>);
const Registo<ClientesIn>& registo(tag<ClientesIn>);
const Registo<EntidadeIn>& registo(tag<EntidadeIn>);

}  // namespace mercalo::rpc::fidelizacao

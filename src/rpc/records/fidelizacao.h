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

// fidelizacao.configGuardar, and the loyalty settings as stored under the
// configuration key "fidelizacao": every field may be left out.
struct Cfg {
  bool ativa = false;
  int64_t compra_por_ponto = 100000;  // cêntimos of purchase per point earned
  int64_t valor_ponto = 1000;         // cêntimos one point is worth when paying
  int64_t minimo_resgate = 50;        // points needed before paying with points
};

const Registo<AjusteIn>& registo(tag<AjusteIn>);
const Registo<ClientesIn>& registo(tag<ClientesIn>);
const Registo<EntidadeIn>& registo(tag<EntidadeIn>);
const Registo<Cfg>& registo(tag<Cfg>);

}  // namespace mercalo::rpc::fidelizacao

// Argument records of the treasury methods: accounts, cost centres,
// movements, transfers and the cash-flow views.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::tesouraria {

// tesouraria.contaGuardar
struct ContaIn {
  // Empty when the caller sent no id, which is a different state from an id of 0.
  std::optional<int64_t> id;
  std::string descricao;
  std::string tipo;
  std::optional<std::string> banco;
  std::optional<std::string> agencia;
  std::optional<std::string> numero;
  std::optional<std::string> iban;
  // Optional, so an absent opening balance can be told from an explicit 0.
  std::optional<int64_t> saldo_inicial;
  // Has three states, absent, false and true; test for a value before reading it.
  std::optional<bool> ativo;
};

// tesouraria.centroGuardar
struct CentroIn {
  std::optional<int64_t> id;
  std::string descricao;
  std::string tipo;
  std::optional<bool> ativo;
};

// tesouraria.movimento
struct MovimentoIn {
  std::string tipo;
  // The initial 0 keeps the integer defined in a record that was built without decoding.
  int64_t conta_id = 0;
  int64_t valor = 0;
  std::string descricao;
  std::optional<int64_t> centro_custo_id;
  std::optional<int64_t> entidade_id;
  std::optional<std::string> documento;
  std::optional<std::string> data;
};

// tesouraria.transferencia
struct TransferenciaIn {
  int64_t de_conta = 0;
  int64_t para_conta = 0;
  int64_t valor = 0;
  std::optional<std::string> descricao;
};

// tesouraria.fluxo
struct FluxoIn {
  std::string de;
  std::string ate;
  // Empty means no account was given, so a reader has to handle that case apart from any number.
  std::optional<int64_t> conta_id;
};

// tesouraria.resumoMensal: the year as written, a text.
struct AnoIn {
  std::string ano;
};

// The tag carries only a type: overload resolution uses it to pick the description of a record, so
// each record needs its own overload.
const Registo<ContaIn>& registo(tag<ContaIn>);
const Registo<CentroIn>& registo(tag<CentroIn>);
const Registo<MovimentoIn>& registo(tag<MovimentoIn>);
const Registo<TransferenciaIn>& registo(tag<TransferenciaIn>);
const Registo<FluxoIn>& registo(tag<FluxoIn>);
const Registo<AnoIn>& registo(tag<AnoIn>);

}  // namespace mercalo::rpc::tesouraria

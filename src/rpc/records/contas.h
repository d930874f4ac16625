// Argument records of the current-account methods of customers and suppliers.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::contas {

// contas.vencidos
struct VencidosIn {
  std::optional<std::string> tipo;
  std::optional<std::string> de;
  std::optional<std::string> ate;
  // Unset is distinct from an id of 0, so test for a value before reading it.
  std::optional<int64_t> entidade_id;
};

// contas.regularizacaoAnular
struct AnularRegIn {
  // The 0 is only the value before decoding; the field table marks `id` as required.
  int64_t id = 0;
  std::string motivo;
};

// contas.regularizar
struct RegularizarIn {
  int64_t entidade_id = 0;
  std::optional<std::string> grupo;
  std::string tipo;
  // A whole number, held to the kMontante bound on decoding; as it is required, a decoded 0 was
  // sent by the caller and does not mean a missing amount.
  int64_t valor = 0;
  std::string justificacao;
};

// contas.devolver
struct DevolverIn {
  int64_t credito_id = 0;
  int64_t valor = 0;
  int64_t conta_id = 0;
  std::optional<std::string> descricao;
  std::optional<int64_t> centro_custo_id;
};

// contas.creditos, contas.regularizacoes
struct EntidadeIn {
  int64_t entidade_id = 0;
  std::optional<std::string> grupo;
};

// contas.extrato
struct ExtratoIn {
  int64_t entidade_id = 0;
  // `de` and `ate` are independent: either may be set without the other.
  std::optional<std::string> de;
  std::optional<std::string> ate;
  std::optional<std::string> grupo;
};

// contas.pendentes
struct PendentesIn {
  std::string tipo;
  // Has three states, unset, false and true, so code that wants a plain bool must choose what
  // unset means.
  std::optional<bool> vencidos;
  std::optional<int64_t> entidade_id;
};

// The tag picks the overload, so a new record needs both a declaration here and a definition with
// its field table in the .cpp.
const Registo<VencidosIn>& registo(tag<VencidosIn>);
const Registo<AnularRegIn>& registo(tag<AnularRegIn>);
const Registo<RegularizarIn>& registo(tag<RegularizarIn>);
const Registo<DevolverIn>& registo(tag<DevolverIn>);
const Registo<EntidadeIn>& registo(tag<EntidadeIn>);
const Registo<ExtratoIn>& registo(tag<ExtratoIn>);
const Registo<PendentesIn>& registo(tag<PendentesIn>);

}  // namespace mercalo::rpc::contas

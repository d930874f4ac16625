// Argument records of the workstation methods.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "rpc/decodificador.h"

namespace mercalo::rpc::posto {

// posto.guardar
struct PostoIn {
  // nullopt when no id was sent, which a plain 0 could not show.
  std::optional<int64_t> id;
  std::string descricao;
  int64_t armazem_id = 0;
  std::optional<std::string> serie_prefixo;
  // Kept as a JSON value and not as a struct, so this record lays down no keys for it.
  std::optional<Json> opcoes;
};

// posto.selecionar
struct SelecionarIn {
  int64_t id = 0;
};

const Registo<PostoIn>& registo(tag<PostoIn>);
const Registo<SelecionarIn>& registo(tag<SelecionarIn>);

}  // namespace mercalo::rpc::posto

// Argument records of the audit log queries.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "rpc/decodificador.h"

namespace mercalo::rpc::auditoria {

// auditoria.listar
struct ListarIn {
  std::string de;
  std::string ate;
  std::optional<int64_t> utilizador_id;
  std::optional<std::string> evento;
  std::optional<std::string> entidade;
  std::optional<Json> registo_id;
  std::optional<std::string> texto;
  std::optional<std::string> origem;
};

// auditoria.historico: `registo_id` must be given, though it may be null.
struct HistoricoIn {
  std::string entidade;
  Json registo_id;
};

const Registo<ListarIn>& registo(tag<ListarIn>);
const Registo<HistoricoIn>& registo(tag<HistoricoIn>);

}  // namespace mercalo::rpc::auditoria

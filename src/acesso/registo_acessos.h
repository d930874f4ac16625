// The log of sign-in and session events (table `acessos`), kept apart from
// the audit log.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "state/estado.h"

namespace mercalo::acesso {

// Writes one event with the caller's workstation, on its own connection and
// outside any transaction of the caller. Never fails: a row that cannot be
// written is dropped and the operation goes on.
void registar_acesso(const EstadoApp& estado, std::optional<int64_t> utilizador_id, const std::string& login,
                     const std::string& evento, const std::optional<std::string>& detalhe);

}  // namespace mercalo::acesso

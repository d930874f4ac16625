// Two-step verification for tests: an account switched on directly in the
// database (a known secret and known recovery codes), and the code an
// authenticator application would show now.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "db/pool.h"

namespace mercalo::teste {

struct DoisPassosDeTeste {
  std::string segredo;  // base32
  std::vector<std::string> codigos;
};

// Stores a fresh secret and 8 recovery codes for the user, as enrolment does.
DoisPassosDeTeste ligar_dois_passos(const db::Pool& pool, int64_t utilizador_id);

// The code of the base32 secret at the current step plus `desvio` steps.
std::string codigo_agora(const std::string& segredo, int64_t desvio = 0);

}  // namespace mercalo::teste

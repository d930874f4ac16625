// The security policy: six "seguranca." settings read with their defaults
// and bounds, so no caller ever sees a missing or out-of-range value.
#pragma once
#include <cstdint>

#include "core/json.h"
#include "db/pool.h"
#include "state/estado.h"

namespace mercalo::acesso {

struct PoliticaSeguranca {
  uint64_t senha_min = 6;
  int64_t tentativas = 5;
  int64_t bloqueio_min = 15;
  int64_t inatividade_min = 0;
  bool login_pin = false;
  bool dois_passos_internet = false;
};

// Bounds of the numeric settings.
struct Limites {
  int64_t minimo, maximo;
};
inline constexpr Limites kSenhaMin{4, 32}, kTentativas{0, 20}, kBloqueioMin{1, 1440}, kInatividadeMin{0, 480};

// Reads the policy; Db when the query fails (no default policy is made up).
PoliticaSeguranca ler_politica(const EstadoApp& estado);

// The six keys as JSON: the numbers as integers, the flags as booleans.
Json politica_para_json(const PoliticaSeguranca& p);

}  // namespace mercalo::acesso

// The account lockout shared by every way of proving a secret: whether an
// account is locked now, and the counting of a failed attempt.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "acesso/politica.h"
#include "core/erro.h"
#include "core/json.h"
#include "state/estado.h"

namespace mercalo::acesso {

// The row's `bloqueado_ate` while it lies in the future; none otherwise.
std::optional<std::string> ler_bloqueio(const Json& utilizador);
// The same, read from the database for one user.
std::optional<std::string> bloqueio_atual(const EstadoApp& estado, int64_t utilizador_id);

struct FalhaRegistada {
  Erro erro;        // the message to give the caller
  bool bloqueou;    // this failure reached the limit and locked the account
};

// Counts one failed attempt of the account (an increment in the database,
// so attempts made at the same moment each count), locks it when the policy's
// limit is reached, writes the "FALHA" (and "BLOQUEIO") events and gives the
// message to show.
FalhaRegistada registar_falha_login(const EstadoApp& estado, const PoliticaSeguranca& politica,
                                    const std::string& login, const std::string& detalhe, int64_t utilizador_id);

// "HH:MM" of a "%Y-%m-%dT%H:%M:%S" text; anything shorter comes back whole.
std::string hora_minuto(const std::string& data_hora);

}  // namespace mercalo::acesso

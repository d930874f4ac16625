// The checks a password sign-in makes besides the password: the robot check
// of sign-ins from the Internet and the two-step step.
#pragma once
#include <optional>
#include <string>

#include "core/json.h"
#include "state/estado.h"

namespace mercalo::acesso {

// The robot-check site key for the sign-in screen; none when no robot check
// applies to this call.
std::optional<std::string> chave_humano(const EstadoApp& estado);

// The robot check of a sign-in (passes when none applies). A device that
// passed it needs no new token for its sign-ins of the next ten minutes.
void verificar_humano(const EstadoApp& estado, const std::optional<std::string>& token);
// Forgets the cached site key and every device that passed (tests).
void esquecer_verificacoes_humano();

enum class PassoEntrada { Seguir, PedirCodigo, CodigoErrado };

// The two-step step of a sign-in for a user row and the typed code.
PassoEntrada verificar_dois_passos_entrada(const EstadoApp& estado, const Json& utilizador,
                                           const std::optional<std::string>& codigo);

}  // namespace mercalo::acesso

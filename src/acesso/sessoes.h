// Ending the sessions of one user wherever they are open: the desktop window
// and every remote device.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "state/estado.h"

namespace mercalo::acesso {

// Ends every session of the user except the one whose key is `manter`
// ("local" for the desktop window, or a remote session's short id); gives how
// many were ended. Called on a password change (keeping the caller's), by
// "end my other sessions", when an administrator resets a password (`manter`
// none unless the user is the caller) and when a user is deactivated (none).
int64_t terminar_sessoes_utilizador(EstadoApp& estado, int64_t utilizador_id, const std::optional<std::string>& manter);

}  // namespace mercalo::acesso

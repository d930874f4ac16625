// The end of every sign-in: the session built from the user's row, and the
// check made when a remote device switches accounts.
#pragma once
#include <cstdint>
#include <string>

#include "core/json.h"
#include "state/estado.h"

namespace mercalo::acesso {

// Whether the current call came through web access from the Internet. Only
// the path the call came by says so (its call context), never a header.
bool pela_internet();

// Completes a sign-in whose secret, lockout, active flag, account switch and
// two-step step have been checked: store check, counters reset, permissions,
// "LOGIN" audit and access rows, and the new session stored where the
// caller's session lives. Gives the session as JSON.
Json concluir_login(EstadoApp& estado, const Json& utilizador, const std::string& metodo);

// A remote device that holds another account's session may only sign in as
// this one when `trocar` confirms it ("CONTA_TROCADA" is then written).
void registar_conta_trocada(const EstadoApp& estado, int64_t id, const std::string& login, bool trocar);

// Reads a whole user row ("SELECT * FROM utilizadores WHERE id = ?"); Db
// when there is none.
Json linha_utilizador(const EstadoApp& estado, int64_t id);

}  // namespace mercalo::acesso

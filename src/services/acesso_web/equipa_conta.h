// The team of the online account (shops, workstations, staff) applied to the
// local database, once per version. A description reaches it only from the
// online service (receber_equipa_conta): no method takes one from a caller,
// since it sets password hashes and profiles of existing users.
#pragma once
#include <cstdint>

#include "core/json.h"
#include "db/pool.h"
#include "state/estado.h"

namespace mercalo::acesso_web {

// The last applied version ("conta.equipa_versao"); 0 when missing,
// malformed or unreadable.
int64_t versao_equipa_conta(const db::Pool& pool);

// Applies a team description in one transaction: {"aplicada": versao,
// "avisos": [...]}. Fails with "Equipa do site sem versão." or a database
// error, and then nothing is written.
Json aplicar_equipa_conta(const db::Pool& pool, const Json& equipa);

// Asks the online service for the team of this installation's account and
// applies a newer one. Only an installation with an address under the online
// service asks (a token stored and no own domain); failures are written to
// the standard error stream. Gives the result of the application, or null.
Json receber_equipa_conta(const EstadoApp& estado);

}  // namespace mercalo::acesso_web

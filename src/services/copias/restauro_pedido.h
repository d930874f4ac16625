// A restore request: the chosen copy is checked and left, deciphered when it
// is enciphered, as "restauro-pendente.db" in the copies folder, with
// "restaurar.json" in the data directory for the next start to carry out.
#pragma once
#include "core/json.h"
#include "rpc/records/setup.h"
#include "state/estado.h"

namespace mercalo::servicos {

// {"reiniciar": true, "copia_da_base_atual": the copy of the current
// database taken first when `guardar_atual`, else null}. A refused request
// changes nothing: an earlier pending request stays as it was.
Json pedir_restauro(EstadoApp& estado, const rpc::setup::RestaurarIn& in, bool guardar_atual);

}  // namespace mercalo::servicos

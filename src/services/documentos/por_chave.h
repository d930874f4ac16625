// documentos.porChave: the document a till's sale key has already issued, so
// that a sale kept in the browser is not taken up again once it was issued.
#pragma once
#include "core/json.h"
#include "rpc/records/documentos.h"
#include "state/estado.h"

namespace mercalo::servicos {

// {id, numero_doc, total} of the document issued under the key by the shop's
// tills, or null when none was (a blank key: null).
Json documentos_por_chave(EstadoApp& estado, const rpc::documentos::ChaveIn& in);

}  // namespace mercalo::servicos

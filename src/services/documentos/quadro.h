// The board of documents that wait for a follow-up: pro-formas, quotations
// and customer orders, or orders and quotations of suppliers, each with the
// document it became.
#pragma once

#include "core/json.h"
#include "rpc/records/documentos_lista.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Open documents whatever their date, the others from `desde` on (all when
// it is absent or empty); newest first, at most 1000.
Json documentos_quadro(EstadoApp& estado, const rpc::documentos::QuadroIn& in);

}  // namespace mercalo::servicos

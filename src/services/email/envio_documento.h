// documentos.enviarEmail: one issued document e-mailed to the addresses the
// user typed (text and HTML bodies, the configured copies in the envelope),
// then the EMAIL audit row.
#pragma once
#include "core/json.h"
#include "rpc/records/documentos_lista.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json documentos_enviar_email(EstadoApp& estado, const rpc::documentos::EnviarIn& in);

}  // namespace mercalo::servicos

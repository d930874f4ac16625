// Reading the audit log and checking its seal chain (administrators only).
#pragma once
#include "core/json.h"
#include "rpc/records/auditoria.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json auditoria_listar(EstadoApp& estado, const rpc::auditoria::ListarIn& in);
Json auditoria_historico(EstadoApp& estado, const rpc::auditoria::HistoricoIn& in);
Json auditoria_opcoes(EstadoApp& estado);
Json auditoria_verificar(EstadoApp& estado);

}  // namespace mercalo::servicos

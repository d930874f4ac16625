// The software certification state and the document-signing key: what
// administrators see and change of them.
#pragma once
#include "core/json.h"
#include "rpc/records/empresa.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json agt_info(EstadoApp& estado);
Json agt_importar_chave(EstadoApp& estado, const rpc::agt::ChaveIn& in);
Json agt_guardar_certificado(EstadoApp& estado, const rpc::agt::CertIn& in);

}  // namespace mercalo::servicos

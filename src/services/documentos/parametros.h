// Document parameters: the document types and payment modes a manager may
// edit, and the five options of printed documents and of sales.
#pragma once
#include "core/json.h"
#include "db/pool.h"
#include "rpc/records/parametros.h"
#include "state/estado.h"

namespace mercalo::servicos {

// {option: bool} of the five options, in their fixed order; each true only
// when its configuration value is exactly "1".
Json ler_opcoes_documento(db::Executor& c);
// The first four only, those of printed documents.
Json ler_opcoes_impressao(db::Executor& c);

Json parametros_obter(EstadoApp& estado);
Json parametros_tipo_guardar(EstadoApp& estado, const rpc::parametros::TipoIn& in);
Json parametros_modo_guardar(EstadoApp& estado, const rpc::parametros::ModoIn& in);
// Takes the raw params: an object whose boolean members set their options.
Json parametros_opcoes_guardar(EstadoApp& estado, const Json& params);

}  // namespace mercalo::servicos

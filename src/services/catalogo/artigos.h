// The read side of the catalogue as the front-end sees it, and the removal
// of an article (deleted when nothing uses it, else deactivated).
#pragma once
#include "core/json.h"
#include "rpc/records/catalogo.h"
#include "rpc/records/comum.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json artigos_listar(EstadoApp& estado, const rpc::artigos::ArtigosFiltro& in);
Json artigos_obter(EstadoApp& estado, const rpc::IdIn& in);
Json artigos_por_ids(EstadoApp& estado, const rpc::artigos::IdsIn& in);
Json artigos_componentes(EstadoApp& estado, const rpc::IdIn& in);
Json artigos_codigo_usado(EstadoApp& estado, const rpc::artigos::CodigoUsadoIn& in);
Json artigos_eliminar(EstadoApp& estado, const rpc::IdIn& in);

}  // namespace mercalo::servicos

// The customer and supplier lists with each entity's balance, one entity,
// its open documents, the live check of a tax number, activating or
// deactivating many entities at once, and the delivery addresses.
#pragma once
#include "core/json.h"
#include "rpc/records/comum.h"
#include "rpc/records/entidades.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json entidades_listar(EstadoApp& estado, const rpc::entidades::Filtro& in);
Json entidades_obter(EstadoApp& estado, const rpc::IdIn& in);
Json entidades_pendentes(EstadoApp& estado, const rpc::IdIn& in);
Json entidades_nif_usado(EstadoApp& estado, const rpc::entidades::NifIn& in);
Json entidades_lote(EstadoApp& estado, const rpc::entidades::LoteIn& in);
Json entidades_enderecos(EstadoApp& estado, const rpc::IdIn& in);
Json entidades_endereco_guardar(EstadoApp& estado, const rpc::entidades::EnderecoIn& in);

}  // namespace mercalo::servicos

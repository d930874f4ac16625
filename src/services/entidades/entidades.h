// Customers and suppliers: saving an entity with its checks, and removing one
// (deleted while nothing refers to it, else deactivated).
#pragma once
#include <cstdint>

#include "core/json.h"
#include "rpc/records/comum.h"
#include "rpc/records/entidades.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Entity 1, "Consumidor Final": never changed, deleted nor deactivated.
inline constexpr int64_t kConsumidorFinal = 1;

Json entidades_guardar(EstadoApp& estado, const rpc::entidades::EntidadeIn& in);
Json entidades_eliminar(EstadoApp& estado, const rpc::IdIn& in);

// The guard of deleting or deactivating entity `id`: refuses entity 1 and an
// unknown id, then asks "fornecedores" for a stored kind "F" and "clientes"
// for any other.
void exigir_permissao_entidade(const EstadoApp& estado, int64_t id);

}  // namespace mercalo::servicos

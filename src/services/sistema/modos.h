// The business mode ("loja" or "escola") and the starter catalogue a mode may
// bring. Also used by first-run setup.
#pragma once
#include <string>
#include <utility>

#include "core/json.h"
#include "db/conexao.h"
#include "rpc/records/setup.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The stored mode; "loja" for anything missing or unknown.
std::string ler_modo(db::Executor& c);
// Refuses unknown and unavailable modes with their sentences.
void validar_modo(const std::string& modo);
// Checks and stores the mode on the caller's transaction.
void definir_modo(db::Executor& tx, const std::string& modo);
// Checks a whole starter catalogue; only reads.
void validar_base(db::Executor& c, const rpc::setup::BaseIn& base);
// Loads a checked catalogue on the caller's transaction: (families, articles) created.
std::pair<int64_t, int64_t> carregar_base(db::Executor& tx, const rpc::setup::BaseIn& base);

// The "modo." area: obter and definir.
Json despachar_modo(EstadoApp& estado, std::string_view sub, const Json& params);

}  // namespace mercalo::servicos

// The colour scheme of the front-end: one of seven named palettes, or a
// custom pair of colours.
#pragma once
#include <string_view>

#include "core/json.h"
#include "db/conexao.h"
#include "rpc/records/empresa.h"
#include "state/estado.h"

namespace mercalo::servicos {

bool cor_valida(std::string_view cor);
// The normalised scheme, or the sentence that refuses it.
Json normalizar_cores(const Json& cores);
// Normalises and stores under aparencia.cores; gives the stored scheme.
Json gravar_cores(db::Executor& c, const Json& cores);

Json aparencia_guardar(EstadoApp& estado, const rpc::aparencia::GuardarIn& in);

}  // namespace mercalo::servicos

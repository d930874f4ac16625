// Document series: listing, creating and editing, blocking and choosing the
// default, deleting a series without documents.
#pragma once
#include <string>
#include <string_view>

#include "core/json.h"
#include "rpc/records/series.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The series code as stored: trimmed, upper case, 1 to 20 ASCII letters,
// digits or "-"; otherwise the code sentence.
std::string normalizar_codigo_serie(std::string_view serie);

Json series_listar(EstadoApp& estado, const rpc::series::FiltroIn& in);
Json series_guardar(EstadoApp& estado, const rpc::series::SerieIn& in);
Json series_estado(EstadoApp& estado, const rpc::series::EstadoIn& in);
Json series_eliminar(EstadoApp& estado, const rpc::series::IdIn& in);

}  // namespace mercalo::servicos

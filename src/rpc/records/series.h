// Argument records of the document series methods.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::series {

// series.listar
struct FiltroIn {
  std::optional<std::string> tipo;
};

// series.guardar
struct SerieIn {
  // Empty when the caller gives no id; 0 is not used as the mark for that.
  std::optional<int64_t> id;
  std::string tipo_codigo;
  std::string serie;
  std::optional<std::string> descricao;
  std::optional<std::string> data_inicio;
  std::optional<std::string> data_fim;
  // Cannot show whether the caller sent false or nothing, unlike `ativa` below.
  bool padrao = false;
  bool manual = false;
  std::optional<int64_t> posto_id;
  std::optional<bool> ativa;
};

// series.estado
struct EstadoIn {
  int64_t id = 0;
  // Empty means not given, which differs from false; the same holds for `padrao`, so each flag can
  // be sent alone.
  std::optional<bool> ativa;
  std::optional<bool> padrao;
};

// series.eliminar
struct IdIn {
  int64_t id = 0;
};

const Registo<FiltroIn>& registo(tag<FiltroIn>);
const Registo<SerieIn>& registo(tag<SerieIn>);
const Registo<EstadoIn>& registo(tag<EstadoIn>);
const Registo<IdIn>& registo(tag<IdIn>);

}  // namespace mercalo::rpc::series

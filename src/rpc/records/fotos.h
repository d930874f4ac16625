// Argument records of the article photos ("fotos." area), decoded by the area
// handler itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rpc/decodificador.h"

namespace mercalo::rpc::fotos {

// fotos.obter, fotos.apagar
struct IdIn {
  int64_t artigo_id = 0;
};

// fotos.miniaturas
struct IdsIn {
  std::vector<int64_t> ids;
};

// fotos.guardar: the two sizes as data URLs.
struct GuardarIn {
  int64_t artigo_id = 0;
  std::string miniatura;
  std::string imagem;
};

const Registo<IdIn>& registo(tag<IdIn>);
const Registo<IdsIn>& registo(tag<IdsIn>);
const Registo<GuardarIn>& registo(tag<GuardarIn>);

}  // namespace mercalo::rpc::fotos

// Argument records of the document parameter methods.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::parametros {

// parametros.tipoGuardar
struct TipoIn {
  std::string codigo;
  std::string descricao;
  // The table requires this key, so the 0 only keeps the member initialized and is not a default
  // for callers.
  int64_t vias = 0;
  int64_t validade_dias = 0;
  bool repetir_linhas = true;
  // nullopt keeps a text that was not sent apart from an empty one; the same holds for
  // texto_rodape.
  std::optional<std::string> prefixo_extenso;
  std::optional<std::string> texto_rodape;
  // Takes effect when the key is left out, so changing it changes the result for such callers.
  std::string formato = "A4";
};

// parametros.modoGuardar
struct ModoIn {
  std::string codigo;
  int64_t conta_id = 0;
  bool ativo = true;
};

const Registo<TipoIn>& registo(tag<TipoIn>);
const Registo<ModoIn>& registo(tag<ModoIn>);

}  // namespace mercalo::rpc::parametros

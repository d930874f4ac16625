// Argument records of electronic invoicing: series requests, corrections,
// the sending queue and the settings.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::fe {

// fe.solicitarSerie: asks the tax authority for a series.
struct SerieIn {
  std::string tipo;
  int64_t ano = 0;
  bool contingencia = false;
};

// fe.corrigir: links the document that corrects a rejected one.
struct CorrigirIn {
  int64_t rejeitado_id = 0;
  std::string numero_novo;
};

// fe.reenviar: puts a document back in the sending queue.
struct IdIn {
  int64_t documento_id = 0;
};

// fe.envios
struct EnviosIn {
  std::optional<std::string> estado;
};

// fe.guardar: `estabelecimento` is required though the four fields before it
// may be left out, so the array form holds 7 to 9 elements.
struct GuardarIn {
  bool ativo = false;
  std::string ambiente;
  std::string utilizador;
  std::optional<std::string> senha;
  std::string numero_validacao;
  std::optional<std::string> produto;
  std::string estabelecimento;
  std::optional<std::string> chave_software;
  std::optional<std::string> chave_contribuinte;
};

const Registo<SerieIn>& registo(tag<SerieIn>);
const Registo<CorrigirIn>& registo(tag<CorrigirIn>);
const Registo<IdIn>& registo(tag<IdIn>);
const Registo<EnviosIn>& registo(tag<EnviosIn>);
const Registo<GuardarIn>& registo(tag<GuardarIn>);

}  // namespace mercalo::rpc::fe

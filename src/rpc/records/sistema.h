// Argument records of file export and of the backup settings.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::sistema {

// sistema.exportar: writes a text file into the export folder.
struct ExportarIn {
  std::string nome;
  std::string conteudo;
};

// sistema.exportarBinario: writes a file given in Base64.
struct BinarioIn {
  std::string nome;
  std::string base64;
};

// sistema.copiasGuardar
struct CopiasCfgIn {
  int64_t intervalo_horas = 0;
  uint64_t manter = 0;
  std::string pasta_externa;
  bool cifrar_externa = false;
  std::optional<std::string> senha;
};

const Registo<ExportarIn>& registo(tag<ExportarIn>);
const Registo<BinarioIn>& registo(tag<BinarioIn>);
const Registo<CopiasCfgIn>& registo(tag<CopiasCfgIn>);

}  // namespace mercalo::rpc::sistema

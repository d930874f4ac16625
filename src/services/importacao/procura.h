// Finding export files in the folders a user usually leaves them in: the
// program's export folder, the home folder's desktop, downloads and documents,
// and the roots of pen drives and other volumes.
#pragma once
#include <filesystem>
#include <optional>
#include <vector>

#include "core/json.h"

namespace mercalo::importacao {

// Where the search starts besides the export folder. The defaults come from
// the environment: HOME, the XDG user folders, and the volumes mounted under
// /media/$USER, /run/media/$USER and /mnt.
struct RaizesProcura {
  std::optional<std::filesystem::path> casa;
  std::vector<std::filesystem::path> pastas_xdg;    // desktop, download and documents folders
  std::vector<std::filesystem::path> montagens;     // folders whose subfolders are volumes
};

RaizesProcura raizes_do_sistema();

// The folders searched (each one level down), at most 30, in order.
std::vector<std::filesystem::path> pastas_de_procura(const std::filesystem::path& pasta_exportacao,
                                                     const RaizesProcura& raizes);

// The ".doruna" files found, newest first: {caminho, nome, tamanho, modificado}.
// Never fails.
Json procurar_exportacoes(const std::filesystem::path& pasta_exportacao,
                          const RaizesProcura& raizes = raizes_do_sistema());

}  // namespace mercalo::importacao

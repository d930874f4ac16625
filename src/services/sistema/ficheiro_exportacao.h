// A new file in Mercalo's export folder: under a name the program makes from
// the one suggested, never over a file that stands there.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "core/ficheiro_provisorio.h"

namespace mercalo::servicos {

// The name an export takes from a suggestion: letters, digits, space, "-",
// "." and "_" kept, every other character (separators, control characters…)
// made "_"; leading dots, spaces and "_" dropped, trailing dots and spaces
// too; at most 120 bytes before the extension, 20 in it; a device name
// (CON, NUL, COM1…) gets "_" in front. Nothing left: "Exportação".
std::string nome_de_exportacao(std::string_view sugerido);

// Every export is written into a provisional file (FicheiroProvisorio:
// private, under a name no export has) in `pasta`, made (0700) when missing;
// then, once the file is whole, moved to the name the program makes from the
// suggested one, "{nome} (2){.ext}", "{nome} (3){.ext}"… when that is taken,
// never over a file that stands there. A process killed in between leaves
// only the provisional file, which the next start removes. Both fail with
// "Não foi possível gravar {caminho}: {razão}".
FicheiroProvisorio provisorio_de_exportacao(const std::filesystem::path& pasta, std::string_view sugerido);
std::filesystem::path publicar_exportacao(FicheiroProvisorio& provisorio, std::string_view sugerido);

}  // namespace mercalo::servicos

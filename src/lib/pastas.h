// Where Mercalo keeps its files on this computer.
#pragma once
#include <filesystem>

namespace mercalo {

// The data directory: $MERCALO_DADOS when set, else
// $XDG_DATA_HOME/ao.doruna.app (default ~/.local/share/ao.doruna.app).
std::filesystem::path pasta_dados_padrao();
// The export folder, Mercalo's own: "Mercalo" in the user's Downloads folder
// (XDG), else in the home folder (made at the first export). Never the data
// directory nor a folder inside it: empty when none serves.
std::filesystem::path pasta_exportacao_padrao(const std::filesystem::path& pasta_dados);

// Creates the data directory (mode 0700) when it does not exist, or makes
// an existing one 0700.
void criar_pasta_dados(const std::filesystem::path& pasta);

// Takes the data directory for this process, for as long as it lives (an
// advisory lock on mercalo.trinco in it). Another process holding it:
// "O Mercalo já está aberto nesta pasta de dados."
void trancar_pasta_dados(const std::filesystem::path& pasta);

}  // namespace mercalo

// The update settings of this computer (atualizacao.json in the data
// directory) and the reading of the update source the user typed.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mercalo::servicos {

// The folder-style address under which the maker publishes the manifest and
// its packages.
inline constexpr std::string_view kOrigemOficialAtualizacoes = "https://mercalo.ao/actualizacoes";
// The maker's former release page; a source that begins with it (in any
// letter case) reads from the official origin.
inline constexpr std::string_view kOrigemAntigaAtualizacoes = "https://github.com/mercalo-ao/mercalo/releases";

// The content of atualizacao.json.
struct ConfigAtualizacao {
  std::string fonte;          // as the user saved it, trimmed
  std::string chave_publica;  // the minisign public key as typed, trimmed; empty: none
  std::optional<std::string> ultima_verificacao;  // local time of the last successful check
};

// The settings of the data directory. A missing or unreadable file, text that
// is not this record, a key given twice or a value of the wrong type all give
// the defaults. Never fails.
ConfigAtualizacao config_atualizacao(const std::filesystem::path& pasta_dados);

// Writes the file whole (two-space indent, fields in order); fails with
// "Não foi possível gravar a configuração: {}".
void gravar_config_atualizacao(const std::filesystem::path& pasta_dados, const ConfigAtualizacao& c);

// The effective source: trimmed, every trailing "/" and "\" removed, and the
// former release page (or anything under it) replaced by the official origin.
std::string normalizar_fonte(std::string_view fonte);

// The same reading, under the name the connection diagnostics use.
inline std::string fontes_atualizacao_omissao(std::string_view fonte) { return normalizar_fonte(fonte); }

}  // namespace mercalo::servicos

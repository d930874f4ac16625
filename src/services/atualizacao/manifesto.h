// The update manifest of a source, the locations of its packages, the version
// comparison, and the written forms of a minisign key or signature.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mercalo::servicos {

// This build's platform: the manifest key is the two words joined by "-".
inline constexpr std::string_view kSistemaOperativo = "linux";
inline constexpr std::string_view kArquitectura = "x86_64";
inline constexpr std::string_view kPlataformaAtualizacao = "linux-x86_64";
inline constexpr std::string_view kManifestoAtualizacao = "mercalo-atualizacao.json";

// The most a package may hold when its manifest gives no "tamanho", and the
// most a manifest may hold.
inline constexpr uint64_t kPacoteMaximo = 629145600;
inline constexpr uint64_t kManifestoMaximo = 1024 * 1024;

struct PacoteAtualizacao {
  std::string ficheiro;  // web address, absolute path, or a name relative to the manifest's base
  std::string sha256;    // hexadecimal, any letter case, maybe with spaces around
  std::optional<std::string> assinatura;
  std::optional<uint64_t> tamanho;  // bytes: no more is read
};

struct Manifesto {
  std::string versao;
  std::optional<std::string> notas;
  std::map<std::string, PacoteAtualizacao> pacotes;  // by platform key
  std::optional<std::string> data;
};

struct ManifestoLido {
  Manifesto manifesto;
  std::string base;  // where relative package names are looked for
};

// Whether the text begins with "http://" or "https://" (exact lower case).
bool e_endereco_web(std::string_view texto);

// A key or signature as written: the trimmed text when it already is a key
// line ("RW…") or a file ("untrusted comment…"); otherwise the text its
// standard Base64 decodes to, when that is UTF-8; else the trimmed text.
std::string ler_chave_publica(std::string_view texto);

// The bytes at a web address (GET, status 200 required; plain http only to
// this computer) or in a regular file inside `pasta_da_fonte` (a leading
// "file://" removed; none when the source is on the web), at most `maximo`
// of them: anything else is refused before it is read. Blocks.
std::string obter_recurso(const std::string& local, const std::string& pasta_da_fonte, uint64_t maximo);

// Whether `caminho` lies under `pasta`, component by component.
bool dentro_da_pasta(const std::filesystem::path& pasta, const std::filesystem::path& caminho);

// Reads and decodes the manifest of a source (a web address, a folder, or
// the manifest file itself). Blocks.
ManifestoLido ler_manifesto(std::string_view fonte);

// Where a package lies: web addresses and absolute paths as they are, other
// names under the base.
std::string resolver_pacote(const std::string& base, const std::string& ficheiro);

// Whether a published version is newer than the running one.
bool comparar_versao(std::string_view versao);
// Whether two version texts name the same version (by the numbers compared).
bool mesma_versao(std::string_view a, std::string_view b);

}  // namespace mercalo::servicos

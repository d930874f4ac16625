#include "lib/pastas.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/caminhos.h"
#include "core/erro.h"

namespace mercalo {

namespace {
std::string env(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? v : "";
}

std::filesystem::path casa() { return env("HOME"); }

// Reads XDG_DOWNLOAD_DIR from ~/.config/user-dirs.dirs, as the desktop does.
std::filesystem::path pasta_transferencias() {
  std::filesystem::path cfg = env("XDG_CONFIG_HOME").empty() ? casa() / ".config" : std::filesystem::path(env("XDG_CONFIG_HOME"));
  std::ifstream f(cfg / "user-dirs.dirs");
  std::string linha;
  while (std::getline(f, linha)) {
    const std::string chave = "XDG_DOWNLOAD_DIR=\"";
    if (linha.rfind(chave, 0) != 0 || linha.back() != '"') continue;
    std::string v = linha.substr(chave.size(), linha.size() - chave.size() - 1);
    if (v.rfind("$HOME", 0) == 0) v = casa().string() + v.substr(5);
    return v;
  }
  return casa() / "Downloads";
}
}  // namespace

std::filesystem::path pasta_dados_padrao() {
  if (auto v = env("MERCALO_DADOS"); !v.empty()) return v;
  std::filesystem::path base = env("XDG_DATA_HOME").empty() ? casa() / ".local" / "share" : std::filesystem::path(env("XDG_DATA_HOME"));
  return base / "ao.doruna.app";
}

std::filesystem::path pasta_exportacao_padrao(const std::filesystem::path& pasta_dados) {
  for (const std::filesystem::path& p : {pasta_transferencias(), casa()}) {
    std::error_code ec;
    if (!p.empty() && std::filesystem::is_directory(p, ec) && !na_pasta_ou_dentro(p, pasta_dados)) return p;
  }
  return {};
}

void criar_pasta_dados(const std::filesystem::path& pasta) {
  std::error_code ec;
  if (std::filesystem::is_directory(pasta, ec)) return;
  if (pasta.has_parent_path()) std::filesystem::create_directories(pasta.parent_path(), ec);
  if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST)
    throw erro_msg("Não foi possível criar a pasta de dados " + pasta.string() + ": " + std::strerror(errno));
}

}  // namespace mercalo

/*
 * Chooses the data and export folders from the environment, then creates and locks the data
 * folder. An unset variable counts the same as an empty one, so both lead to the fallback. The
 * data folder must exist before it is locked, because the lock file is opened inside it.
 */
#include "lib/pastas.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // back() needs a non-empty line; the prefix test comes first and already skips empty ones.
    if (linha.rfind(chave, 0) != 0 || linha.back() != '"') continue;
    std::string v = linha.substr(chave.size(), linha.size() - chave.size() - 1);
    // "$HOME" is five characters: with HOME=/home/u, "$HOME/Docs" becomes "/home/u/Docs".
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
    // With the error_code overload, a folder that cannot be examined is passed over instead of
    // throwing.
    if (p.empty() || !std::filesystem::is_directory(p, ec)) continue;
    const std::filesystem::path propria = p / "Mercalo";
    if (!na_pasta_ou_dentro(propria, pasta_dados)) return propria;
  }
  return {};
}

void criar_pasta_dados(const std::filesystem::path& pasta) {
  std::error_code ec;
  if (std::filesystem::is_directory(pasta, ec)) {
    ::chmod(pasta.c_str(), 0700);  // one made open by an older version, closed now
    return;
  }
  // Only the last folder gets mode 0700 from mkdir; a failure here is left for mkdir to report.
  if (pasta.has_parent_path()) std::filesystem::create_directories(pasta.parent_path(), ec);
  // EEXIST passes, so a folder created by another process since the check above is no error.
  if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST)
    throw erro_msg("Não foi possível criar a pasta de dados " + pasta.string() + ": " + std::strerror(errno));
}


void trancar_pasta_dados(const std::filesystem::path& pasta) {
  const auto caminho = pasta / "mercalo.trinco";
  // Never closed: the lock lasts as long as the process. Not inherited by
  // the programs it starts, so none of them keeps the folder locked after it.
  int fd = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    throw erro_msg("Não foi possível abrir " + caminho.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
  // Saved first, since close may overwrite errno.
  const int erro = errno;
  ::close(fd);
  if (erro == EWOULDBLOCK) throw erro_msg("O Mercalo já está aberto nesta pasta de dados.");
  throw erro_msg("Não foi possível trancar " + caminho.string() + ": " + std::strerror(erro));
}

}  // namespace mercalo

/*
 * Loads the 32-byte master key from the data directory, creating the file on first use, and holds
 * it in memory for the process. Start-up calls carregar_chave_mestra, which reads or creates the
 * file, checks its size and installs the key; chave_mestra then hands it out and throws if called
 * earlier. The mutex orders the writers, while readers look only at the atomic flag, so the key
 * has to be stored before the flag is set.
 */
#include "segredos/chave_mestra.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/cripto.h"
#include "core/erro.h"

namespace mercalo::segredos {

namespace {

constexpr size_t kTamanho = 32;

std::mutex g_m;
std::string g_chave;
// Once this is true, g_chave does not change outside tests; that is why chave_mestra can return a
// reference without taking the lock.
std::atomic<bool> g_instalada{false};

std::string razao(int e) { return std::strerror(e); }

// Creates the file with O_EXCL, so two starting processes never overwrite
// each other's key. Returns false when someone else created it first.
bool criar(const std::string& caminho) {
  int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw erro_msg("Não foi possível criar " + caminho + ": " + razao(errno));
  }
  std::string chave = chave_aleatoria();
  ssize_t n = ::write(fd, chave.data(), chave.size());
  // Kept at once, because fsync, close and unlink can overwrite errno before the message is built.
  int erro_escrita = errno;
  // Success needs the full length written and flushed to disk: a key lost in a power cut would
  // make the secrets enciphered with it unreadable.
  bool ok = n == ssize_t(chave.size()) && ::fsync(fd) == 0;
  if (!ok && n == ssize_t(chave.size())) erro_escrita = errno;
  ::close(fd);
  // The incomplete file is removed, otherwise the next start would find it and stop with the
  // damaged-file error.
  if (!ok) {
    ::unlink(caminho.c_str());
    throw erro_msg("Não foi possível criar " + caminho + ": " + razao(erro_escrita));
  }
  return true;
}

// Reads the whole file; none when it does not exist.
std::optional<std::string> ler(const std::string& caminho) {
  int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw erro_msg("Não foi possível ler " + caminho + ": " + razao(errno));
  }
  std::string conteudo;
  char buf[256];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // Saved before close, which may change errno.
      int e = errno;
      ::close(fd);
      throw erro_msg("Não foi possível ler " + caminho + ": " + razao(e));
    }
    if (n == 0) break;
    conteudo.append(buf, size_t(n));
    // Bounds the memory used on a wrong file. Reads add at most 256 bytes, so the text ends at no
    // more than 4352 bytes and then fails the size check of the caller.
    if (conteudo.size() > 4096) break;  // far beyond a key: damaged anyway
  }
  ::close(fd);
  return conteudo;
}

}  // namespace

std::string chave_aleatoria() { return bytes_aleatorios(kTamanho); }

void carregar_chave_mestra(const std::filesystem::path& pasta_dados) {
  std::string caminho = (pasta_dados / "mercalo.chave").string();
  auto conteudo = ler(caminho);
  if (!conteudo) {
    // The result is not needed: whether this process or another created the file, the key that
    // counts is the one now on disk, so it is read back.
    criar(caminho);
    conteudo = ler(caminho);
    if (!conteudo) throw erro_msg("Não foi possível ler " + caminho + ": " + razao(ENOENT));
  }
  // The size must match exactly; a key file with one added newline has 33 bytes and is refused.
  if (conteudo->size() != kTamanho) throw erro_msg("O ficheiro " + caminho + " está danificado.");
  instalar_chave_mestra(*conteudo);
}

bool instalar_chave_mestra(const std::string& chave) {
  std::lock_guard lk(g_m);
  if (g_instalada.load()) return false;
  // The key goes in before the flag, so a reader that sees true also sees the complete key.
  g_chave = chave;
  g_instalada.store(true);
  return true;
}

const std::string& chave_mestra() {
  if (!g_instalada.load()) throw erro_msg("A chave mestra dos segredos ainda não foi carregada.");
  return g_chave;
}

void trocar_chave_mestra_para_testes(std::optional<std::string> chave) {
  std::lock_guard lk(g_m);
  g_chave = chave.value_or("");
  g_instalada.store(chave.has_value());
}

}  // namespace mercalo::segredos

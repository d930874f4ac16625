/*
 * Keeps files at mode 0600, either by replacing them whole through a temporary neighbour or by
 * fixing the mode of a database and its side files before it is opened.
 */
#include "core/ficheiros_privados.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/erro.h"

namespace mercalo {

void gravar_ficheiro_privado(const std::filesystem::path& ficheiro, std::string_view texto) {
  auto falhou = [&](int erro) {
    return erro_msg("Não foi possível gravar " + ficheiro.string() + ": " + std::generic_category().message(erro));
  };
  // mkstemp makes the file with mode 0600 and a name no other writer uses.
  std::string modelo = ficheiro.string() + ".XXXXXX";
  int fd = ::mkostemp(modelo.data(), O_CLOEXEC);
  if (fd < 0) throw falhou(errno);
  int erro = 0;
  for (size_t feito = 0; feito < texto.size() && erro == 0;) {
    ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
    // An interrupted write leaves feito unchanged, so the loop tries the same bytes again.
    if (n < 0 && errno != EINTR) erro = errno;
    if (n > 0) feito += size_t(n);
  }
  // Flushed before the rename, so a crash cannot leave the final name on a file whose bytes never
  // reached the disk.
  if (erro == 0 && ::fsync(fd) != 0) erro = errno;
  // Closes even after a failure, keeping the first error for the message.
  if (::close(fd) != 0 && erro == 0) erro = errno;
  if (erro == 0 && ::rename(modelo.c_str(), ficheiro.c_str()) != 0) erro = errno;
  if (erro != 0) {
    ::unlink(modelo.c_str());
    throw falhou(erro);
  }
}

void tornar_privado(const std::filesystem::path& ficheiro) { ::chmod(ficheiro.c_str(), 0600); }

void preparar_base_privada(const std::filesystem::path& base) {
  // Without O_TRUNC, an existing database keeps its content.
  int fd = ::open(base.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* sufixo : {"", "-wal", "-shm"}) tornar_privado(base.string() + sufixo);
}

}  // namespace mercalo

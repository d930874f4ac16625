#include "core/ficheiro_provisorio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace mercalo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefixo = ".mercalo-provisorio-";
// The files SQLite keeps beside a database it writes or reads.
constexpr const char* kJornais[] = {"-journal", "-wal", "-shm"};

[[noreturn]] void falhar(int erro) { throw std::system_error(erro, std::generic_category()); }

void apagar_jornais(const fs::path& base) {
  for (const char* fim : kJornais) ::unlink((base.string() + fim).c_str());
}

void sincronizar_pasta(const fs::path& pasta) {
  const int fd = ::open(pasta.empty() ? "." : pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Moves without replacing: false when the destination exists. Where the
// file system has no such rename, a hard link does the same.
bool mover_sem_substituir(const fs::path& de, const fs::path& para) {
  if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) falhar(errno);
  if (::link(de.c_str(), para.c_str()) != 0) {
    if (errno == EEXIST) return false;
    falhar(errno);
  }
  ::unlink(de.c_str());
  return true;
}

}  // namespace

FicheiroProvisorio::FicheiroProvisorio(const fs::path& pasta) {
  // A clean-up of another process may remove the file between its making and
  // its lock: the name is then made again.
  for (int tentativa = 0; tentativa < 10; ++tentativa) {
    std::string modelo = ((pasta.empty() ? fs::path(".") : pasta) / (std::string(kPrefixo) + "XXXXXX")).string();
    const int fd = ::mkostemp(modelo.data(), O_CLOEXEC);  // mode 0600, a name no other writer uses
    if (fd < 0) falhar(errno);
    struct stat aberto {}, no_nome {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &aberto) == 0 && ::stat(modelo.c_str(), &no_nome) == 0 &&
        aberto.st_ino == no_nome.st_ino && aberto.st_dev == no_nome.st_dev) {
      fd_ = fd;
      caminho_ = modelo;
      return;
    }
    ::close(fd);
  }
  falhar(EAGAIN);
}

FicheiroProvisorio::FicheiroProvisorio(FicheiroProvisorio&& outro) noexcept
    : caminho_(std::move(outro.caminho_)), fd_(outro.fd_), publicado_(outro.publicado_) {
  outro.fd_ = -1;
  outro.publicado_ = true;
}

FicheiroProvisorio::~FicheiroProvisorio() {
  if (!publicado_) {
    ::unlink(caminho_.c_str());
    apagar_jornais(caminho_);
  }
  if (fd_ >= 0) ::close(fd_);
}

void FicheiroProvisorio::escrever(std::string_view bytes) {
  for (size_t feito = 0; feito < bytes.size();) {
    const ssize_t n = ::write(fd_, bytes.data() + feito, bytes.size() - feito);
    if (n < 0 && errno != EINTR) falhar(errno);
    if (n > 0) feito += size_t(n);
  }
}

bool FicheiroProvisorio::publicar(const fs::path& destino, bool substituir) {
  // Whoever wrote or read it has closed it: what SQLite left beside it is
  // empty, and would otherwise stay under the provisional name.
  apagar_jornais(caminho_);
  if (::fsync(fd_) != 0) falhar(errno);
  if (substituir) {
    if (::rename(caminho_.c_str(), destino.c_str()) != 0) falhar(errno);
  } else if (!mover_sem_substituir(caminho_, destino)) {
    return false;
  }
  publicado_ = true;
  sincronizar_pasta(destino.parent_path());
  return true;
}

void limpar_provisorios(const fs::path& pasta) {
  // Each provisional file with whatever journals it has, by its own name.
  std::map<std::string, bool> bases;  // name -> whether the file itself is there
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    std::string nome = it->path().filename().string();
    if (!nome.starts_with(kPrefixo)) continue;
    bool jornal = false;
    for (std::string_view fim_nome : kJornais)
      if (nome.ends_with(fim_nome)) {
        nome.resize(nome.size() - fim_nome.size());
        jornal = true;
        break;
      }
    bases[nome] = bases[nome] || !jornal;
  }
  for (const auto& [nome, existe] : bases) {
    const fs::path base = pasta / nome;
    int fd = -1;
    if (existe) {
      fd = ::open(base.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      // Held by a writer that is still at work.
      if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        continue;
      }
      ::unlink(base.c_str());
    }
    apagar_jornais(base);
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace mercalo

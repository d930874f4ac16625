// A file written under a provisional name in the folder of its final name,
// private (0600) from its first byte, and moved to that name only once it is
// whole: a process killed part-way leaves no file under the final name,
// only a provisional one that the next start removes (limpar_provisorios).
#pragma once
#include <filesystem>
#include <string_view>

namespace mercalo {

class FicheiroProvisorio {
 public:
  // Creates ".mercalo-provisorio-XXXXXX" (new, empty, 0600) in the folder and
  // holds a lock on it while this object lives, so that the clean-up of
  // another process leaves it alone. Throws std::system_error.
  explicit FicheiroProvisorio(const std::filesystem::path& pasta);
  FicheiroProvisorio(FicheiroProvisorio&& outro) noexcept;
  FicheiroProvisorio(const FicheiroProvisorio&) = delete;
  FicheiroProvisorio& operator=(const FicheiroProvisorio&) = delete;
  FicheiroProvisorio& operator=(FicheiroProvisorio&&) = delete;
  // Not published: removed, with the journals SQLite may have left beside it.
  ~FicheiroProvisorio();

  const std::filesystem::path& caminho() const { return caminho_; }
  // Appends the bytes. Throws std::system_error.
  void escrever(std::string_view bytes);

  // Flushes the file to disk, drops the journals left beside it, moves it to
  // `destino` and flushes the folder. With `substituir` a file standing there
  // is replaced; without it the move refuses and gives false (nothing moved).
  // Throws std::system_error for any other failure.
  bool publicar(const std::filesystem::path& destino, bool substituir);

 private:
  std::filesystem::path caminho_;
  int fd_ = -1;
  bool publicado_ = false;
};

// Removes the provisional files of the folder that no live writer holds (a
// process killed while writing one), with their -journal, -wal and -shm.
// Best effort: what cannot be removed stays for the next time.
void limpar_provisorios(const std::filesystem::path& pasta);

}  // namespace mercalo

// A fresh directory under the system's temporary folder, removed at the end.
#pragma once
#include <filesystem>
#include <string>

namespace mercalo::teste {

class PastaTemporaria {
 public:
  PastaTemporaria();
  ~PastaTemporaria();
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const std::filesystem::path& caminho() const { return caminho_; }
  std::filesystem::path operator/(const std::string& nome) const { return caminho_ / nome; }

 private:
  std::filesystem::path caminho_;
};

// Writes bytes to a file, replacing it.
void escrever_ficheiro(const std::filesystem::path& p, const std::string& bytes);
// Reads a whole file.
std::string ler_ficheiro(const std::filesystem::path& p);

}  // namespace mercalo::teste

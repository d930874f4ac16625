/*
 * Makes a uniquely named directory for a test and reads and writes whole files as bytes.
 */
#include "apoio/pasta_temporaria.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mercalo::teste {

PastaTemporaria::PastaTemporaria() {
  std::string modelo = (std::filesystem::temp_directory_path() / "mercalo-teste-XXXXXX").string();
  // mkdtemp writes the final name over the X's in modelo itself.
  if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp falhou");
  caminho_ = modelo;
}

PastaTemporaria::~PastaTemporaria() {
  std::error_code ec;
  // With ec, a failed removal does not throw out of the destructor.
  std::filesystem::remove_all(caminho_, ec);
}

void escrever_ficheiro(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::string ler_ficheiro(const std::filesystem::path& p) {
  // A file that cannot be opened reads as "".
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace mercalo::teste

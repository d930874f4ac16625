// A writer of export files as the old computer's export script makes them,
// for the import tests: header, tables with their rows, end lines, final line.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace mercalo::teste {

class ExportacaoDeTeste {
 public:
  explicit ExportacaoDeTeste(const std::string& origem = "SERVIDOR/DorunaGC",
                             const std::string& computador = "SERVIDOR");
  // A table: its control line, one row line per row (JSON arrays), and its
  // end line, with "erro" when given.
  ExportacaoDeTeste& tabela(const std::string& nome, const std::vector<std::string>& colunas,
                            const std::vector<Json>& linhas, const std::optional<std::string>& erro = std::nullopt);
  // Any line as it stands.
  ExportacaoDeTeste& linha(const std::string& texto);
  ExportacaoDeTeste& concluir();

  // The lines, each ending in LF.
  std::string texto() const;
  // The same as one gzip member.
  std::string gzip() const;

 private:
  std::vector<std::string> linhas_;
  int64_t objectos_ = 0, registos_ = 0;
};

}  // namespace mercalo::teste

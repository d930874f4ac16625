// The export file made on the old computer: indexing it once into a
// temporary file of its decompressed lines, and reading any of its tables back.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "services/importacao/conjuntos.h"
#include "services/importacao/origem.h"

namespace mercalo {
class EstadoApp;
}

namespace mercalo::importacao {

// A file of this process's own, deleted when the last holder lets it go.
class FicheiroTemporario {
 public:
  explicit FicheiroTemporario(std::filesystem::path caminho) : caminho_(std::move(caminho)) {}
  ~FicheiroTemporario();
  FicheiroTemporario(const FicheiroTemporario&) = delete;
  FicheiroTemporario& operator=(const FicheiroTemporario&) = delete;
  const std::filesystem::path& caminho() const { return caminho_; }

 private:
  std::filesystem::path caminho_;
};

// One exported table or view: its rows start at byte `inicio` of the
// temporary file and are `registos` lines long.
struct TabelaExportada {
  std::string nome;
  std::vector<std::string> colunas;
  uint64_t inicio = 0;
  uint64_t registos = 0;
};

struct IndiceExportacao {
  std::string origem, data, computador;
  std::vector<TabelaExportada> tabelas;
  std::vector<std::string> erros;  // "{table}: {error}" of the objects the export could not write
  bool concluido = false;
  std::shared_ptr<FicheiroTemporario> ficheiro_temporario;
};

// Indexes the file the user named (blanks and quotes around the path are
// taken away), as blocking work.
IndiceExportacao ler_exportacao(EstadoApp& estado, const std::string& caminho);
// The indexer itself.
IndiceExportacao ler_ficheiro_exportacao(const std::filesystem::path& caminho);
// The path as the user typed or pasted it, cleaned.
std::string limpar_caminho_exportacao(const std::string& caminho);

// The file's tables as a source list, in file order.
std::vector<TabelaOrigem> tabelas_ficheiro(const IndiceExportacao& indice);
// The rows of one conjunto, in file order (none when the map has no table for it).
std::vector<LinhaOrigem> ler_tabela_ficheiro(const IndiceExportacao& indice, const MapaTabelas& mapa,
                                             const std::string& chave);

// A value of a row line as an import value.
ValorOrigem valor_de_json(const Json& v);

}  // namespace mercalo::importacao

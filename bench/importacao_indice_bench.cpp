// Indexing an export file of the earlier product: 200 MB of lines once
// uncompressed (a gzip file written first, outside the measure), then one
// table read back. Prints the rate, the temporary file's size and the peak
// memory of the process, which must not grow with the file.
// Target: at least 100 MB/s of uncompressed lines.
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "services/importacao/exportacao.h"

namespace {

namespace fs = std::filesystem;

long memoria_maxima_indice_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Writes the export through zlib in pieces, so the file never sits in memory.
uint64_t escrever_exportacao(const fs::path& caminho, uint64_t bytes_alvo) {
  gzFile f = gzopen(caminho.c_str(), "wb6");
  uint64_t escritos = 0;
  auto escrever = [&](const std::string& s) {
    gzwrite(f, s.data(), unsigned(s.size()));
    escritos += s.size();
  };
  escrever("{\"formato\":\"doruna-exportacao\",\"versao\":1,\"origem\":\"SRV/DorunaGC\",\"data\":\"2026-12-01 "
           "10:00:00\",\"computador\":\"SRV\",\"objectos\":2}\n");
  escrever("{\"tabela\":\"tbDocumentosDetalhe\",\"tipo\":\"TABELA\",\"colunas\":[\"IdDocumento\",\"Linha\","
           "\"IdArtigo\",\"Descricao\",\"Quantidade\",\"Preco\",\"Data\"]}\n");
  uint64_t n = 0;
  std::string bloco;
  while (escritos < bytes_alvo) {
    bloco.clear();
    for (int i = 0; i < 1000; ++i, ++n) {
      bloco += "[" + std::to_string(n / 3) + "," + std::to_string(n % 3) + "," + std::to_string(n % 20000) +
               ",\"Arroz agulha 1 kg — embalagem " + std::to_string(n % 97) + "\"," + std::to_string(1 + n % 5) +
               ".00," + std::to_string(100 + n % 9000) + ".50,\"2025-03-01 10:20:30\"]\n";
    }
    escrever(bloco);
  }
  escrever("{\"fim\":\"tbDocumentosDetalhe\",\"registos\":" + std::to_string(n) + "}\n");
  escrever("{\"concluido\":true,\"objectos\":1,\"registos\":" + std::to_string(n) + "}\n");
  gzclose(f);
  return escritos;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
  const fs::path pasta = fs::temp_directory_path() / ("mercalo-bench-indice-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  const fs::path ficheiro = pasta / "DORUNA-exportacao.doruna";
  const uint64_t bytes = escrever_exportacao(ficheiro, mb * 1000 * 1000);
  const long memoria_antes = memoria_maxima_indice_kib();

  const auto t0 = std::chrono::steady_clock::now();
  uint64_t temporario = 0;
  {
    mercalo::importacao::IndiceExportacao i = mercalo::importacao::ler_ficheiro_exportacao(ficheiro);
    temporario = fs::file_size(i.ficheiro_temporario->caminho());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("indexar: %.1f MB de linhas (%.1f MB comprimidos) em %.2f s = %.0f MB/s; %llu linhas\n", bytes / 1e6,
                double(fs::file_size(ficheiro)) / 1e6, s, bytes / 1e6 / s,
                static_cast<unsigned long long>(i.tabelas.at(0).registos));
  }
  std::printf("ficheiro temporário: %.1f MB\n", temporario / 1e6);
  std::printf("memória máxima: %ld KiB antes de indexar, %ld KiB depois\n", memoria_antes, memoria_maxima_indice_kib());
  fs::remove_all(pasta);
  return 0;
}

// A whole import from an export file of the earlier product into a fresh
// database: 20,000 articles, 10,000 customers and 100,000 documents of three
// lines with their payments (a first argument scales the three figures).
// Prints the time to index the file, to read the tables, of each step and of
// the whole run, and the peak memory of the process.
// Target: the whole run (index, read, write) under 30 s, peak under 1.5 GB.
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "apoio/loja_de_bench.h"
#include "services/importacao/execucao.h"
#include "services/importacao/exportacao.h"

namespace {

namespace fs = std::filesystem;
using namespace mercalo;
using Relogio = std::chrono::steady_clock;

// steady_clock never jumps when the system time is adjusted, so a difference between two readings
// is a real duration.
double segundos_desde(Relogio::time_point t) { return std::chrono::duration<double>(Relogio::now() - t).count(); }

long memoria_maxima_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB. It is a high-water mark that
  // never falls, so it also covers the writing of the export file.
  return u.ru_maxrss / 1024;
}

// Processor time of the process so far, which a busy machine does not inflate.
double processador_s() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // User and system time are added, each as whole seconds plus microseconds. The figure counts
  // from process start, so main subtracts an earlier reading to get the cost of the import alone.
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Writes the export through zlib a table at a time, as the old computer's
// script would.
class EscritorExportacaoBench {
 public:
  // The header line goes out on construction, ahead of any table. Its "objectos" of 5 has to agree
  // with the number of tables escrever_exportacao opens and closes.
  explicit EscritorExportacaoBench(const fs::path& caminho) : f_(gzopen(caminho.c_str(), "wb6")) {
    escrever("{\"formato\":\"doruna-exportacao\",\"versao\":1,\"origem\":\"SRV/DorunaGC\",\"data\":\"2026-12-01 "
             "10:00:00\",\"computador\":\"SRV\",\"objectos\":5}\n");
  }
  // The column list arrives already quoted and separated by commas. The line goes straight to the
  // file, past bloco_, so the previous table must have been closed first or its buffered rows
  // would land under this one.
  void abrir(const std::string& tabela, const std::string& colunas) {
    tabela_ = tabela;
    linhas_tabela_ = 0;
    escrever("{\"tabela\":\"" + tabela + "\",\"tipo\":\"TABELA\",\"colunas\":[" + colunas + "]}\n");
  }
  void linha(const std::string& valores) {
    bloco_ += "[" + valores + "]\n";
    ++linhas_tabela_;
    // Rows gather in bloco_ until it passes 1 MiB (1,048,576 bytes), which spares a gzwrite per
    // row and keeps the buffer at most about one row over that size.
    if (bloco_.size() > (1 << 20)) despejar();
  }
  void fechar() {
    // The buffered rows must leave before the "fim" line, which is written directly and would
    // otherwise come ahead of them.
    despejar();
    escrever("{\"fim\":\"" + tabela_ + "\",\"registos\":" + std::to_string(linhas_tabela_) + "}\n");
    registos_ += linhas_tabela_;
    ++objectos_;
  }
  // The closing line needs the totals that fechar adds up, so it can only be written at the end.
  // gzclose then flushes the compressor and finishes the gzip stream, which means the file is
  // complete only once this object is destroyed.
  ~EscritorExportacaoBench() {
    escrever("{\"concluido\":true,\"objectos\":" + std::to_string(objectos_) +
             ",\"registos\":" + std::to_string(registos_) + "}\n");
    gzclose(f_);
  }

 private:
  void despejar() {
    escrever(bloco_);
    bloco_.clear();
  }
  void escrever(const std::string& s) { gzwrite(f_, s.data(), unsigned(s.size())); }

  gzFile f_;
  std::string tabela_, bloco_;
  int64_t linhas_tabela_ = 0, registos_ = 0, objectos_ = 0;
};

// Adds the quotes without escaping, so the text must hold no quote or backslash, as is the case
// for the values generated here.
std::string q(const std::string& s) { return "\"" + s + "\""; }

// artigos and clientes serve as divisors when the documents are spread over them, so both must be
// at least 1 when there are documents. The writer is a local object, so the file is finished when
// this function returns.
void escrever_exportacao(const fs::path& caminho, int artigos, int clientes, int documentos) {
  EscritorExportacaoBench e(caminho);
  e.abrir("tbArtigos", "\"IdArtigo\",\"Referencia\",\"Descricao\",\"Preco1\",\"Custo\",\"QtdStock\",\"Ativo\"");
  for (int i = 1; i <= artigos; ++i)
    e.linha(std::to_string(i) + "," + q("A" + std::to_string(i)) + "," + q("Artigo de bench n.º " + std::to_string(i)) +
            "," + std::to_string(100 + i % 9000) + ".50," + std::to_string(60 + i % 5000) + ".25," +
            std::to_string(i % 50) + ",1");
  e.fechar();

  e.abrir("tbClientes", "\"IdCliente\",\"Nome\",\"NIF\",\"Endereco\",\"Telefone\"");
  for (int i = 1; i <= clientes; ++i)
    e.linha(q("C" + std::to_string(i)) + "," + q("Cliente de bench " + std::to_string(i)) + "," +
            q(std::to_string(500000000 + i)) + "," + q("Rua " + std::to_string(i % 300) + ", Luanda") + "," +
            q("92" + std::to_string(1000000 + i)));
  e.fechar();

  e.abrir("tbDocumentosCabessalho",
          "\"RefDocumento\",\"IdEntidade\",\"DataEmissao\",\"DataHora\",\"ValTotal\",\"ValTaxa\",\"ValLiquido\","
          "\"Estado\",\"Hash\",\"AssinaturaCurta\",\"Nome\",\"NIF\"");
  for (int d = 1; d <= documentos; ++d) {
    // Documents go round the customers: with 10,000 of them, document 1 belongs to C2 and document
    // 10,000 to C1.
    const int c = 1 + d % clientes;
    // The month needs a leading zero up to September: d = 8 gives 2025-09-18 and d = 9 gives
    // 2025-10-19. Days stay between 10 and 19, so they are valid in every month.
    const std::string dia = "2025-" + std::string(d % 12 < 9 ? "0" : "") + std::to_string(1 + d % 12) + "-1" +
                            std::to_string(d % 10);
    // The amounts agree with the other tables: three lines of 1000.00 make 3000.00, 14% of that is
    // 420.00, and the single payment covers the 3420.00. Name and NIF come from the same c as the
    // customer's own row.
    e.linha(q("FR 2025/" + std::to_string(d)) + "," + q("C" + std::to_string(c)) + "," + q(dia) + "," +
            q(dia + " 10:20:30") + ",3420.00,420.00,3000.00,\"N\"," + q("hash" + std::to_string(d)) + ",\"Ab3x\"," +
            q("Cliente de bench " + std::to_string(c)) + "," + q(std::to_string(500000000 + c)));
  }
  e.fechar();

  e.abrir("tbDocumentosDetalhe",
          "\"RefDocumento\",\"IdArtigo\",\"Referencia\",\"Descricao\",\"Qtd\",\"ValorUnit\",\"Taxa\"");
  for (int d = 1; d <= documentos; ++d)
    for (int l = 0; l < 3; ++l) {
      // Each document takes three consecutive articles, wrapping at the end of the range. With
      // 20,000 articles, document 1 has 4, 5 and 6, and document 6,666 has 19,999, 20,000 and 1.
      const int a = 1 + (d * 3 + l) % artigos;
      e.linha(q("FR 2025/" + std::to_string(d)) + "," + std::to_string(a) + "," + q("A" + std::to_string(a)) + "," +
              q("Artigo de bench n.º " + std::to_string(a)) + ",1,1000.00,14");
    }
  e.fechar();

  e.abrir("tbDocsModoPagamentos", "\"RefDocumento\",\"IdModoPagamento\",\"Valor\"");
  for (int d = 1; d <= documentos; ++d)
    e.linha(q("FR 2025/" + std::to_string(d)) + "," + std::to_string(1 + d % 3) + ",3420.00");
  e.fechar();
}

// Passes the calls of the import on to the indexed file and times the reads. It keeps only a
// reference, so the index must outlive it.
class FonteBench : public importacao::FonteImportacao {
 public:
  explicit FonteBench(const importacao::IndiceExportacao& indice) : indice_(indice) {}
  std::vector<importacao::TabelaOrigem> listar() override { return importacao::tabelas_ficheiro(indice_); }
  std::vector<importacao::LinhaOrigem> ler(const std::string& conjunto, const importacao::MapaTabelas& mapa) override {
    const auto t = Relogio::now();
    auto r = importacao::ler_tabela_ficheiro(indice_, mapa, conjunto);
    const double s = segundos_desde(t);
    leitura += s;
    // Empty sets print nothing, though their time still counts in leitura.
    if (!r.empty()) std::printf("  ler %-16s %7zu linhas %7.2f s\n", conjunto.c_str(), r.size(), s);
    return r;
  }
  double leitura = 0;

 private:
  const importacao::IndiceExportacao& indice_;
};

// Each step the build has, timed under its name.
importacao::PassosImportacao passos_cronometrados(std::map<std::string, double>& tempos) {
  importacao::PassosImportacao p = importacao::passos_importacao();
  auto cronometrar = [&tempos](const char* nome, importacao::PassoImportacao& passo) {
    // An empty step stays empty. Wrapping it would make it look present and then call a function
    // that is not there.
    if (!passo) return;
    // The original is captured by copy before passo is overwritten; a captured reference would
    // make the wrapper call itself. tempos is held by reference, so the map must outlive the
    // returned steps. Times are added up, in case a step runs more than once.
    passo = [nome, &tempos, original = passo](importacao::ContextoImportacao& ctx) {
      const auto t = Relogio::now();
      original(ctx);
      tempos[nome] += segundos_desde(t);
    };
  };
  cronometrar("empresa", p.empresa);
  cronometrar("classificacoes", p.classificacoes);
  cronometrar("tipos_inventario", p.tipos_inventario);
  cronometrar("artigos", p.artigos);
  cronometrar("stock", p.stock);
  cronometrar("entidades", p.entidades);
  cronometrar("utilizadores", p.utilizadores);
  cronometrar("documentos", p.documentos);
  cronometrar("prefixo_serie", p.prefixo_serie);
  cronometrar("rh", p.rh);
  cronometrar("lotes", p.lotes);
  cronometrar("oficina", p.oficina);
  cronometrar("recibos", p.recibos);
  cronometrar("retencoes", p.retencoes);
  cronometrar("custos", p.custos);
  cronometrar("proformas", p.proformas);
  cronometrar("tesouraria", p.tesouraria);
  cronometrar("processamentos", p.processamentos);
  // conferir returns a Json, which the wrapper above would drop, so it has a wrapper of its own
  // that hands the result back.
  if (p.conferir)
    p.conferir = [&tempos, original = p.conferir](importacao::ContextoImportacao& ctx) {
      const auto t = Relogio::now();
      Json r = original(ctx);
      tempos["conferir"] += segundos_desde(t);
      return r;
    };
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const double escala = argc > 1 ? std::strtod(argv[1], nullptr) : 1.0;
  const int artigos = int(20000 * escala), clientes = int(10000 * escala), documentos = int(100000 * escala);

  // The importing user must exist: the documents name it.
  bench::LojaDeBench loja([](const db::Pool& pool) {
    pool.obter().executar(
        "INSERT OR IGNORE INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  });
  // The process id keeps two runs at the same time out of each other's folder.
  const fs::path pasta = fs::temp_directory_path() / ("mercalo-importacao-bench-" + std::to_string(::getpid()));
  fs::create_directories(pasta);
  const fs::path caminho = pasta / "DORUNA-exportacao-20261201-1000.doruna";
  escrever_exportacao(caminho, artigos, clientes, documentos);
  std::printf("%d artigos, %d clientes, %d documentos de 3 linhas: ficheiro de %.1f MB\n", artigos, clientes,
              documentos, double(fs::file_size(caminho)) / 1e6);

  // The clock starts after the file is written, so total covers the index and the run but not the
  // making of the data.
  const auto inicio = Relogio::now();
  const double processador_inicio = processador_s();
  const importacao::IndiceExportacao indice = importacao::ler_exportacao(loja.estado(), caminho.string());
  const double t_indice = segundos_desde(inicio);

  std::map<std::string, double> tempos;
  const importacao::PassosImportacao passos = passos_cronometrados(tempos);
  FonteBench fonte(indice);
  importacao::Opcoes opcoes;
  const auto t_corrida = Relogio::now();
  const Json relatorio = importacao::importar_dados(loja.estado(), fonte, opcoes, "bench", passos);
  const double t_run = segundos_desde(t_corrida), total = segundos_desde(inicio);

  double passos_soma = 0;
  std::printf("índice do ficheiro   %7.2f s\n", t_indice);
  std::printf("leitura das tabelas  %7.2f s\n", fonte.leitura);
  // The map is sorted by name, so the steps print in alphabetical order and not in the order they
  // ran.
  for (const auto& [nome, s] : tempos) {
    std::printf("  %-18s %7.2f s\n", nome.c_str(), s);
    passos_soma += s;
  }
  // What is left of the run after the reads and the timed steps. A read made inside a step would
  // be subtracted twice, once in leitura and once in that step's time.
  std::printf("resto da corrida     %7.2f s (transacção, registos, confirmação)\n", t_run - fonte.leitura - passos_soma);
  std::printf("total                %7.2f s (alvo 30 s), %.2f s de processador; memória máxima %ld MiB (alvo 1536)\n",
              total, processador_s() - processador_inicio, memoria_maxima_mib());
  for (const Json& c : relatorio.at("contagens"))
    std::printf("  %s: %lld\n", c.at("conjunto").get<std::string>().c_str(), (long long)c.at("registos").get<int64_t>());
  fs::remove_all(pasta);
  return 0;
}

// Issuing invoice-receipts through executar_rpc_resposta, taking each
// answer's text as the doors send it, each in its own write transaction, on
// a file database in WAL mode: 10 000 documents of three lines paid in
// cash, signed in one chain. Prints the rate, the 50th and
// 99th percentile of one issue and where the time goes. With "--logo" the
// company has a 200 KB logo, which every answer carries.
// Target: at least 500 documents per second on one core.
// In the same run, a bare floor signs and stores the same document with the
// same key straight on one SQLite connection (the series, the document, its
// three lines, the payment and the stock, one transaction each), in rounds
// taken in turn with the issues', and the ratio of the two rates is printed
// (target >= 0.6, p99 < 5 ms), with the spread of the rounds' ratios, the
// pages each one writes per document (frames its commits add to the
// write-ahead log) and the size the log reached, which its checkpoints keep
// bounded however long the writing lasts.
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "agt/assinatura.h"
#include "agt/chaves.h"
#include "apoio/loja_de_bench.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "db/checkpoint_de_fundo.h"
#include "db/conexao.h"
#include "rpc/despacho.h"
#include "segredos/chave_mestra.h"
#include "services/documentos/emissao/tempos.h"

namespace {

using mercalo::Json;
using mercalo::emissao::TemposEmissao;

int kDocumentos = 10'000;  // another count may be given as the first argument
bool kComLogo = false;     // "--logo": the company has a 200 KB logo, which each answer carries
constexpr int kRodadas = 10;

void preparar(const mercalo::db::Pool& pool) {
  auto c = pool.obter();
  c.executar("INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  c.executar("INSERT INTO config (chave, valor) VALUES ('agt.numero_certificado', '999/AGT/2025')");
  const char* artigos[][3] = {{"A1", "Arroz", "1000"}, {"F1", "Feijão", "2000"}, {"S1", "Sal", "500"}};
  for (auto& a : artigos) {
    int64_t id = c.inserir("INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) VALUES (?, ?, 1, ?)",
                           {a[0], a[1], std::stoll(a[2])});
    c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 1, 1000000)", {id});
  }
  if (kComLogo)
    c.executar("INSERT INTO empresa (id, nome, nif, logo) VALUES (1, 'Loja', '5000000000', ?)",
               {"data:image/png;base64," + std::string(200'000, 'A')});
}

Json pedido() {
  Json linhas = Json::array();
  for (int64_t id = 1; id <= 3; ++id) linhas.push_back({{"artigo_id", id}, {"quantidade", id == 2 ? 2 : 1}});
  return {{"tipo", "FR"}, {"linhas", linhas}, {"pagamentos", {{{"modo", "NU"}, {"valor", 10000}}}}};
}

double ms(int64_t ns) { return double(ns) / 1e6; }

// User and system processor time of the process so far, in seconds.
double tempo_cpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// Pages the commits of the floor's connection add to the write-ahead log,
// counted by its log hook (frames per commit), which also checkpoints past
// 1,000 pages as SQLite's own hook does: the log's size cannot tell, as a
// checkpoint restarts it meanwhile.
class PaginasDoChao {
 public:
  explicit PaginasDoChao(sqlite3* db) { sqlite3_wal_hook(db, &PaginasDoChao::ao_escrever, this); }
  uint64_t paginas() const { return paginas_; }

 private:
  static int ao_escrever(void* eu, sqlite3* db, const char* base, int log) {
    auto& self = *static_cast<PaginasDoChao*>(eu);
    // After a checkpoint the next commit restarts the log: it holds only that commit.
    self.paginas_ += uint64_t(log > self.log_ ? log - self.log_ : log);
    self.log_ = log;
    if (log >= 1000 && sqlite3_wal_checkpoint_v2(db, base, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK)
      self.log_ = 0;
    return SQLITE_OK;
  }
  uint64_t paginas_ = 0;
  int log_ = 0;
};

int64_t tamanho_do_log(const std::string& base) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(base + "-wal", ec);
  return ec ? 0 : int64_t(n);
}

// The floor: what issuing this document cannot avoid, written by hand.
class Chao {
 public:
  Chao(const std::string& caminho, mercalo::agt::ChaveRsa chave)
      : c_(caminho), paginas_(c_.bruto()), chave_(std::move(chave)) {
    c_.executar_script(
        "CREATE TABLE series (tipo TEXT, serie TEXT, ultimo_numero INTEGER, ultimo_hash TEXT, data_ultimo TEXT, "
        "PRIMARY KEY (tipo, serie));"
        "CREATE TABLE documentos (id INTEGER PRIMARY KEY, tipo TEXT, serie TEXT, numero INTEGER, numero_doc TEXT, "
        "data_emissao TEXT, data_hora TEXT, total INTEGER, hash TEXT, hash_controlo TEXT);"
        "CREATE TABLE linhas (documento_id INTEGER, linha INTEGER, artigo_id INTEGER, quantidade REAL, "
        "preco INTEGER, iva INTEGER, total INTEGER, PRIMARY KEY (documento_id, linha));"
        "CREATE TABLE pagamentos (documento_id INTEGER, modo TEXT, valor INTEGER);"
        "CREATE TABLE stock (artigo_id INTEGER PRIMARY KEY, quantidade REAL);"
        "INSERT INTO series VALUES ('FR', 'A', 0, '', NULL);"
        "INSERT INTO stock VALUES (1, 1000000), (2, 1000000), (3, 1000000);");
  }

  void emitir() {
    static const int64_t precos[] = {1000, 2000, 500};
    const std::string hoje = mercalo::hoje_iso(), agora = mercalo::agora_iso();
    c_.controlar("BEGIN IMMEDIATE");
    int64_t numero = 0;
    std::string anterior;
    {
      auto st = c_.consultar("SELECT ultimo_numero, ultimo_hash FROM series WHERE tipo = 'FR' AND serie = 'A'");
      st.passo();
      numero = st.inteiro(0) + 1;
      anterior = st.texto(1);
    }
    const std::string numero_doc = "FR A/" + std::to_string(numero);
    int64_t total = 0;
    for (int i = 0; i < 3; ++i) total += precos[i] * (i == 1 ? 2 : 1) * 114 / 100;
    const std::string hash =
        mercalo::agt::assinar_rsa_sha1(chave_, mercalo::agt::texto_assinado(hoje, agora, numero_doc, total, anterior));
    c_.executar("UPDATE series SET ultimo_numero = ?, ultimo_hash = ?, data_ultimo = ? WHERE tipo = 'FR' AND serie = 'A'",
                {numero, hash, hoje});
    const int64_t id = c_.inserir(
        "INSERT INTO documentos (tipo, serie, numero, numero_doc, data_emissao, data_hora, total, hash, "
        "hash_controlo) VALUES ('FR', 'A', ?, ?, ?, ?, ?, ?, ?)",
        {numero, numero_doc, hoje, agora, total, hash, mercalo::agt::caracteres_controlo(hash)});
    for (int64_t i = 1; i <= 3; ++i) {
      const int64_t q = i == 2 ? 2 : 1, preco = precos[i - 1];
      c_.executar("INSERT INTO linhas VALUES (?, ?, ?, ?, ?, ?, ?)",
                  {id, i, i, double(q), preco, preco * q * 14 / 100, preco * q * 114 / 100});
      c_.executar("UPDATE stock SET quantidade = quantidade - ? WHERE artigo_id = ?", {double(q), i});
    }
    c_.executar("INSERT INTO pagamentos VALUES (?, 'NU', ?)", {id, total});
    c_.controlar("COMMIT");
  }

 uint64_t paginas() const { return paginas_.paginas(); }

 private:
  mercalo::db::Conexao c_;
  PaginasDoChao paginas_;
  mercalo::agt::ChaveRsa chave_;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--logo")
      kComLogo = true;
    else
      kDocumentos = std::max(1, std::atoi(argv[i]));
  }
  mercalo::segredos::instalar_chave_mestra(mercalo::segredos::chave_aleatoria());
  mercalo::bench::LojaDeBench loja(preparar);
  auto& estado = loja.estado();
  const Json params = pedido();
  try {
    // Makes the signing key ready.
    std::string texto = mercalo::rpc::executar_rpc_resposta(estado, "documentos.emitir", params).texto();
  } catch (const mercalo::Erro& e) {
    std::fprintf(stderr, "Falhou a primeira emissão: %s\n", e.mensagem().c_str());
    return 1;
  }

  TemposEmissao tempos;
  std::vector<int64_t> duracoes, duracoes_chao;
  duracoes.reserve(kDocumentos);
  duracoes_chao.reserve(kDocumentos);
  const mercalo::db::CheckpointDeFundo& checkpoint = *estado.pool.checkpoint_de_fundo();
  const uint64_t paginas_inicio = checkpoint.paginas_escritas();
  int64_t maior_log = 0;
  double segundos = 0, segundos_chao = 0, cpu = 0;
  std::vector<double> razoes;
  const int rodadas = std::min(kRodadas, kDocumentos);
  std::string modelo = (std::filesystem::temp_directory_path() / "mercalo-chao-XXXXXX").string();
  const std::filesystem::path pasta = mkdtemp(modelo.data());
  uint64_t paginas_chao = 0;
  {
    Chao chao((pasta / "chao.db").string(), mercalo::agt::carregar_chave_assinatura(estado));
    // Rounds of each in turn, so that the other work of a shared machine
    // weighs on both alike: its load moves within seconds.
    for (int r = 0, feitos = 0; r < rodadas; ++r) {
      const int n = (kDocumentos - feitos) / (rodadas - r);
      feitos += n;
      mercalo::emissao::medir_tempos_emissao(&tempos);
      const double cpu_inicio = tempo_cpu();
      const auto inicio = std::chrono::steady_clock::now();
      for (int i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::string texto = mercalo::rpc::executar_rpc_resposta(estado, "documentos.emitir", params).texto();
        duracoes.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
        if (i % 100 == 0) maior_log = std::max(maior_log, tamanho_do_log(estado.pool.caminho()));
      }
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
      cpu += tempo_cpu() - cpu_inicio;
      mercalo::emissao::medir_tempos_emissao(nullptr);
      const auto inicio_chao = std::chrono::steady_clock::now();
      for (int i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        chao.emitir();
        duracoes_chao.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
      }
      const double s_chao = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_chao).count();
      segundos += s;
      segundos_chao += s_chao;
      razoes.push_back(s_chao / s);
    }
    paginas_chao = chao.paginas();
  }
  std::filesystem::remove_all(pasta);
  const double paginas = double(checkpoint.paginas_escritas() - paginas_inicio) / kDocumentos;
  const int64_t log_no_fim = tamanho_do_log(estado.pool.caminho());

  std::sort(duracoes.begin(), duracoes.end());
  std::sort(duracoes_chao.begin(), duracoes_chao.end());
  std::sort(razoes.begin(), razoes.end());
  std::printf("%d FR de 3 linhas em %.2f s: %.0f documentos/s (objectivo >= 500)\n", kDocumentos, segundos,
              kDocumentos / segundos);
  std::printf("chão (assinar e gravar o mesmo FR com a mesma chave): %.0f documentos/s, p50 %.3f ms, p99 %.3f ms\n",
              kDocumentos / segundos_chao, ms(duracoes_chao[duracoes_chao.size() / 2]),
              ms(duracoes_chao[duracoes_chao.size() * 99 / 100]));
  std::printf("razão emitir/chão: %.2f (objectivo >= 0.6, p99 < 5 ms); em %d rondas alternadas de %d: %.2f a %.2f, "
              "mediana %.2f\n",
              segundos_chao / segundos, rodadas, kDocumentos / rodadas, razoes.front(), razoes.back(),
              razoes[razoes.size() / 2]);
  std::printf("páginas escritas por documento: %.1f (chão %.1f)\n", paginas, double(paginas_chao) / kDocumentos);
  std::printf("log da base: %.1f MB no fim, o maior visto %.1f MB\n", double(log_no_fim) / 1e6,
              double(std::max(maior_log, log_no_fim)) / 1e6);
  std::printf("processador: %.2f s (%.0f documentos por segundo de processador)\n", cpu, kDocumentos / cpu);
  std::printf("p50 %.3f ms, p99 %.3f ms\n", ms(duracoes[duracoes.size() / 2]),
              ms(duracoes[duracoes.size() * 99 / 100]));
  const int64_t medidos = tempos.descodificar_ns + tempos.verificacoes_ns + tempos.totais_ns + tempos.assinatura_ns +
                          tempos.sql_ns + tempos.commit_ns + tempos.resultado_ns;
  int64_t total_ns = 0;
  for (int64_t d : duracoes) total_ns += d;
  struct {
    const char* nome;
    int64_t ns;
  } partes[] = {{"descodificar", tempos.descodificar_ns},
                {"verificacoes", tempos.verificacoes_ns},
                {"totais", tempos.totais_ns},
                {"assinatura", tempos.assinatura_ns},
                {"sql", tempos.sql_ns},
                {"commit", tempos.commit_ns},
                {"resultado", tempos.resultado_ns},
                {"resto (despacho, selo)", total_ns - medidos}};
  std::printf("tempo por documento:\n");
  for (const auto& p : partes)
    std::printf("  %-24s %8.1f us  %5.1f %%\n", p.nome, double(p.ns) / kDocumentos / 1e3, 100.0 * p.ns / total_ns);
  return 0;
}

// Time to open an existing database of a busy shop (150,000 documents with
// three lines each) until the pool is ready. Target: under 100 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "auditoria/abertura.h"
#include "db/migracoes.h"

namespace {

// Set by main before any benchmark runs, since the benchmark function receives only its state;
// main removes the folder at the end.
std::filesystem::path g_pasta;

// Expects a path with no database yet, as the fixed ids would clash on a second run. Its pool goes
// out of scope on return, before any timing.
void criar_base_grande(const std::string& caminho) {
  using namespace mercalo;
  db::Pool pool = auditoria::abrir_base_dados(caminho);
  auto tx = db::iniciar_transacao(pool);
  tx.executar_script(R"(
    INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN');
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150000)
    INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id,
                            entidade_nome, entidade_nif, utilizador_id, total, hash)
      SELECT i, 'FR', '2025', i, 'FR 2025/' || i, date('2025-01-01', '+' || (i % 365) || ' days'),
             '2025-01-01T10:00:00', 1, 'Consumidor Final', '999999999', 1, 3420,
             hex(randomblob(64)) FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 450000)
    INSERT INTO documento_linhas (documento_id, linha, referencia, descricao, quantidade, preco_unitario,
                                  valor_liquido, valor_iva, total)
      SELECT (i + 2) / 3, (i % 3) + 1, 'A' || (i % 1000), 'Artigo ' || (i % 1000), 1, 1000, 1000, 140, 1140 FROM n;
  )");
  tx.commit();
}

void BM_AbrirBaseExistente(benchmark::State& state) {
  std::string caminho = (g_pasta / "doruna.db").string();
  for (auto _ : state) {
    // The pool is destroyed at the end of each pass, so its closing is timed along with the
    // opening.
    mercalo::db::Pool pool = mercalo::auditoria::abrir_base_dados(caminho);
    benchmark::DoNotOptimize(pool);
  }
}
BENCHMARK(BM_AbrirBaseExistente)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string modelo = (std::filesystem::temp_directory_path() / "mercalo-bench-XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, so modelo is copied to g_pasta only
  // afterwards.
  if (!mkdtemp(modelo.data())) return 1;
  g_pasta = modelo;
  std::cerr << "A criar a base com 150 000 documentos..." << std::endl;
  criar_base_grande((g_pasta / "doruna.db").string());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_pasta);
  return 0;
}

// The reports and the home dashboard on three years of sales: 150,000
// documents of 3 lines (450,000 lines) from 15 Dec 2023 to 14 Dec 2026 (the
// clock is fixed at the last day), 2,000 customers, 5,000 articles, three
// warehouses; `--documentos=1000000` and `--artigos=100000` make other
// counts (with 100,000 articles a year sells some 90,000 of them). Targets, through
// the whole call entry:
// - "dashboard": under 150 ms, with 1,000,000 documents too;
// - each grouping of relatorios.vendas over one month: under 100 ms;
// - the grouping "artigo" over a year: under 500 ms, whole or as the screen
//   asks for it (its first 200 rows and the others summed).
// Each benchmark reports the median of its calls (mediana_ms). After the runs
// the plan of every statement the reports ran is printed with its mean time;
// a plan line that reads the whole of `documentos` ("SCAN d" without an
// index) is marked.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "apoio/escrita_em_massa.h"
#include "apoio/loja_de_bench.h"
#include "apoio/vendas_de_bench.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "core/relogio.h"
#include "db/pool.h"
#include "rpc/despacho.h"

namespace {

using mercalo::Json;

int documentos = 150'000;
int artigos = 5'000;

mercalo::bench::LojaDeBench& loja() {
  static mercalo::bench::LojaDeBench l([](const mercalo::db::Pool& pool) {
    mercalo::relogio::fixar_local("2026-12-14T12:00:00");
    std::cerr << "A criar " << documentos << " documentos de 3 linhas em três anos..." << std::endl;
    const auto inicio = std::chrono::steady_clock::now();
    mercalo::bench::criar_vendas(pool, 2000, artigos, documentos);
    std::cerr << "  feito em "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count() << " s" << std::endl;
  });
  return l;
}

// Every statement text the reports ran, with its runs and their time,
// gathered from the connections' trace.
struct TempoDaInstrucao {
  int64_t vezes = 0;
  int64_t ns = 0;
};
std::mutex m_instrucoes;
std::map<std::string, TempoDaInstrucao> instrucoes;

int ao_correr(unsigned tipo, void*, void* p, void* x) {
  if (tipo != SQLITE_TRACE_PROFILE) return 0;
  const char* texto = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
  if (!texto) return 0;
  std::lock_guard lk(m_instrucoes);
  auto& t = instrucoes[texto];
  t.vezes += 1;
  t.ns += *static_cast<int64_t*>(x);
  return 0;
}

// Traces the statements of every connection of the pool.
void seguir_instrucoes(const mercalo::db::Pool& pool) {
  std::vector<mercalo::db::Ligacao> todas;
  for (int i = 0; i < 8; ++i) todas.push_back(pool.obter());
  for (auto& l : todas) sqlite3_trace_v2(l.conexao().bruto(), SQLITE_TRACE_PROFILE, ao_correr, nullptr);
}

// Each call is timed up to its answer's text, as the doors send it.
void medir(benchmark::State& state, const char* metodo, const Json& params) {
  auto& e = loja().estado();
  std::vector<double> tempos;
  size_t bytes = 0;
  for (auto _ : state) {
    const auto inicio = std::chrono::steady_clock::now();
    std::string r = mercalo::rpc::executar_rpc_resposta(e, metodo, params).texto();
    tempos.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count());
    if (r == "[]" || r.starts_with("{\"linhas\":[]")) state.SkipWithError("sem linhas");
    bytes = r.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["resposta_kb"] = double(bytes) / 1024;
  if (tempos.empty()) return;
  std::nth_element(tempos.begin(), tempos.begin() + tempos.size() / 2, tempos.end());
  state.counters["mediana_ms"] = tempos[tempos.size() / 2];
}

const char* const kAgrupamentos[] = {"dia",        "mes",         "irt_c",    "cliente",         "vendedor",
                                     "operador",   "armazem",     "posto",    "mes_armazem",     "mes_posto",
                                     "artigo",     "familia",     "iva",      "iva_dia",         "iva_familia",
                                     "documento",  "artigo_entidade", "artigo_operador", "pagamento"};

void BM_Painel(benchmark::State& state) { medir(state, "dashboard", nullptr); }
BENCHMARK(BM_Painel)->Unit(benchmark::kMillisecond);

// One grouping over November 2026 (about 4,100 documents, 12,300 lines).
void BM_VendasMes(benchmark::State& state) {
  const char* agrupar = kAgrupamentos[state.range(0)];
  state.SetLabel(agrupar);
  medir(state, "relatorios.vendas", {{"de", "2026-11-01"}, {"ate", "2026-11-30"}, {"agrupar", agrupar}});
}
BENCHMARK(BM_VendasMes)->DenseRange(0, 18)->Unit(benchmark::kMillisecond);

// The article grouping over the last year (about 50,000 documents).
void BM_VendasArtigoAno(benchmark::State& state) {
  medir(state, "relatorios.vendas", {{"de", "2025-12-15"}, {"ate", "2026-12-14"}, {"agrupar", "artigo"}});
}
BENCHMARK(BM_VendasArtigoAno)->Unit(benchmark::kMillisecond);

// The same as the reports screen asks for it: the first 200 rows and the others summed.
void BM_VendasArtigoAnoPrimeiras(benchmark::State& state) {
  medir(state, "relatorios.vendas",
        {{"de", "2025-12-15"}, {"ate", "2026-12-14"}, {"agrupar", "artigo"}, {"primeiras", 200}});
}
BENCHMARK(BM_VendasArtigoAnoPrimeiras)->Unit(benchmark::kMillisecond);

void BM_Sintese(benchmark::State& state) { medir(state, "relatorios.sintese", {{"ano", 2026}}); }
BENCHMARK(BM_Sintese)->Unit(benchmark::kMillisecond);

void BM_TopAno(benchmark::State& state) {
  medir(state, "relatorios.top", {{"periodo", "ano"}, {"tipo", state.range(0) ? "clientes" : "artigos"}});
}
BENCHMARK(BM_TopAno)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The plan of every statement seen; a whole read of `documentos` is marked.
void mostrar_planos() {
  std::map<std::string, TempoDaInstrucao> vistas;
  {
    std::lock_guard lk(m_instrucoes);  // the trace also sees the EXPLAIN statements below
    vistas = instrucoes;
  }
  auto c = loja().estado().pool.obter();
  int varrimentos = 0;
  for (const auto& [sql, t] : vistas) {
    if (sql.rfind("EXPLAIN", 0) == 0) continue;
    std::cout << "\n" << sql << "\n  " << t.vezes << " vezes, média " << double(t.ns) / double(t.vezes) / 1e6
              << " ms\n";
    auto q = c.consultar("EXPLAIN QUERY PLAN " + sql);
    while (q.passo()) {
      const std::string detalhe = q.texto(3);
      const bool varre = detalhe == "SCAN d" || detalhe == "SCAN documentos";
      varrimentos += varre;
      std::cout << "  " << (varre ? "!! " : "   ") << detalhe << "\n";
    }
  }
  std::cout << "\n" << vistas.size() << " instruções; " << varrimentos << " leituras de todo o `documentos`.\n";
}

}  // namespace

int main(int argc, char** argv) {
  documentos = mercalo::bench::opcao_numerica(argc, argv, "--documentos=", documentos);
  artigos = mercalo::bench::opcao_numerica(argc, argv, "--artigos=", artigos);
  benchmark::Initialize(&argc, argv);
  seguir_instrucoes(loja().estado().pool);
  benchmark::RunSpecifiedBenchmarks();
  mostrar_planos();
  benchmark::Shutdown();
  return 0;
}

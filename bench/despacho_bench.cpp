// Overhead of one small call through the dispatcher: the session gate, the
// name lookup, decoding and the service, with no database work.
// Target: under 20 microseconds.
#include <benchmark/benchmark.h>

#include "apoio/loja_de_bench.h"

#include <filesystem>

#include "rpc/despacho.h"
#include "rpc/records/posto.h"

namespace {

mercalo::EstadoApp& estado() {
  static mercalo::bench::LojaDeBench l;
  return l.estado();
}

void BM_DespacharSessao(benchmark::State& state) {
  auto& e = estado();
  mercalo::Json params = {{"qualquer", 1}};
  for (auto _ : state) benchmark::DoNotOptimize(mercalo::rpc::despachar_rpc(e, "auth.sessao", params));
}
BENCHMARK(BM_DespacharSessao);

void BM_DescodificarPostoIn(benchmark::State& state) {
  mercalo::Json params = {{"id", 2}, {"descricao", "Caixa 2"}, {"armazem_id", 1}, {"serie_prefixo", "B"}};
  for (auto _ : state)
    benchmark::DoNotOptimize(mercalo::rpc::decodificar<mercalo::rpc::posto::PostoIn>(params));
}
BENCHMARK(BM_DescodificarPostoIn);

// The whole entry: a call that is not audited takes no connection.
void BM_ExecutarSessao(benchmark::State& state) {
  auto& e = estado();
  mercalo::Json params = nullptr;
  for (auto _ : state) benchmark::DoNotOptimize(mercalo::rpc::executar_rpc(e, "auth.sessao", params));
}
BENCHMARK(BM_ExecutarSessao);

}  // namespace

BENCHMARK_MAIN();

// Time to decode a call's parameters into its argument record. Target: a
// small call well under a microsecond.
#include <benchmark/benchmark.h>

#include "core/erro.h"
#include "core/json.h"
#include "rpc/decodificador.h"
#include "rpc/records/api.h"
#include "rpc/records/auth.h"
#include "rpc/records/setup.h"

namespace {

using namespace mercalo;

// The JSON is parsed once, before the loop, so the timed iterations cover only decodificar and the
// record it returns; DoNotOptimize keeps the compiler from dropping that unused result.
void IdIn(benchmark::State& s) {
  const Json p = ler_json(R"({"id":7})");
  for (auto _ : s) benchmark::DoNotOptimize(rpc::decodificar<rpc::api::IdIn>(p));
}
BENCHMARK(IdIn);

void LoginIn(benchmark::State& s) {
  const Json p = ler_json(R"({"login":"admin","senha":"segredo","trocar":true,"outra":1})");
  for (auto _ : s) benchmark::DoNotOptimize(rpc::decodificar<rpc::auth::LoginIn>(p));
}
BENCHMARK(LoginIn);

void InicializarIn(benchmark::State& s) {
  // The two adjacent raw literals join into one text at compile time; neither half is valid JSON
  // alone.
  const Json p = ler_json(
      R"({"empresa":{"nome":"Loja","nif":"500000000","email":"a@b.ao"},"admin":["Ana","ana","s"],)"
      R"("moedas_pos":[["USD",900]],"base":{"familias":["A","B"],"artigos":[["R1","Água"],["R2","Pão","B",150]]}})");
  for (auto _ : s) benchmark::DoNotOptimize(rpc::decodificar<rpc::setup::InicializarIn>(p));
}
BENCHMARK(InicializarIn);

void Falha(benchmark::State& s) {
  const Json p = ler_json(R"({"id":7.5})");
  for (auto _ : s) {
    // The try sits inside the loop so that an Erro ends only its own iteration, and the time
    // measured then includes the throw, the unwinding and the catch.
    try {
      benchmark::DoNotOptimize(rpc::decodificar<rpc::api::IdIn>(p));
    } catch (const Erro&) {
    }
  }
}
BENCHMARK(Falha);

}  // namespace

BENCHMARK_MAIN();

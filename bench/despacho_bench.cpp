// Overhead of one small call through the dispatcher: the session gate, the
// name lookup, decoding and the service, with no database work.
// Target: under 20 microseconds.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "db/migracoes.h"
#include "rpc/despacho.h"
#include "rpc/records/posto.h"
#include "segredos/chave_mestra.h"
#include "state/permissoes.h"

namespace {

struct Ambiente {
  std::filesystem::path pasta;
  std::unique_ptr<mercalo::EstadoApp> estado;
  Ambiente() {
    std::string modelo = (std::filesystem::temp_directory_path() / "mercalo-bench-XXXXXX").string();
    pasta = mkdtemp(modelo.data());
    estado = std::make_unique<mercalo::EstadoApp>(mercalo::db::abrir_base_dados((pasta / "doruna.db").string()));
    mercalo::Sessao s;
    s.id = 1;
    s.nome = "Ana";
    s.permissoes = mercalo::todas_permissoes();
    mercalo::definir_sessao(*estado, s);
  }
  ~Ambiente() {
    estado.reset();
    std::filesystem::remove_all(pasta);
  }
};

Ambiente& ambiente() {
  static Ambiente a;
  return a;
}

void BM_DespacharSessao(benchmark::State& state) {
  auto& e = *ambiente().estado;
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

// The whole entry, with the check for unsealed audit rows after the call.
void BM_ExecutarSessao(benchmark::State& state) {
  auto& e = *ambiente().estado;
  mercalo::Json params = nullptr;
  for (auto _ : state) benchmark::DoNotOptimize(mercalo::rpc::executar_rpc(e, "auth.sessao", params));
}
BENCHMARK(BM_ExecutarSessao);

}  // namespace

BENCHMARK_MAIN();

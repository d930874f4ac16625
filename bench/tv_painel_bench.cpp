// The TV sales panel, which the television polls, on a database of 150 000
// sales documents (a year of five stores, one to three lines each), on a file
// database in WAL mode, called through executar_rpc with the clock on the
// year's last day. Printed for all stores and for a user bound to one store.
// Target: one call under 50 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "apoio/loja_de_bench.h"
#include "core/relogio.h"
#include "rpc/despacho.h"

namespace {

using mercalo::Json;

constexpr int kDocumentosTv = 150'000;
constexpr int kLojasTv = 5;

// The loop adds stores 2 to 5 only, yet the documents also use store 1, so that row has to exist
// before this runs.
void preparar_tv(const mercalo::db::Pool& pool) {
  auto tx = mercalo::db::iniciar_transacao(pool);
  tx.executar("INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  for (int a = 2; a <= kLojasTv; ++a)
    tx.executar("INSERT INTO armazens (id, nome) VALUES (?, ?)", {a, "Loja " + std::to_string(a)});
  tx.executar("INSERT INTO config (chave, valor) VALUES ('tv.metas', '{\"1\":500000000,\"2\":300000000,\"3\":90000000}')");
  // Cycled by i % 8: of eight documents in a row four are FR, two FT, one NC and one PP. As 8 and
  // 5 share no factor, each store receives every type.
  const char* tipos[] = {"FR", "FR", "FR", "FT", "FT", "NC", "PP", "FR"};
  const std::chrono::sys_days inicio = std::chrono::sys_days(std::chrono::year{2026} / 1 / 1);
  for (int i = 0; i < kDocumentosTv; ++i) {
    const std::string tipo = tipos[i % 8];
    // Maps the documents onto days 0 to 364 in ascending order, about 411 a day. The last one
    // gives 149999 * 365 / 150000 = 364, which is 31 December, the day painel fixes the clock to.
    const int dia = int(int64_t(i) * 365 / kDocumentosTv);
    const std::string data = mercalo::data_iso(mercalo::Data(inicio + std::chrono::days(dia)));
    // Hours run from 08 to 20, so on the last day some documents carry a time later than the fixed
    // 17:40.
    const int hora = 8 + i % 13;
    const std::string quando = data + "T" + (hora < 10 ? "0" : "") + std::to_string(hora) + ":15:00";
    // Totals lie between 1000 and 500 999. The product is computed in int: it fits for 150 000
    // documents, but would overflow beyond about 271 000.
    const int64_t total = 1000 + (i * 7919) % 500000;
    const int64_t id = tx.inserir(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome, "
        "entidade_nif, utilizador_id, armazem_id, estado, total) VALUES (?, 'B', ?, ?, ?, ?, 'Consumidor Final', "
        "'999999999', 1, ?, ?, ?)",
        {tipo, i + 1, tipo + " B/" + std::to_string(i + 1), data, quando, 1 + i % kLojasTv, i % 97 == 0 ? "A" : "N",
         total});
    for (int l = 0; l < 1 + i % 3; ++l) {
      const int artigo = (i * 31 + l * 17) % 400;
      tx.executar(
          "INSERT INTO documento_linhas (documento_id, linha, referencia, descricao, quantidade, preco_unitario, "
          "valor_liquido, valor_iva, total) VALUES (?, ?, ?, ?, 1, ?, ?, 0, ?)",
          {id, l + 1, "A" + std::to_string(artigo), "Artigo " + std::to_string(artigo), total / 3, total / 3,
           total / 3});
    }
  }
  tx.commit();
}

// The static is built on the first call and shared by both benchmarks, so the costly filling
// happens once and outside the timed loop.
mercalo::bench::LojaDeBench& loja_tv() {
  static mercalo::bench::LojaDeBench loja(preparar_tv);
  return loja;
}

// The store is set on each entry, also when it is none, because both benchmarks share one shop and
// would otherwise inherit the other's session. The clock is fixed before the loop and released
// after it.
void painel(benchmark::State& estado, std::optional<int64_t> armazem) {
  auto& loja = loja_tv();
  mercalo::relogio::fixar_local("2026-12-31T17:40:00");
  auto s = *mercalo::sessao_atual(loja.estado());
  s.armazem_id = armazem;
  mercalo::definir_sessao(loja.estado(), s);
  for (auto _ : estado) {
    Json p = mercalo::rpc::executar_rpc(loja.estado(), "tv.painel", nullptr);
    benchmark::DoNotOptimize(p);
  }
  mercalo::relogio::libertar();
}

void BM_PainelTvTodasAsLojas(benchmark::State& estado) { painel(estado, std::nullopt); }
void BM_PainelTvUmaLoja(benchmark::State& estado) { painel(estado, 3); }

}  // namespace

BENCHMARK(BM_PainelTvTodasAsLojas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PainelTvUmaLoja)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

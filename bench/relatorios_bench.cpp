// The reports and the home dashboard on three years of sales: 150,000
// documents of 3 lines (450,000 lines) from 15 Dec 2023 to 14 Dec 2026 (the
// clock is fixed at the last day), 2,000 customers, 5,000 articles, three
// warehouses. Targets, through the whole call entry:
// - "dashboard": under 150 ms;
// - each grouping of relatorios.vendas over one month: under 100 ms;
// - the grouping "artigo" over a year: under 500 ms.
// Each benchmark reports the median of its calls (mediana_ms). After the runs
// the plan of every statement the reports ran is printed with its mean time;
// a plan line that reads the whole of `documentos` ("SCAN d" without an
// index) is marked.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "apoio/loja_de_bench.h"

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

void criar_vendas(const mercalo::db::Pool& pool) {
  auto tx = mercalo::db::iniciar_transacao(pool);
  tx.executar_script(R"(
    INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES
      (1, 'Ana', 'ana', 'x', 'ADMIN'), (2, 'Beto', 'beto', 'x', 'CAIXA'), (3, 'Carla', 'carla', 'x', 'CAIXA');
    INSERT INTO armazens (id, nome) VALUES (2, 'Norte'), (3, 'Sul');
    INSERT INTO postos (id, descricao, armazem_id) VALUES (2, 'Caixa 2', 1), (3, 'Caixa 3', 2), (4, 'Caixa 4', 3);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)
    INSERT INTO funcionarios (id, nome) SELECT i, 'Vendedor ' || i FROM n;
    WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
    INSERT INTO familias (id, descricao) SELECT i, 'Família ' || i FROM n;
    WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 2001)
    INSERT INTO entidades (id, tipo, nome, nif) SELECT i, 'C', 'Cliente ' || i, printf('5%08d', i) FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
    INSERT INTO artigos (id, referencia, descricao, familia_id, taxa_iva_id, preco1, custo_medio, qtd_minima)
      SELECT i, 'R' || i, 'Artigo ' || i, 1 + i % 30, CASE WHEN i % 10 = 0 THEN 2 ELSE 1 END, 1000 + i, 600, i % 7 FROM n;
    INSERT INTO stock (artigo_id, armazem_id, quantidade) SELECT id, 1, id % 40 FROM artigos;
    INSERT INTO api_chaves (id, nome, prefixo, hash, utilizador_id, pedidos, ultimo_uso)
      VALUES (1, 'Loja online', 'p1', 'h', 1, 500, '2026-12-14T11:00:00');
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150000),
    d(i, tipo, dia) AS (
      SELECT i,
             CASE WHEN i % 20 = 0 THEN 'NC' WHEN i % 20 = 1 THEN 'RC' WHEN i % 20 = 2 THEN 'PP' WHEN i % 20 = 3 THEN 'FC'
                  WHEN i % 2 = 0 THEN 'FT' ELSE 'FR' END,
             date('2026-12-14', '-' || (1095 - (i - 1) * 1096 / 150000) || ' day')
      FROM n)
    INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, data_vencimento,
                            entidade_id, entidade_nome, entidade_nif, utilizador_id, posto_id, armazem_id, estado,
                            total_liquido, total_iva, total, valor_pendente, vendedor_id, api_chave_id, importado)
      SELECT i, tipo, 'B', i, tipo || ' B/' || i, dia, dia || 'T' || printf('%02d:%02d:00', 8 + i % 10, i % 60),
             CASE WHEN tipo IN ('FT', 'FC', 'PP') THEN date(dia, '+30 day') END,
             2 + i % 2000, 'Cliente ' || (2 + i % 2000), printf('5%08d', 2 + i % 2000), 1 + i % 3, 1 + i % 4,
             1 + i % 3, CASE WHEN i % 50 = 7 THEN 'A' ELSE 'N' END,
             6000 + (i % 97) * 30, 840 + (i % 97) * 4, 6840 + (i % 97) * 34,
             CASE WHEN tipo IN ('FT', 'FC') AND i % 10 < 3 THEN 6840 ELSE 0 END,
             CASE WHEN i % 4 = 0 THEN NULL ELSE 1 + i % 20 END, CASE WHEN i % 25 = 4 THEN 1 END,
             CASE WHEN i <= 20000 THEN 1 ELSE 0 END
      FROM d;
    WITH k(k) AS (VALUES (0), (1), (2))
    INSERT INTO documento_linhas (documento_id, linha, artigo_id, referencia, descricao, quantidade, preco_unitario,
                                  taxa_iva_pct, motivo_isencao, valor_liquido, valor_iva, total, custo)
      SELECT d.id, k.k + 1, a.id, a.referencia, a.descricao, 1 + k.k, 2000, CASE WHEN a.id % 10 = 0 THEN 0 ELSE 14 END,
             CASE WHEN a.id % 10 = 0 THEN 'Isento' END, 2000 * (1 + k.k), CASE WHEN a.id % 10 = 0 THEN 0 ELSE 280 * (1 + k.k) END,
             CASE WHEN a.id % 10 = 0 THEN 2000 ELSE 2280 END * (1 + k.k), 600
      FROM documentos d CROSS JOIN k JOIN artigos a ON a.id = 1 + (d.id * 7 + k.k * 1301) % 5000;
    INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor)
      SELECT id, CASE WHEN id % 3 = 0 THEN 'MB' ELSE 'NU' END, total FROM documentos WHERE tipo_codigo IN ('FR', 'RC');
  )");
  tx.commit();
}

mercalo::bench::LojaDeBench& loja() {
  static mercalo::bench::LojaDeBench l([](const mercalo::db::Pool& pool) {
    mercalo::relogio::fixar_local("2026-12-14T12:00:00");
    std::cerr << "A criar 150 000 documentos de 3 linhas em três anos..." << std::endl;
    const auto inicio = std::chrono::steady_clock::now();
    criar_vendas(pool);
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

void medir(benchmark::State& state, const char* metodo, const Json& params) {
  auto& e = loja().estado();
  std::vector<double> tempos;
  for (auto _ : state) {
    const auto inicio = std::chrono::steady_clock::now();
    Json r = mercalo::rpc::executar_rpc(e, metodo, params);
    tempos.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count());
    if (r.is_array() && r.empty()) state.SkipWithError("sem linhas");
    benchmark::DoNotOptimize(r);
  }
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
  benchmark::Initialize(&argc, argv);
  seguir_instrucoes(loja().estado().pool);
  benchmark::RunSpecifiedBenchmarks();
  mostrar_planos();
  benchmark::Shutdown();
  return 0;
}

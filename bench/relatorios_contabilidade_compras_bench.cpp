// Two reports over large document tables, through the whole call entry:
// - the accounting journal of a month of 10,000 documents with their lines
//   and payments, in a table of 31,000 ("contabilidade.lancamentos"): target
//   under 500 ms; beside it the journal of a small month of 1,000 documents in
//   the same table, and the ratio of the two medians, which must stay near the
//   ratio of their documents (10): the journal grows no faster than the month;
//   so does the reading of its answer with ler_json (leitura_ms), as a client
//   workstation reads what its server answers;
// - the purchase suggestion over 20,000 stock articles and 150,000 documents
//   of a year with three lines each ("compras.sugestao"): target under 1 s.
// Each benchmark reports the median of its calls (mediana_ms) besides the mean.
#include <benchmark/benchmark.h>

#include "apoio/loja_de_bench.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "core/relogio.h"
#include "rpc/despacho.h"

namespace {

using mercalo::Json;

void preparar_utilizador_e_artigos(mercalo::db::Executor& tx, int artigos) {
  tx.executar_script("INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  tx.executar(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
      "INSERT INTO artigos (id, referencia, descricao, taxa_iva_id, tipo, custo, qtd_minima, qtd_maxima) "
      "SELECT i, 'R' || i, 'Artigo ' || i, 1, CASE WHEN i % 50 = 0 THEN 'S' ELSE 'P' END, 100 + i % 900, "
      "i % 7, CASE WHEN i % 3 = 0 THEN 40 ELSE 0 END FROM n",
      {artigos});
}

// The rows moved from the write-ahead log into the file itself, as in a shop
// whose log has been checkpointed: the reading connections then read them
// through the file's memory map. The pool's background checkpoint may hold
// the log a moment.
void passar_para_o_ficheiro(const mercalo::db::Pool& pool) {
  for (int i = 0; i < 100; ++i) {
    auto r = pool.obter().linha("PRAGMA wal_checkpoint(TRUNCATE)");
    if (r && (*r)["busy"] == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// 31,000 documents over four months; March 2025 holds 10,000 of them, May 2025 1,000.
void criar_diario(const mercalo::db::Pool& pool) {
  auto tx = mercalo::db::iniciar_transacao(pool);
  preparar_utilizador_e_artigos(tx, 2000);
  tx.executar_script(R"(
    CREATE TEMP TABLE tipos_bench (k INTEGER PRIMARY KEY, codigo TEXT);
    INSERT INTO tipos_bench VALUES (0, 'FR'), (1, 'FR'), (2, 'FT'), (3, 'RC'), (4, 'FC'), (5, 'VRC'), (6, 'NC'),
      (7, 'FR'), (8, 'PP'), (9, 'FT');
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 31000)
    INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_nome,
                            entidade_nif, utilizador_id, armazem_id, total_liquido, total_iva, total_retencao, total)
      SELECT i, (SELECT codigo FROM tipos_bench WHERE k = i % 10), 'B', i, 'D B/' || i,
             date('2025-02-01', '+' || ((i - 1) / 10000) || ' months', '+' || (i % 28) || ' days'),
             date('2025-02-01', '+' || ((i - 1) / 10000) || ' months', '+' || (i % 28) || ' days') || 'T10:00:00',
             'Cliente ' || (i % 500), '5000' || (i % 500), 1, 1, 100000, 14000,
             CASE WHEN i % 13 = 0 AND i % 10 IN (2, 4, 9) THEN 6500 ELSE 0 END, 114000
      FROM n;
    INSERT INTO documento_linhas (documento_id, linha, artigo_id, referencia, descricao, quantidade, preco_unitario,
                                  valor_liquido, valor_iva, total)
      SELECT d.id, k.k, (d.id * 7 + k.k) % 2000 + 1, 'R', 'Linha', 1, 50000, 50000, 7000, 57000
      FROM documentos d JOIN (SELECT 1 AS k UNION ALL SELECT 2) k;
    INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor)
      SELECT id, 'NU', 64000 FROM documentos WHERE tipo_codigo IN ('FR', 'RC', 'VRC');
    INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor)
      SELECT id, CASE WHEN id % 2 = 0 THEN 'MB' ELSE 'CS' END, 50000 FROM documentos WHERE tipo_codigo IN ('FR', 'RC', 'VRC');
  )");
  tx.commit();
  passar_para_o_ficheiro(pool);
}

// 20,000 stock articles in two shops and 150,000 documents of the last year,
// each of three lines: sales, returns, purchases from 40 suppliers and orders.
void criar_compras(const mercalo::db::Pool& pool) {
  auto tx = mercalo::db::iniciar_transacao(pool);
  preparar_utilizador_e_artigos(tx, 20000);
  tx.executar_script(R"(
    UPDATE artigos SET tipo = 'P';
    INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2');
    INSERT INTO stock (artigo_id, armazem_id, quantidade) SELECT id, 1, id % 37 FROM artigos;
    INSERT INTO stock (artigo_id, armazem_id, quantidade) SELECT id, 2, id % 11 FROM artigos WHERE id % 2 = 0;
    CREATE TEMP TABLE tipos_bench (k INTEGER PRIMARY KEY, codigo TEXT);
    INSERT INTO tipos_bench VALUES (0, 'FR'), (1, 'FR'), (2, 'FT'), (3, 'FR'), (4, 'FT'), (5, 'FR'), (6, 'NC'),
      (7, 'FC'), (8, 'VNE'), (9, 'FR');
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150000)
    INSERT INTO documentos (id, tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id,
                            entidade_nome, entidade_nif, utilizador_id, armazem_id, estado, total)
      SELECT i, (SELECT codigo FROM tipos_bench WHERE k = i % 10), 'B', i, 'D B/' || i,
             date('2024-04-01', '+' || (i * 365 / 150000) || ' days'),
             date('2024-04-01', '+' || (i * 365 / 150000) || ' days') || 'T10:00:00', NULL,
             'Fornecedor ' || (i % 40), '5000', 1, 1 + i % 2, CASE WHEN i % 97 = 0 THEN 'A' ELSE 'N' END, 1000
      FROM n;
    INSERT INTO documento_linhas (documento_id, linha, artigo_id, referencia, descricao, quantidade, preco_unitario,
                                  valor_liquido, valor_iva, total)
      SELECT d.id, k.k, (d.id * 131 + k.k * 7919) % 20000 + 1, 'R', 'Linha', 1 + d.id % 5, 100 + d.id % 1000, 0, 0, 0
      FROM documentos d JOIN (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3) k;
  )");
  tx.commit();
}

mercalo::bench::LojaDeBench& loja_diario() {
  static mercalo::bench::LojaDeBench l([](const mercalo::db::Pool& pool) {
    std::cerr << "A criar 31 000 documentos com linhas e pagamentos..." << std::endl;
    criar_diario(pool);
  });
  return l;
}

mercalo::bench::LojaDeBench& loja_compras() {
  static mercalo::bench::LojaDeBench l([](const mercalo::db::Pool& pool) {
    std::cerr << "A criar 20 000 artigos e 150 000 documentos de três linhas..." << std::endl;
    criar_compras(pool);
  });
  return l;
}

// The medians of a call and of reading its answer back into a value.
struct Medianas {
  double chamada = 0, leitura = 0;
};
Medianas mes_grande, mes_pequeno;

double mediana(std::vector<double> tempos) {
  if (tempos.empty()) return 0;
  std::nth_element(tempos.begin(), tempos.begin() + tempos.size() / 2, tempos.end());
  return tempos[tempos.size() / 2];
}

// Each call is timed up to its answer's text, as the doors send it, and
// apart the reading of that text into a value with ler_json, as a client
// workstation reads its server's answer.
Medianas medir(benchmark::State& state, mercalo::bench::LojaDeBench& loja, const char* metodo, const Json& params,
               bool (*certo)(const Json&)) {
  mercalo::relogio::fixar_local("2025-03-31T12:00:00");
  std::vector<double> chamadas, leituras;
  for (auto _ : state) {
    auto inicio = std::chrono::steady_clock::now();
    std::string texto = mercalo::rpc::executar_rpc_resposta(loja.estado(), metodo, params).texto();
    chamadas.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count());
    inicio = std::chrono::steady_clock::now();
    const Json r = mercalo::ler_json(texto);
    leituras.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count());
    if (!certo(r)) {
      const std::string resumo = "resultado inesperado: " + std::to_string(r.value("linhas", Json::array()).size()) +
                                 " linhas, " + r.value("debito", Json(0)).dump() + " / " +
                                 r.value("credito", Json(0)).dump();
      state.SkipWithError(resumo.c_str());
    }
    benchmark::DoNotOptimize(r);
  }
  mercalo::relogio::libertar();
  const Medianas m{mediana(chamadas), mediana(leituras)};
  state.counters["mediana_ms"] = m.chamada;
  state.counters["leitura_ms"] = m.leitura;
  return m;
}

void BM_LancamentosDoMes(benchmark::State& state) {
  mes_grande =
      medir(state, loja_diario(), "contabilidade.lancamentos", {{"de", "2025-03-01"}, {"ate", "2025-03-31"}},
            [](const Json& r) { return r["linhas"].size() > 20000 && r["equilibrado"].get<bool>(); });
}
BENCHMARK(BM_LancamentosDoMes)->Unit(benchmark::kMillisecond);

// May 2025: 1,000 documents of the same kinds.
void BM_LancamentosDoMesPequeno(benchmark::State& state) {
  mes_pequeno =
      medir(state, loja_diario(), "contabilidade.lancamentos", {{"de", "2025-05-01"}, {"ate", "2025-05-31"}},
            [](const Json& r) { return r["linhas"].size() > 2000 && r["equilibrado"].get<bool>(); });
}
BENCHMARK(BM_LancamentosDoMesPequeno)->Unit(benchmark::kMillisecond);

// 0: every shop; 1: shop 2 only.
void BM_SugestaoCompras(benchmark::State& state) {
  const Json params = state.range(0) == 0 ? Json(nullptr) : Json{{"armazem_id", 2}};
  medir(state, loja_compras(), "compras.sugestao", params, [](const Json& r) { return r["linhas"].size() > 1000; });
}
BENCHMARK(BM_SugestaoCompras)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (mes_pequeno.chamada > 0 && mes_pequeno.leitura > 0)
    std::cout << "\nDiário de 10 000 documentos / de 1 000 (10x os documentos): " << mes_grande.chamada / mes_pequeno.chamada
              << "x o tempo da chamada, " << mes_grande.leitura / mes_pequeno.leitura << "x o da leitura da resposta\n";
  benchmark::Shutdown();
  return 0;
}

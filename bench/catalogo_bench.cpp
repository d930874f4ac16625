// The till's catalogue look-ups on a large catalogue (100,000 articles unless
// `--artigos=N` says otherwise; a tenth carry branch data, the first 1,000 a
// scale code, 1.5 extra codes per article, stock for half of them), through
// the whole call entry:
// - reading a scanned code ("artigos.codigo"): target under 1 ms at the
//   median, and a 99th percentile under 0.2 ms with 1,000,000 articles;
// - a text search of the article list ("artigos.listar"): target under 5 ms;
//   with 1,000,000 articles a rare word (100 matches whatever the count)
//   under 2 ms and a 500-row page of a common word under 5 ms.
// A call is timed up to its answer's text, as the doors send it (a long list
// is written as text from its statement). Each benchmark reports the median
// (mediana_us) and the 99th percentile (p99_us) of its calls besides the mean; the main ones also their floor,
// measured in the same run between the calls (chao_us, its median): the bare
// statement that reads the same rows on a cached statement, every column
// read, without the call entry, the other tables nor JSON; razao = floor /
// median.
// Indexes at work (all from the existing migrations): a code is looked up by
// the UNIQUE index of `referencia`, "idx_artigos_cobar" and the UNIQUE index
// of `artigo_codigos.codigo`; a scale label by "idx_artigos_balanca"; the
// article row by its rowid, its stock by the primary key of `stock`. A text
// search takes its candidates from the trigram index `artigos_pesquisa`, or
// walks "idx_artigos_desc" when matches are dense (and for texts of one or
// two characters, which the trigram index cannot serve).
// The catalogue is written in bulk: the triggers and indexes of the article
// tables are dropped meanwhile and made again after it, the trigram index
// filled in one statement.
// Also the opening's look at the trigram index over the whole catalogue, and
// the whole opening of its file (the opening's target: under 100 ms).
#include <benchmark/benchmark.h>

#include "apoio/escrita_em_massa.h"
#include "apoio/loja_de_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "auditoria/abertura.h"
#include "core/erro.h"
#include "db/indice_de_pesquisa.h"
#include "db/migracoes.h"
#include "rpc/despacho.h"
#include "services/catalogo/isbn.h"
#include "state/permissoes.h"

namespace {

using mercalo::Json;

// An EAN-13 with its check digit.
std::string ean13(const std::string& doze) {
  return doze + char('0' + mercalo::servicos::digito_controlo_gs1(doze));
}

// A valid EAN-13 kept as the barcode of article 12345 (the others only have
// the shape of one).
const std::string kEanValido = ean13("560000001234");

int artigos = 100'000;

void criar_catalogo(const mercalo::db::Pool& pool) {
  auto tx = mercalo::db::iniciar_transacao(pool);
  const auto esquema = mercalo::bench::largar_esquema(tx, "'artigos', 'artigo_codigos', 'stock'");
  tx.executar_script(mercalo::bench::com_numeros(R"(
    INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN');
    CREATE TEMP TABLE palavras (i INTEGER PRIMARY KEY, p TEXT);
    INSERT INTO palavras (i, p) VALUES (0, 'Arroz'), (1, 'Feijão'), (2, 'Óleo'), (3, 'Açúcar'), (4, 'Farinha'),
      (5, 'Massa'), (6, 'Sumo'), (7, 'Água'), (8, 'Sabão'), (9, 'Detergente'), (10, 'Bolacha'), (11, 'Café'),
      (12, 'Chá'), (13, 'Sal'), (14, 'Vinagre'), (15, 'Manteiga'), (16, 'Queijo'), (17, 'Iogurte'),
      (18, 'Fiambre'), (19, 'Pão');
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @artigos)
    INSERT INTO artigos (id, referencia, codigo_barras, descricao, taxa_iva_id, preco1, pvp1, custo_medio,
                         codigo_balanca, atributos)
      SELECT i, 'R' || i, '560' || printf('%010d', i),
             (SELECT p FROM palavras WHERE palavras.i = n.i % 20) || ' marca ' || (i % 997) || ' emb. ' || i,
             1, 10000 + i, NULL, 5000,
             CASE WHEN i <= 1000 THEN CAST(i AS TEXT) END,
             CASE WHEN i % 10 = 0 THEN '{"cor":"Cor' || (i % 37) || '","tamanho":"' || (i % 50) || '"}' END
      FROM n;
    UPDATE artigos SET descricao = 'Leite condensado ' || id WHERE id % @raros = 7;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @artigos * 3 / 2)
    INSERT INTO artigo_codigos (artigo_id, codigo, descricao, quantidade)
      SELECT (i - 1) % @artigos + 1, '789' || printf('%010d', i), 'Caixa', 12 FROM n;
    INSERT INTO stock (artigo_id, armazem_id, quantidade) SELECT id, 1, id % 50 FROM artigos WHERE id % 2 = 0;
    INSERT INTO artigos_pesquisa (rowid, texto) SELECT id, texto FROM vw_artigos_texto;
  )", {{"@artigos", artigos}, {"@raros", std::max(1, artigos / 100)}}));
  mercalo::bench::refazer_esquema(tx, esquema);
  tx.executar("UPDATE artigos SET codigo_barras = ? WHERE id = 12345", {kEanValido});
  tx.commit();
}

mercalo::bench::LojaDeBench& loja() {
  static mercalo::bench::LojaDeBench l([](const mercalo::db::Pool& pool) {
    std::cerr << "A criar o catálogo de " << artigos << " artigos e " << artigos * 3 / 2 << " códigos..." << std::endl;
    const auto inicio = std::chrono::steady_clock::now();
    criar_catalogo(pool);
    std::cerr << "  feito em " << std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count()
              << " s" << std::endl;
  });
  return l;
}

// The floor of a call: its statement and its parameters from the call's.
struct Chao {
  const char* sql;
  std::vector<mercalo::db::Parametro> (*parametros)(const Json& params);
};

void correr_chao(const Chao& chao, const Json& params) {
  auto c = loja().estado().pool.obter();
  auto st = c.consultar(chao.sql, chao.parametros(params));
  size_t bytes = 0;
  while (st.passo())
    for (int i = 0; i < st.colunas(); ++i) bytes += st.nulo(i) ? 0 : st.texto(i).size();
  benchmark::DoNotOptimize(bytes);
}

double mediana(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Runs the call for each params in turn, each followed by its floor when
// there is one (outside the timing); reports the median and p99 per call,
// the floor's median and the ratio.
void medir(benchmark::State& state, const char* metodo, const std::vector<Json>& pedidos, bool espera_resultado,
           const Chao* chao = nullptr) {
  auto& e = loja().estado();
  std::vector<double> tempos, chaos;
  size_t k = 0;
  for (auto _ : state) {
    const Json& params = pedidos[k++ % pedidos.size()];
    auto inicio = std::chrono::steady_clock::now();
    std::string r = mercalo::rpc::executar_rpc_resposta(e, metodo, params).texto();
    tempos.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inicio).count());
    if (espera_resultado && (r == "null" || r == "[]"))
      state.SkipWithError(("sem resultado: " + params.dump()).c_str());
    benchmark::DoNotOptimize(r);
    if (chao) {
      state.PauseTiming();
      inicio = std::chrono::steady_clock::now();
      correr_chao(*chao, params);
      chaos.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inicio).count());
      state.ResumeTiming();
    }
  }
  if (tempos.empty()) return;
  std::sort(tempos.begin(), tempos.end());
  state.counters["mediana_us"] = tempos[tempos.size() / 2];
  state.counters["p99_us"] = tempos[tempos.size() * 99 / 100];
  if (chaos.empty()) return;
  state.counters["chao_us"] = mediana(chaos);
  state.counters["razao"] = state.counters["chao_us"] / tempos[tempos.size() / 2];
}

std::vector<Json> codigos(std::initializer_list<std::string> textos) {
  std::vector<Json> r;
  for (const auto& t : textos) r.push_back({{"codigo", t}});
  return r;
}

// The floor of a scanned code: the article row found by its barcode or by an
// extra code (the code as read, a GTIN-14's leading zero dropped).
const Chao kChaoCodigo{
    "SELECT a.* FROM artigos a WHERE a.codigo_barras = ?1 UNION ALL "
    "SELECT a.* FROM artigo_codigos c JOIN artigos a ON a.id = c.artigo_id WHERE c.codigo = ?1",
    [](const Json& p) {
      std::string c = p["codigo"].get<std::string>();
      if (c.size() == 14 && c[0] == '0') c.erase(0, 1);
      return std::vector<mercalo::db::Parametro>{c};
    }};

// A main barcode, as scanned and in its GTIN-14 form.
void BM_CodigoDeBarras(benchmark::State& state) {
  medir(state, "artigos.codigo",
        codigos({kEanValido, "0" + kEanValido, "05600000054321", "5600000099999", "R777", "5600000000001"}), true,
        &kChaoCodigo);
}
BENCHMARK(BM_CodigoDeBarras)->Unit(benchmark::kMicrosecond);

// A packaging code, reached after every barcode candidate missed.
void BM_CodigoExtra(benchmark::State& state) {
  medir(state, "artigos.codigo", codigos({"7890000012345", "7890000149999", "07890000000777"}), true,
        &kChaoCodigo);
}
BENCHMARK(BM_CodigoExtra)->Unit(benchmark::kMicrosecond);

// A GS1 element string with batch and expiry.
void BM_CodigoGs1(benchmark::State& state) {
  medir(state, "artigos.codigo", codigos({"]C1010" + kEanValido + "\x1D" "10L123\x1D" "17261231"}), true);
}
BENCHMARK(BM_CodigoGs1)->Unit(benchmark::kMicrosecond);

// Scale labels of weight and price (default rules).
void BM_EtiquetaDeBalanca(benchmark::State& state) {
  medir(state, "artigos.codigo", codigos({ean13("210045601250"), ean13("220077704500"), ean13("210000100500")}),
        true);
}
BENCHMARK(BM_EtiquetaDeBalanca)->Unit(benchmark::kMicrosecond);

// An unknown code: every candidate misses both look-ups.
void BM_CodigoDesconhecido(benchmark::State& state) {
  medir(state, "artigos.codigo", codigos({"5609999999999", "XPTO-1"}), false);
}
BENCHMARK(BM_CodigoDesconhecido)->Unit(benchmark::kMicrosecond);

// A scale label whose scale code no article has: the one path that reads
// every article's scale code.
void BM_EtiquetaSemArtigo(benchmark::State& state) {
  medir(state, "artigos.codigo", codigos({ean13("210999901250")}), false);
}
BENCHMARK(BM_EtiquetaSemArtigo)->Unit(benchmark::kMicrosecond);

// The floors of a text search: the rows of the page read in their order,
// without the other tables or the branch data. For a text that few articles
// hold, the trigram index's candidates sorted; otherwise the walk of the
// description index.
std::vector<mercalo::db::Parametro> texto_da_pesquisa(const Json& p) { return {p.value("q", std::string())}; }
const Chao kChaoTextoRaro{
    "SELECT a.* FROM artigos a WHERE a.id IN (SELECT rowid FROM artigos_pesquisa WHERE artigos_pesquisa MATCH "
    "'\"' || ?1 || '\"') AND a.descricao LIKE '%' || ?1 || '%' ORDER BY a.descricao LIMIT 500",
    texto_da_pesquisa};
const Chao kChaoTextoDenso{
    "SELECT a.* FROM artigos a WHERE a.descricao LIKE '%' || ?1 || '%' ORDER BY a.descricao LIMIT 500",
    texto_da_pesquisa};

// Text searches: 0 a rare word (100 matches), 1 a branch attribute value
// (about 270 per 100,000 articles), 2 a common word (a twentieth of them), 3 a letter every article has, 4
// nothing found; 5 no text at all (the first page of the list).
void BM_ListarTexto(benchmark::State& state) {
  static const std::vector<std::vector<Json>> pesquisas = {
      {{{"q", "leite"}}}, {{{"q", "cor17"}}}, {{{"q", "arroz"}}}, {{{"q", "a"}}}, {{{"q", "inexistente"}}},
      {Json::object()}};
  static const std::vector<const Chao*> chaos = {&kChaoTextoRaro,  nullptr,          &kChaoTextoDenso,
                                                 &kChaoTextoDenso, &kChaoTextoRaro, &kChaoTextoDenso};
  medir(state, "artigos.listar", pesquisas[state.range(0)], state.range(0) != 4, chaos[state.range(0)]);
}
BENCHMARK(BM_ListarTexto)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// A search text of 1 MiB and one of 2 MiB: refused on decoding (the cap is
// 200 characters), so the time stays flat in the text's length and a call
// beside it on the same thread waits for nothing. Target: under 5 ms.
void BM_ListarTextoEnorme(benchmark::State& state) {
  const Json params = {{"q", std::string(size_t(state.range(0)) << 20, 'a')}};
  auto& e = loja().estado();
  std::vector<double> tempos;
  for (auto _ : state) {
    auto inicio = std::chrono::steady_clock::now();
    try {
      mercalo::rpc::executar_rpc(e, "artigos.listar", params);
      state.SkipWithError("texto enorme aceite");
    } catch (const mercalo::Erro&) {
    }
    tempos.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inicio).count());
  }
  if (tempos.empty()) return;
  state.counters["mediana_us"] = mediana(tempos);
}
BENCHMARK(BM_ListarTextoEnorme)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The inventory's pages of the whole list (1,000 rows each, as the screen
// asks them, in the warehouse of the stock): the first page against the page
// after the row 1,000 rows from the end, asked by key (`apos`), and the same
// page asked by position (`inicio`), the way the list was read before. Target:
// a page near the end by key costs no more than twice the first (razao =
// near the end / first).
void BM_PaginasDoInventario(benchmark::State& state) {
  auto& e = loja().estado();
  const int64_t tamanho = 1000;
  const int64_t antes = std::max<int64_t>(0, artigos - tamanho - 1);
  const Json apos = *e.pool.obter().linha(
      "SELECT a.descricao, a.id FROM artigos a JOIN taxas_iva t ON t.id = a.taxa_iva_id WHERE a.ativo = 1 "
      "ORDER BY a.descricao, a.id LIMIT 1 OFFSET ?",
      {antes});
  const Json primeira = {{"armazem_id", 1}, {"limite", tamanho}};
  Json perto_do_fim = primeira, por_posicao = primeira;
  perto_do_fim["apos"] = apos;
  por_posicao["inicio"] = antes + 1;
  const auto cronometrar = [&](const Json& params) {
    const auto inicio = std::chrono::steady_clock::now();
    std::string r = mercalo::rpc::executar_rpc_resposta(e, "artigos.listar", params).texto();
    benchmark::DoNotOptimize(r);
    if (r == "[]") state.SkipWithError(("sem resultado: " + params.dump()).c_str());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
  };
  std::vector<double> primeiras, finais, posicoes;
  for (auto _ : state) {
    primeiras.push_back(cronometrar(primeira));
    finais.push_back(cronometrar(perto_do_fim));
  }
  if (primeiras.empty()) return;
  for (int i = 0; i < 3; ++i) posicoes.push_back(cronometrar(por_posicao));
  state.counters["primeira_ms"] = mediana(primeiras);
  state.counters["perto_do_fim_ms"] = mediana(finais);
  state.counters["por_posicao_ms"] = mediana(posicoes);
  state.counters["razao"] = state.counters["perto_do_fim_ms"] / state.counters["primeira_ms"];
  std::cerr << "Inventário, páginas de " << tamanho << ": primeira " << state.counters["primeira_ms"]
            << " ms, perto do fim por chave " << state.counters["perto_do_fim_ms"] << " ms (razão "
            << state.counters["razao"] << "), a mesma por posição " << state.counters["por_posicao_ms"] << " ms"
            << std::endl;
}
BENCHMARK(BM_PaginasDoInventario)->Iterations(20)->Unit(benchmark::kMillisecond);

// The opening's look at the search index (a write to it, undone, and its
// rows counted against the articles) on the whole catalogue, and the whole
// opening of the catalogue's file with it.
void BM_IndiceConferidoAoAbrir(benchmark::State& state) {
  auto c = loja().estado().pool.obter();
  for (auto _ : state) mercalo::db::conferir_indice_de_pesquisa(c);
}
BENCHMARK(BM_IndiceConferidoAoAbrir)->Unit(benchmark::kMillisecond);

void BM_AbrirOCatalogo(benchmark::State& state) {
  const std::string caminho = loja().estado().pool.caminho();
  for (auto _ : state) {
    mercalo::db::Pool pool = mercalo::auditoria::abrir_base_dados(caminho);
    benchmark::DoNotOptimize(pool);
  }
}
BENCHMARK(BM_AbrirOCatalogo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  artigos = mercalo::bench::opcao_numerica(argc, argv, "--artigos=", artigos, 1000);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

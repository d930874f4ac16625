// The alerts of the analytics: nine checks of situations out of the
// ordinary, always in the same order, each adding at most one alert with at
// most three example items.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "core/dinheiro.h"
#include "core/texto.h"
#include "services/caixa/estado.h"
#include "services/inteligencia/inteligencia.h"
#include "services/relatorios/regra_vendas.h"

namespace mercalo::servicos {

namespace {

constexpr int64_t kDiferencaDeCaixaAssinalada = 100000;  // 1 000 Kz
constexpr int kSessoesDeCaixaExaminadas = 60;

int64_t inteiro_do_alerta(const Json& v) { return v.is_number_integer() ? v.get<int64_t>() : 0; }

// What an alert keeps of a list that can run to tens of thousands of rows (a
// catalogue's idle articles): how many rows, the sums of the named integer
// columns and three rows as items. The rows are read one by one; none past
// the third becomes an object. Without `ordem` the items are the first three
// rows, in the statement's own order; with it they are the three greatest
// values of that integer column (NULL least), equal values keeping the
// statement's order, so the statement need not sort the whole list.
struct ResumoDeLista {
  int64_t linhas = 0;
  std::vector<int64_t> somas;
  Json itens = Json::array();
};
ResumoDeLista resumir_lista(db::Instrucao q, std::initializer_list<std::string_view> somadas,
                            std::string_view ordem = {}) {
  ResumoDeLista r;
  std::vector<int> colunas;
  for (auto nome : somadas) colunas.push_back(q.indice(nome));
  r.somas.assign(colunas.size(), 0);
  const int coluna_ordem = ordem.empty() ? -1 : q.indice(ordem);
  struct Item {
    std::optional<int64_t> valor;
    Json linha;
  };
  std::vector<Item> melhores;  // greatest first
  while (q.passo()) {
    ++r.linhas;
    for (size_t i = 0; i < colunas.size(); ++i)
      if (colunas[i] >= 0 && !q.nulo(colunas[i])) r.somas[i] += q.inteiro(colunas[i]);
    std::optional<int64_t> valor;
    if (coluna_ordem >= 0 && !q.nulo(coluna_ordem)) valor = q.inteiro(coluna_ordem);
    // An equal value stays behind the rows already kept.
    auto depois = std::find_if(melhores.begin(), melhores.end(), [&](const Item& m) {
      return coluna_ordem >= 0 && valor.has_value() && (!m.valor || *m.valor < *valor);
    });
    if (depois - melhores.begin() >= 3) continue;
    melhores.insert(depois, Item{valor, q.linha_json()});
    if (melhores.size() > 3) melhores.pop_back();
  }
  for (auto& m : melhores) r.itens.push_back(std::move(m.linha));
  return r;
}

// Alert 1: FR and FT lines of the last eight days sold below their cost.
void alerta_abaixo_custo(const db::Pool& pool, const std::string& loja, Data hoje, Json& lista) {
  auto c = pool.obter();
  auto grupos = resumir_lista(c.consultar(
      "SELECT MAX(l.descricao) AS nome, COUNT(*) AS n,"
      " SUM(CAST(ROUND(l.custo * l.quantidade) AS INTEGER) - l.valor_liquido) AS valor"
      " FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id"
      " WHERE d.tipo_codigo IN ('FR','FT') AND d.estado <> 'A' AND d.data_emissao >= ?1"
      " AND l.custo > 0 AND l.quantidade > 0 AND l.valor_liquido < CAST(ROUND(l.custo * l.quantidade) AS INTEGER)" +
          loja + " GROUP BY COALESCE(l.artigo_id, l.referencia) ORDER BY valor DESC",
      {data_iso(somar_dias(hoje, -7))}), {"n", "valor"});
  if (grupos.linhas == 0) return;
  lista.push_back(montar_alerta("abaixo_custo", "danger", grupos.somas[0], grupos.somas[1], "/relatorios?agrupar=artigo",
                                std::move(grupos.itens), nullptr));
}

// Alert 2: cash sessions closed in the last eight days whose conference
// differs by 1 000 Kz or more, short or over.
void alerta_caixa_diferenca(const EstadoApp& estado, const db::Pool& pool, std::optional<int64_t> armazem_id, Data hoje,
                            Json& lista) {
  const Json sessoes = pool.obter().linhas(
      "SELECT s.id, COALESCE(p.descricao, 'Posto') || ' · ' || COALESCE(u.nome, '') AS nome, s.fechada_em"
      " FROM caixa_sessoes s LEFT JOIN utilizadores u ON u.id = s.utilizador_id LEFT JOIN postos p ON p.id = s.posto_id"
      " WHERE s.estado = 'FECHADA' AND s.valor_contado IS NOT NULL AND s.fechada_em >= ?1"
      " AND (?2 IS NULL OR p.armazem_id = ?2) ORDER BY s.fechada_em DESC LIMIT ?3",
      {data_iso(somar_dias(hoje, -7)), armazem_id, kSessoesDeCaixaExaminadas});
  int64_t n = 0, soma = 0;
  Json itens = Json::array();
  for (const auto& s : sessoes) {
    const Json resumo = resumo_sessao_caixa(estado, s["id"].get<int64_t>());
    int64_t diferenca = 0;
    if (const auto it = resumo.find("conferencia"); it != resumo.end() && it->is_array())
      for (const auto& linha : *it)
        if (linha.is_object() && linha.contains("diferenca")) diferenca += inteiro_do_alerta(linha["diferenca"]);
    const int64_t absoluta = diferenca < 0 ? -diferenca : diferenca;
    if (absoluta < kDiferencaDeCaixaAssinalada) continue;
    ++n;
    soma += absoluta;
    if (itens.size() < 3) itens.push_back(Json{{"nome", s["nome"]}, {"valor", diferenca}, {"quando", s["fechada_em"]}});
  }
  if (n > 0) lista.push_back(montar_alerta("caixa_diferenca", "danger", n, soma, "/caixa", std::move(itens), nullptr));
}

// Alert 3: more FR and FT cancellations in the last eight days than twice
// the weekly mean of the eight weeks before, and at least three.
void alerta_anulacoes(const db::Pool& pool, const std::string& loja, Data hoje, Json& lista) {
  auto c = pool.obter();
  const std::string recente = data_iso(somar_dias(hoje, -7));
  auto q = c.consultar(
      "SELECT COUNT(CASE WHEN d.data_emissao >= ?1 THEN 1 END),"
      " COUNT(CASE WHEN d.data_emissao < ?1 THEN 1 END) FROM documentos d"
      " WHERE d.estado = 'A' AND d.tipo_codigo IN ('FR','FT') AND d.data_emissao >= ?2" + loja,
      {recente, data_iso(somar_dias(hoje, -63))});
  q.passo();
  const int64_t recentes = q.inteiro(0);
  const double habitual = double(q.inteiro(1)) * 0.125;
  if (recentes < 3 || !(double(recentes) > 2 * habitual)) return;
  Json itens = c.linhas(
      "SELECT COALESCE(u.nome, '') AS nome, COUNT(*) AS n, COALESCE(SUM(d.total), 0) AS valor"
      " FROM documentos d LEFT JOIN utilizadores u ON u.id = d.utilizador_id"
      " WHERE d.estado = 'A' AND d.tipo_codigo IN ('FR','FT') AND d.data_emissao >= ?1" + loja +
          " GROUP BY d.utilizador_id ORDER BY n DESC LIMIT 3",
      {recente});
  lista.push_back(montar_alerta("anulacoes", "danger", recentes, 0, "/documentos", std::move(itens),
                                Json{{"habitual", std::round(habitual * 10) / 10}}));
}

// Alert 4: the last seven full days a quarter or more below the weekly mean
// of the four weeks before; needs five weeks of history.
void alerta_vendas_quebra(const VendasDiarias& serie, Data hoje, Json& lista) {
  if (!serie.primeira_venda || dias_entre(*serie.primeira_venda, hoje) < 35) return;
  const int64_t semana = soma_periodo(serie, somar_dias(hoje, -7), somar_dias(hoje, -1)).total;
  const double habitual = double(soma_periodo(serie, somar_dias(hoje, -35), somar_dias(hoje, -8)).total) * 0.25;
  if (habitual <= 0) return;
  const int64_t variacao = arredondar_centimos((double(semana) - habitual) / habitual * 100.0);
  if (variacao > -25) return;
  lista.push_back(montar_alerta("vendas_quebra", variacao <= -50 ? "danger" : "accent", 1, semana,
                                "/relatorios?agrupar=dia", Json::array(),
                                Json{{"habitual", arredondar_centimos(habitual)}, {"variacao", variacao}}));
}

// Alert 5: the margin of the last 30 days five points or more below that of
// the 90 days before, over at least ten documents.
void alerta_margem_queda(const VendasDiarias& serie, Data hoje, Json& lista) {
  const VendaDia actual = soma_periodo(serie, somar_dias(hoje, -30), somar_dias(hoje, -1));
  const VendaDia anterior = soma_periodo(serie, somar_dias(hoje, -120), somar_dias(hoje, -31));
  const auto m_actual = margem_decimas(actual.liquido, actual.custo);
  const auto m_anterior = margem_decimas(anterior.liquido, anterior.custo);
  if (!m_actual || !m_anterior || *m_anterior - *m_actual < 50 || actual.docs < 10) return;
  lista.push_back(montar_alerta("margem_queda", "accent", 1, actual.liquido - actual.custo, "/relatorios?agrupar=mes",
                                Json::array(),
                                Json{{"actual", double(*m_actual) / 10.0}, {"anterior", double(*m_anterior) / 10.0}}));
}

// Alert 6: active articles whose first price is below their cost (average
// cost when known, else the last one), all warehouses.
void alerta_preco_abaixo_custo(const db::Pool& pool, Json& lista) {
  auto c = pool.obter();
  auto artigos = resumir_lista(c.consultar(
      "SELECT id, nome, valor, custo FROM (SELECT a.id, a.descricao AS nome, a.preco1 AS valor,"
      " CASE WHEN a.custo_medio > 0 THEN a.custo_medio ELSE a.custo END AS custo"
      " FROM artigos a WHERE a.ativo = 1 AND a.preco1 > 0) WHERE custo > valor ORDER BY custo - valor DESC"), {});
  if (artigos.linhas == 0) return;
  lista.push_back(montar_alerta("preco_abaixo_custo", "accent", artigos.linhas, 0, "/artigos", std::move(artigos.itens),
                                nullptr));
}

// Alert 7: customers owing sales documents due more than 30 days ago.
void alerta_devedores(const db::Pool& pool, const std::string& loja, Data hoje, Json& lista) {
  auto c = pool.obter();
  auto devedores = resumir_lista(c.consultar(
      "SELECT d.entidade_id AS id, MAX(d.entidade_nome) AS nome, SUM(d.valor_pendente) AS valor,"
      " CAST(MAX(julianday(?1) - julianday(COALESCE(d.data_vencimento, d.data_emissao))) AS INTEGER) AS dias"
      " FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo"
      " WHERE d.estado = 'N' AND d.valor_pendente > 0 AND t.grupo = 'VENDAS'"
      " AND COALESCE(d.data_vencimento, d.data_emissao) < ?2" + loja +
          " GROUP BY d.entidade_id ORDER BY valor DESC",
      {data_iso(hoje), data_iso(somar_dias(hoje, -30))}), {"valor"});
  if (devedores.linhas == 0) return;
  lista.push_back(montar_alerta("devedores", "accent", devedores.linhas, devedores.somas[0], "/avisos",
                                std::move(devedores.itens), nullptr));
}

// Alert 8: customers who bought on three dates or more in the last year and
// have now been away longer than 2.5 times their usual gap, and a month.
void alerta_clientes_parados(const db::Pool& pool, const std::string& loja, Data hoje, Json& lista) {
  auto c = pool.obter();
  // The year's invoices are found on the (type, date) index; the customer's
  // index (the unary + keeps the planner off it) would visit every document
  // of every customer.
  auto q = c.consultar(
      "SELECT d.entidade_id, MAX(d.entidade_nome), COUNT(DISTINCT d.data_emissao), MIN(d.data_emissao),"
      " MAX(d.data_emissao), COALESCE(SUM(d.total), 0) FROM documentos d"
      " WHERE d.tipo_codigo IN ('FR','FT') AND d.estado <> 'A' AND +d.entidade_id IS NOT NULL"
      " AND +d.entidade_id <> 1 AND d.data_emissao >= ?1" + loja +
          " GROUP BY +d.entidade_id HAVING COUNT(DISTINCT d.data_emissao) >= 3",
      {data_iso(somar_dias(hoje, -365))});
  struct Parado {
    int64_t total;
    Json item;
  };
  std::vector<Parado> parados;
  while (q.passo()) {
    const auto primeira = ler_data_iso(q.nulo(3) ? "" : q.texto(3));
    const auto ultima = ler_data_iso(q.nulo(4) ? "" : q.texto(4));
    if (!primeira || !ultima) continue;
    const double intervalo = double(dias_entre(*primeira, *ultima)) / double(q.inteiro(2) - 1);
    const int64_t ausencia = dias_entre(*ultima, hoje);
    if (!(double(ausencia) > std::max(2.5 * intervalo, 30.0))) continue;
    const int64_t total = q.inteiro(5);
    parados.push_back({total, Json{{"id", q.inteiro(0)},
                                   {"nome", q.nulo(1) ? "" : q.texto(1)},
                                   {"valor", total},
                                   {"dias", ausencia},
                                   {"intervalo", arredondar_centimos(intervalo)}}});
  }
  if (parados.empty()) return;
  std::stable_sort(parados.begin(), parados.end(), [](const Parado& a, const Parado& b) { return a.total > b.total; });
  int64_t valor = 0;
  Json itens = Json::array();
  for (auto& p : parados) {
    valor += p.total;
    if (itens.size() < 3) itens.push_back(std::move(p.item));
  }
  lista.push_back(montar_alerta("clientes_parados", "neutral", int64_t(parados.size()), valor,
                                "/relatorios?agrupar=cliente", std::move(itens), nullptr));
}

// Alert 9: stock of articles that neither came in nor went out in 90 days.
void alerta_stock_parado(const db::Pool& pool, std::optional<int64_t> armazem_id, Data hoje, Json& lista) {
  auto c = pool.obter();
  // Grouped in article order; the three of greatest value are kept while the
  // rows are read instead of sorting every idle article by value.
  auto artigos = resumir_lista(c.consultar(
      "SELECT a.id, a.descricao AS nome, CAST(ROUND(SUM(s.quantidade) * a.custo_medio) AS INTEGER) AS valor,"
      " SUM(s.quantidade) AS quantidade FROM stock s JOIN artigos a ON a.id = s.artigo_id"
      " WHERE a.ativo = 1 AND a.controla_stock = 1 AND s.quantidade > 0 AND (?2 IS NULL OR s.armazem_id = ?2)"
      " GROUP BY a.id HAVING MAX(COALESCE(s.ultima_saida, '')) < ?1 AND MAX(COALESCE(s.ultima_entrada, '')) < ?1"
      " ORDER BY a.id",
      {data_iso(somar_dias(hoje, -90)), armazem_id}), {"valor"}, "valor");
  if (artigos.linhas == 0) return;
  for (auto& item : artigos.itens)
    item["quantidade"] = item["quantidade"].is_number() ? item["quantidade"].get<double>() : 0.0;
  lista.push_back(montar_alerta("stock_parado", "neutral", artigos.linhas, artigos.somas[0],
                                "/relatorios/stock?situacao=parado", std::move(artigos.itens), nullptr));
}

}  // namespace

Json montar_alerta(std::string tipo, std::string tom, int64_t n, int64_t valor, std::string ligacao, Json itens,
                   Json extra) {
  return Json{{"tipo", std::move(tipo)}, {"tom", std::move(tom)},         {"n", n},
              {"valor", valor},          {"ligacao", std::move(ligacao)}, {"itens", std::move(itens)},
              {"extra", std::move(extra)}};
}

Json alertas(const EstadoApp& estado, std::optional<int64_t> armazem_id, const VendasDiarias& serie, Data hoje) {
  const std::string loja = filtro_armazem(armazem_id);
  const db::Pool& pool = estado.pool;
  // The two readings that go over every customer and every article run
  // beside the others, each on a connection of its own; the list keeps its
  // order.
  auto clientes_parados = std::async(std::launch::async, [&] {
    Json l = Json::array();
    alerta_clientes_parados(pool, loja, hoje, l);
    return l;
  });
  auto stock_parado = std::async(std::launch::async, [&] {
    Json l = Json::array();
    alerta_stock_parado(pool, armazem_id, hoje, l);
    return l;
  });
  Json lista = Json::array();
  alerta_abaixo_custo(pool, loja, hoje, lista);
  alerta_caixa_diferenca(estado, pool, armazem_id, hoje, lista);
  alerta_anulacoes(pool, loja, hoje, lista);
  alerta_vendas_quebra(serie, hoje, lista);
  alerta_margem_queda(serie, hoje, lista);
  alerta_preco_abaixo_custo(pool, lista);
  alerta_devedores(pool, loja, hoje, lista);
  for (auto* parte : {&clientes_parados, &stock_parado})
    for (auto& alerta : parte->get()) lista.push_back(std::move(alerta));
  return lista;
}

}  // namespace mercalo::servicos

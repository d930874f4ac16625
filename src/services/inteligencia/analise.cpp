// The daily sales series and the readings taken from it.
#include <algorithm>
#include <cmath>

#include "core/dinheiro.h"
#include "core/texto.h"
#include "services/inteligencia/inteligencia.h"
#include "services/relatorios/regra_vendas.h"

namespace mercalo::servicos {

namespace {

// The sales types, each searched on its (tipo_codigo, data_emissao) index for
// its earliest sale; the earliest of them is the first sale.
constexpr const char* kTiposDeVenda[] = {"FR", "FT", "ND", "NC"};

// Runs a per-day statement (date, two sums) and hands each row whose date
// reads to `guardar` with its day's entry; NULL sums read as 0.
template <class Guardar>
void acumular_por_dia(db::Executor& c, const std::string& sql, const std::vector<db::Parametro>& datas,
                      VendasDiarias& serie, Guardar guardar) {
  // The dates bind by position: ?1 is the first day and ?2 the last, both included in each
  // statement passed here.
  auto q = c.consultar(sql, datas);
  while (q.passo()) {
    const auto dia = data_do_texto(q.nulo(0) ? "" : q.texto(0));
    // The subscript creates the day's entry on first sight and finds it again later, so a second
    // statement completes the entry the first one left. Fields no statement sets keep the zeros of
    // VendaDia.
    if (dia) guardar(serie.dias[*dia], q.nulo(1) ? 0 : q.inteiro(1), q.nulo(2) ? 0 : q.inteiro(2));
  }
}

}  // namespace

// Three statements run on one executor: document totals per day, net and cost per day from the
// lines, then the first sale. The first two fill different fields of the same day entries and are
// limited to the 121 days; the third has no date limit, so primeira_venda can be older than every
// day in the map.
VendasDiarias vendas_diarias(std::optional<int64_t> armazem_id, const db::Pool& pool, Data hoje) {
  const std::string loja = filtro_armazem(armazem_id);
  const std::string sinal(SINAL_VENDA);
  const std::string regra(REGRA_VENDAS);
  const std::vector<db::Parametro> datas{data_iso(somar_dias(hoje, -120)), data_iso(hoje)};
  auto c = pool.obter();
  VendasDiarias r;
  // Totals come from the document headers alone. Joining the lines here would repeat d.total and
  // the count once for each line of a document.
  acumular_por_dia(c,
                   "SELECT d.data_emissao, SUM(" + sinal + " * d.total), COUNT(*) FROM documentos d WHERE " + regra +
                       " AND d.data_emissao >= ?1 AND d.data_emissao <= ?2" + loja + " GROUP BY d.data_emissao",
                   datas, r, [](VendaDia& v, int64_t soma, int64_t outra) {
                     v.total = soma;
                     v.docs = outra;
                   });
  // Only lines with a cost above zero enter, in both sums, so the margin compares the net value
  // and the cost of the same lines. The cost is rounded line by line before summing: a cost of 333
  // times a quantity of 1.5 gives 499.5 and adds 500.
  acumular_por_dia(c,
                   "SELECT d.data_emissao, SUM(" + sinal + " * l.valor_liquido), SUM(" + sinal +
                       " * CAST(ROUND(l.custo * l.quantidade) AS INTEGER)) FROM documento_linhas l"
                       " JOIN documentos d ON d.id = l.documento_id WHERE " + regra +
                       " AND l.custo > 0 AND d.data_emissao >= ?1 AND d.data_emissao <= ?2" + loja +
                       " GROUP BY d.data_emissao",
                   datas, r, [](VendaDia& v, int64_t soma, int64_t outra) {
                     v.liquido = soma;
                     v.custo = outra;
                   });
  std::string primeira = "SELECT MIN(x) FROM (";
  for (const char* tipo : kTiposDeVenda) {
    // The text ends in "(" only before the first type, so UNION ALL goes between the members and
    // never ahead of them.
    if (primeira.back() != '(') primeira += " UNION ALL ";
    // SQLite does not accept ORDER BY with LIMIT directly in a member of a UNION ALL, hence the
    // inner scalar subquery. It also yields NULL for a type without sales, which MIN ignores.
    primeira += "SELECT (SELECT d.data_emissao FROM documentos d WHERE d.tipo_codigo = '" + std::string(tipo) +
                "' AND " + regra + loja + " ORDER BY d.data_emissao LIMIT 1) AS x";
  }
  primeira += ")";
  if (const auto texto = c.texto(primeira)) r.primeira_venda = data_do_texto(*texto);
  return r;
}

VendaDia venda_do_dia(const VendasDiarias& serie, Data dia) {
  // The lookup uses find because the series is const and a missing day must not become an entry.
  const auto it = serie.dias.find(dia);
  return it == serie.dias.end() ? VendaDia{} : it->second;
}

VendaDia soma_periodo(const VendasDiarias& serie, Data de, Data ate) {
  VendaDia s;
  if (ate < de) return s;
  // The map is ordered by date, so the walk begins at the first day on or after `de` and stops at
  // the first one past `ate`. Days older than the series add nothing, even if there were sales
  // then.
  for (auto it = serie.dias.lower_bound(de); it != serie.dias.end() && !(ate < it->first); ++it) {
    s.total += it->second.total;
    s.docs += it->second.docs;
    s.liquido += it->second.liquido;
    s.custo += it->second.custo;
  }
  return s;
}

// Walks back week by week from the latest matching weekday before antes_de. The series holds 17 of
// each weekday before hoje, so a larger `maximo` would average in zeros for days that were never
// loaded.
std::optional<double> media_dia_semana(const VendasDiarias& serie, Data alvo, Data antes_de, int maximo) {
  using namespace std::chrono;
  if (!serie.primeira_venda) return std::nullopt;
  const weekday dia_da_semana{sys_days{alvo}};
  // Starting the day before antes_de keeps that day out of the mean. At most six steps reach the
  // weekday: for a Friday with antes_de on a Wednesday, the search goes from Tuesday back four
  // days.
  sys_days d = sys_days{antes_de} - days{1};
  while (weekday{d} != dia_da_semana) d -= days{1};
  const sys_days primeira{*serie.primeira_venda};
  int n = 0;
  int64_t soma = 0;
  // A day without sales since the first sale counts as zero and lowers the mean: 100, 0, 200 and
  // 100 give 100. The divisor is the number of weeks really walked, so a short history is not
  // diluted.
  for (; d >= primeira && n < maximo; d -= days{7}, ++n) soma += venda_do_dia(serie, Data{d}).total;
  if (n == 0) return std::nullopt;
  return double(soma) / n;
}

std::optional<int64_t> margem_decimas(int64_t liquido, int64_t custo) {
  // Besides avoiding a division by zero, this leaves out days where credit notes outweigh the
  // sales, for which a percentage would mislead.
  if (liquido <= 0) return std::nullopt;
  // A net of 2000 with a cost of 1500 gives 0.25 × 1000 = 250, that is 25.0 %. A cost above the
  // net gives a negative margin.
  return arredondar_centimos(double(liquido - custo) / double(liquido) * 1000.0);
}

Json melhores_clientes_artigos(std::optional<int64_t> armazem_id, const db::Pool& pool, const VendasDiarias& serie,
                               Data dia) {
  const VendaDia v = venda_do_dia(serie, dia);
  // Passing `dia` as antes_de too means the day is compared with the four weeks before it and
  // never with itself.
  const auto h = media_dia_semana(serie, dia, dia, 4);
  const std::string loja = filtro_armazem(armazem_id);
  const std::string sinal(SINAL_VENDA);
  const std::string regra(REGRA_VENDAS);
  const std::string data = data_iso(dia);
  auto c = pool.obter();

  Json top = nullptr;
  {
    // Lines are grouped by reference and description together, so the same reference sold under
    // two descriptions competes as two articles.
    auto q = c.consultar("SELECT l.descricao, SUM(" + sinal + " * l.quantidade) AS quantidade, SUM(" + sinal +
                             " * l.total) AS total FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id"
                             " WHERE " + regra + " AND d.data_emissao = ?" + loja +
                             " GROUP BY l.referencia, l.descricao ORDER BY total DESC LIMIT 1",
                         {data});
    // With no sales on the day the grouped query has no row, and the article stays null in the
    // result.
    if (q.passo())
      top = Json{{"descricao", q.nulo(0) ? "" : q.texto(0)},
                 {"quantidade", q.nulo(1) ? 0.0 : q.real(1)},
                 {"total", q.nulo(2) ? 0 : q.inteiro(2)}};
  }
  Json cliente = nullptr;
  {
    // Documents without a customer, or with customer 1, stay out of the ranking. MAX picks a
    // single name when the documents of one customer carry different ones.
    auto q = c.consultar("SELECT d.entidade_id, MAX(d.entidade_nome), SUM(" + sinal + " * d.total) AS total, COUNT(*)"
                         " FROM documentos d WHERE " + regra +
                             " AND d.data_emissao = ? AND d.entidade_id IS NOT NULL AND d.entidade_id <> 1" + loja +
                             " GROUP BY d.entidade_id ORDER BY total DESC LIMIT 1",
                         {data});
    // The rows come in descending order of total, so if the first is not positive, no customer has
    // a positive total and none is reported.
    if (q.passo() && !q.nulo(2) && q.inteiro(2) > 0)
      cliente = Json{{"id", q.inteiro(0)},
                     {"nome", q.nulo(1) ? "" : q.texto(1)},
                     {"total", q.inteiro(2)},
                     {"docs", q.inteiro(3)}};
  }

  const auto margem = margem_decimas(v.liquido, v.custo);
  Json r = Json::object();
  r["dia"] = data;
  r["dia_semana"] = nome_dia_semana(dia);
  r["vendas"] = v.total;
  r["docs"] = v.docs;
  // The integer division drops the fraction: 1000 over 3 documents gives 333. Credit notes lower
  // the total but still count as documents.
  r["ticket"] = v.docs < 1 ? 0 : v.total / v.docs;
  r["habitual"] = h ? Json(arredondar_centimos(*h)) : Json(nullptr);
  // A habitual figure of zero gives null, since no percentage can be taken from it. Sales of 1200
  // against a habitual 1000 give 20.
  r["variacao"] = h && *h > 0 ? Json(arredondar_centimos((double(v.total) - *h) / *h * 100.0)) : Json(nullptr);
  r["margem"] = margem ? Json(double(*margem) / 10.0) : Json(nullptr);
  // Profit follows the margin: it covers only the lines with a known cost and is null whenever the
  // margin is.
  r["lucro"] = margem ? Json(v.liquido - v.custo) : Json(nullptr);
  r["top_artigo"] = std::move(top);
  r["melhor_cliente"] = std::move(cliente);
  return r;
}

Json previsao_mes(const VendasDiarias& serie, Data hoje) {
  using namespace std::chrono;
  // After 14 days every weekday has occurred at least twice between the first sale and yesterday,
  // so each remaining day of the month has a mean to rest on.
  if (!serie.primeira_venda || dias_entre(*serie.primeira_venda, hoje) < 14) return nullptr;
  const Data inicio = hoje.year() / hoje.month() / day{1};
  const Data fim{hoje.year() / hoje.month() / last};
  const int64_t ate_hoje = soma_periodo(serie, inicio, hoje).total;
  const auto habitual = [&](Data x) { return media_dia_semana(serie, x, hoje, 8).value_or(0.0); };
  // Today adds only what is missing to reach its habitual figure. With 500 habitual and 300 sold
  // it adds 200; with 700 sold it adds nothing, as the 700 are already in ate_hoje.
  double previsto = double(ate_hoje) + std::max(habitual(hoje) - double(venda_do_dia(serie, hoje).total), 0.0);
  // Runs from tomorrow to the last day of the month inclusive; on the last day itself it adds
  // nothing.
  for (Data d = somar_dias(hoje, 1); !(fim < d); d = somar_dias(d, 1)) previsto += habitual(d);
  const int64_t previsto_arredondado = arredondar_centimos(previsto);

  const Data anterior_fim = somar_dias(inicio, -1);
  const Data anterior_inicio = anterior_fim.year() / anterior_fim.month() / day{1};
  Json mes_anterior = nullptr;
  Json variacao = nullptr;
  // The previous month is compared only if sales had begun by its first day; a month that was only
  // partly traded would inflate the variation. Otherwise both fields stay null.
  if (!(anterior_inicio < *serie.primeira_venda)) {
    const int64_t m = soma_periodo(serie, anterior_inicio, anterior_fim).total;
    mes_anterior = m;
    // Uses the rounded forecast, so the percentage agrees with the `previsto` returned beside it.
    if (m > 0) variacao = arredondar_centimos((double(previsto_arredondado) - double(m)) / double(m) * 100.0);
  }
  return Json{{"vendas_ate_hoje", ate_hoje},
              {"previsto", previsto_arredondado},
              {"dias_restantes", dias_entre(hoje, fim)},
              {"mes_anterior", std::move(mes_anterior)},
              {"variacao", std::move(variacao)}};
}

Json cobertura_stock(std::optional<int64_t> armazem_id, const db::Pool& pool, const VendasDiarias& serie, Data hoje) {
  if (!serie.primeira_venda) return Json{{"artigos", Json::array()}, {"n", 0}};
  // The window follows the age of the business: a first sale 3 days ago gives 7 days, one a year
  // ago gives 30.
  const int64_t janela = std::clamp<int64_t>(dias_entre(*serie.primeira_venda, hoje), 7, 30);
  auto c = pool.obter();
  // `vendido` sums the window up to yesterday, leaving today's partial sales out, so it spans
  // exactly `janela` days; credit types subtract. `encomendado` has no date limit. A NULL ?2
  // switches off the warehouse condition in all three places, and articles with no net sales are
  // dropped by v.q > 0.
  auto q = c.consultar(
      "WITH vendido AS (SELECT l.artigo_id, SUM(CASE WHEN t.credito = 1 THEN -l.quantidade ELSE l.quantidade END) AS q"
      " FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id"
      " JOIN tipos_documento t ON t.codigo = d.tipo_codigo"
      " WHERE t.grupo = 'VENDAS' AND t.stock <> 0 AND d.estado <> 'A' AND d.data_emissao >= ?1"
      " AND d.data_emissao < ?3 AND (?2 IS NULL OR d.armazem_id = ?2) GROUP BY l.artigo_id),"
      " encomendado AS (SELECT l.artigo_id, SUM(l.quantidade) AS q FROM documento_linhas l"
      " JOIN documentos d ON d.id = l.documento_id WHERE d.tipo_codigo = 'VNE' AND d.estado = 'N'"
      " AND (?2 IS NULL OR d.armazem_id = ?2) GROUP BY l.artigo_id)"
      // The stock is summed only for the articles sold, each on its own key,
      // never over the whole catalogue.
      " SELECT a.id, a.referencia, a.descricao, COALESCE((SELECT SUM(s.quantidade) FROM stock s"
      " WHERE s.artigo_id = a.id AND (?2 IS NULL OR s.armazem_id = ?2)), 0.0), v.q, COALESCE(o.q, 0.0)"
      " FROM artigos a JOIN vendido v ON v.artigo_id = a.id LEFT JOIN encomendado o ON o.artigo_id = a.id"
      " WHERE a.ativo = 1 AND a.controla_stock = 1 AND a.composto = 0 AND v.q > 0",
      {data_iso(somar_dias(hoje, -janela)), armazem_id, data_iso(hoje)});
  struct Item {
    int64_t dias;
    double media_diaria;
    Json json;
  };
  std::vector<Item> itens;
  while (q.passo()) {
    const double stock = q.real(3);
    const double encomendado = q.real(5);
    const double media = q.real(4) / double(janela);
    if (!(media > 0)) continue;
    // Negative stock counts as zero days left. With 10 in stock and 60 sold in 30 days, the mean
    // is 2 a day and the stock lasts 5 days.
    const double dias = std::floor(std::max(stock, 0.0) / media);
    // An article stays only if a week of sales exceeds stock plus orders. At 2 a day the week
    // needs 14: stock 10 with nothing ordered is listed, but with 5 ordered the 15 cover it. The
    // test uses the unrounded mean.
    if (!(7 * media > stock + encomendado) || dias > 7) continue;
    const double media_diaria = std::round(media * 100) / 100;
    itens.push_back({int64_t(dias), media_diaria,
                     Json{{"artigo_id", q.inteiro(0)},
                          {"referencia", q.texto(1)},
                          {"descricao", q.texto(2)},
                          {"stock", stock},
                          {"encomendado", encomendado},
                          {"media_diaria", media_diaria},
                          {"dias", int64_t(dias)}}});
  }
  // Fewest days first, then the fastest seller among equals.
  std::stable_sort(itens.begin(), itens.end(), [](const Item& a, const Item& b) {
    return a.dias != b.dias ? a.dias < b.dias : a.media_diaria > b.media_diaria;
  });
  Json artigos = Json::array();
  for (size_t i = 0; i < itens.size() && i < 6; ++i) artigos.push_back(std::move(itens[i].json));
  // `n` counts all the articles at risk, while the list carries at most the six most urgent.
  return Json{{"artigos", std::move(artigos)}, {"n", itens.size()}};
}

Json previsao_tesouraria(std::optional<int64_t> armazem_id, const db::Pool& pool, Data hoje) {
  auto c = pool.obter();
  // One pass splits the pending amounts into four sums. A document without a due date is taken as
  // due on its issue date. One due today is upcoming, not overdue, and one due after 30 days
  // enters no sum.
  auto q = c.consultar(
      "SELECT COALESCE(SUM(CASE WHEN t.grupo = 'VENDAS' AND v >= ?1 AND v <= date(?1, '+30 day')"
      " THEN d.valor_pendente END), 0),"
      " COALESCE(SUM(CASE WHEN t.grupo = 'VENDAS' AND v < ?1 THEN d.valor_pendente END), 0),"
      " COALESCE(SUM(CASE WHEN t.grupo = 'COMPRAS' AND v >= ?1 AND v <= date(?1, '+30 day')"
      " THEN d.valor_pendente END), 0),"
      " COALESCE(SUM(CASE WHEN t.grupo = 'COMPRAS' AND v < ?1 THEN d.valor_pendente END), 0)"
      " FROM (SELECT d.*, COALESCE(d.data_vencimento, d.data_emissao) AS v FROM documentos d) d"
      " JOIN tipos_documento t ON t.codigo = d.tipo_codigo WHERE d.estado = 'N' AND d.valor_pendente > 0" +
          filtro_armazem(armazem_id),
      {data_iso(hoje)});
  // An aggregate without GROUP BY gives exactly one row, and COALESCE turns empty sums into 0, so
  // neither the step nor the columns need a check.
  q.passo();
  const int64_t entra = q.inteiro(0);
  const int64_t sai = q.inteiro(2);
  // The balance takes only the next 30 days; overdue amounts are returned apart and do not enter
  // it.
  return Json{{"entra", entra},
              {"entra_atraso", q.inteiro(1)},
              {"sai", sai},
              {"sai_atraso", q.inteiro(3)},
              {"saldo", entra - sai}};
}

std::string nome_dia_semana(Data dia) {
  static constexpr const char* kNomes[] = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                                           "quinta-feira", "sexta-feira",   "sábado"};
  // c_encoding runs from 0 for Sunday to 6 for Saturday, which fixes the order of the names above.
  return kNomes[std::chrono::weekday{std::chrono::sys_days{dia}}.c_encoding()];
}

}  // namespace mercalo::servicos

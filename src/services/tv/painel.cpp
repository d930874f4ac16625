/*
 * Gathers the whole TV sales panel in one answer: today's and the month's totals, sales by hour
 * beside the same weekday last week, stores ranked against their goals, the latest sales and the
 * day's top articles. The shared REGRA_VENDAS condition and SINAL_VENDA factor go into every sales
 * query, so the figures agree on what a sale is. A session tied to one warehouse narrows the sales
 * and the list of stores alike. Sums by warehouse are collected first, then matched with active
 * stores and goals.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "db/pool.h"
#include "services/relatorios/regra_vendas.h"
#include "services/tv/tv.h"

namespace mercalo::servicos {

namespace {

// round(parte ÷ meta × 1000) ÷ 10, halves away from zero; null without a goal.
Json percentagem_da_meta(int64_t parte, int64_t meta) {
  // A part of 12345 against a goal of 100000 becomes 123.45, rounds to 123 and gives 12.3. The
  // result may pass 100.
  if (meta < 1) return nullptr;
  return std::round(double(parte) / double(meta) * 1000.0) / 10.0;
}

struct HoraTv {
  int64_t hoje = 0, semana_passada = 0;
};

}  // namespace

Json painel_tv(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  const std::optional<int64_t> armazem = armazem_da_sessao(estado);
  // f narrows queries over documentos and g the one over armazens. They must stay in step, or one
  // store's sales would be set against every store's goals.
  const std::string f = filtro_armazem(armazem);
  const std::string g = armazem ? " AND a.id = " + std::to_string(*armazem) : std::string();
  const std::string r(REGRA_VENDAS), sinal(SINAL_VENDA);

  // The day is read once and the other dates derive from it, so the queries agree on what today
  // is.
  const std::string hoje = hoje_iso();
  const std::string inicio_mes = hoje.substr(0, 7) + "-01";
  const Data dia_hoje = *ler_data_iso(hoje);
  const int64_t dia = static_cast<int64_t>(static_cast<unsigned>(dia_hoje.day()));
  const int64_t dias_mes = static_cast<int64_t>(
      static_cast<unsigned>(std::chrono::year_month_day_last(dia_hoje.year(), dia_hoje.month() / std::chrono::last).day()));
  // Going through sys_days lets the subtraction cross into the previous month: day 3 less 7 days
  // falls there.
  const std::string semana_passada = data_iso(Data(std::chrono::sys_days(dia_hoje) - std::chrono::days(7)));

  auto c = estado.pool.obter();
  // One pass over the month's sales, by warehouse, gives today's and the
  // month's totals and every store's figures (today's date lies in the month).
  struct SomasTv {
    int64_t hoje = 0, hoje_docs = 0, mes = 0, mes_docs = 0;
  };
  std::map<int64_t, SomasTv> por_armazem;  // documents without a warehouse count in the totals only
  SomasTv todas;
  {
    auto st = c.consultar("SELECT d.armazem_id, SUM(CASE WHEN d.data_emissao = ?1 THEN " + sinal +
                              " * d.total ELSE 0 END), SUM(d.data_emissao = ?1), SUM(" + sinal +
                              " * d.total), COUNT(*) FROM documentos d WHERE " + r + " AND d.data_emissao >= ?2" + f +
                              " GROUP BY d.armazem_id",
                          {hoje, inicio_mes});
    while (st.passo()) {
      const SomasTv somas{st.inteiro(1), st.inteiro(2), st.inteiro(3), st.inteiro(4)};
      todas.hoje += somas.hoje;
      todas.hoje_docs += somas.hoje_docs;
      todas.mes += somas.mes;
      todas.mes_docs += somas.mes_docs;
      // The totals above have already taken this row, so a null warehouse is lost only to the
      // store list.
      if (!st.nulo(0)) por_armazem[st.inteiro(0)] = somas;
    }
  }
  const int64_t hoje_total = todas.hoje, hoje_docs = todas.hoje_docs, mes_total = todas.mes, mes_docs = todas.mes_docs;

  HoraTv horas[24];
  {
    // Last week's day may lie in the previous month, outside the pass above, so the hours need a
    // query of their own.
    auto st = c.consultar("SELECT d.data_emissao, CAST(substr(d.data_hora, 12, 2) AS INTEGER) AS h, SUM(" + sinal +
                              " * d.total) FROM documentos d WHERE " + r + " AND d.data_emissao IN (?1, ?2)" + f +
                              " GROUP BY d.data_emissao, h",
                          {hoje, semana_passada});
    while (st.passo()) {
      const int64_t h = st.inteiro(1);
      // Rows whose hour is missing or not between 0 and 23 would index outside horas. They are
      // left out of the chart but still count in the day's total.
      if (st.nulo(1) || h < 0 || h > 23) continue;
      (st.texto(0) == hoje ? horas[h].hoje : horas[h].semana_passada) += st.inteiro(2);
    }
  }
  const std::string agora = agora_iso();
  // Positions 11 and 12 here, counted from 0, are the characters SQL reads with substr(..., 12,
  // 2), counted from 1.
  const int hora_atual = std::clamp(std::stoi(agora.substr(11, 2)), 0, 23);
  int64_t semana_passada_ate_agora = 0;
  // The current hour counts in full: at 14:20 last week's hours 0 to 14 are added.
  for (int h = 0; h <= hora_atual; ++h) semana_passada_ate_agora += horas[h].semana_passada;

  const auto metas = ler_metas_tv(estado.pool);
  struct LojaTv {
    int64_t id;
    std::string nome;
    int64_t hoje, mes, meta;
    Json percentagem;
  };
  std::vector<LojaTv> lojas;
  {
    auto st = c.consultar("SELECT a.id, a.nome FROM armazens a WHERE a.ativo = 1" + g + " ORDER BY a.id");
    while (st.passo()) {
      LojaTv l{st.inteiro(0), st.texto(1), 0, 0, 0, nullptr};
      // A store with no sales this month has no entry and keeps the zeros it was built with.
      if (auto v = por_armazem.find(l.id); v != por_armazem.end()) {
        l.hoje = v->second.hoje;
        l.mes = v->second.mes;
      }
      if (auto m = metas.find(l.id); m != metas.end()) l.meta = m->second;
      l.percentagem = percentagem_da_meta(l.mes, l.meta);
      lojas.push_back(std::move(l));
    }
  }
  // Stores without a goal get -1, which places them after a store that has a goal and has sold
  // nothing.
  auto chave_de_ordem = [](const LojaTv& l) { return l.percentagem.is_null() ? -1.0 : l.percentagem.get<double>(); };
  // Percentages are compared after rounding to one decimal, so 50.01 and 50.04 tie and the larger
  // month total goes first. Stores still equal keep the id order of the query, which is why the
  // sort is stable.
  std::stable_sort(lojas.begin(), lojas.end(), [&](const LojaTv& a, const LojaTv& b) {
    const double pa = chave_de_ordem(a), pb = chave_de_ordem(b);
    if (pa != pb) return pa > pb;
    return a.mes > b.mes;
  });
  int64_t meta_mes = 0;
  Json lojas_json = Json::array();
  for (const auto& l : lojas) {
    // The month's goal adds up only the stores listed, that is the active ones the session may
    // see.
    meta_mes += l.meta;
    lojas_json.push_back({{"hoje", l.hoje}, {"id", l.id}, {"mes", l.mes}, {"meta", l.meta}, {"nome", l.nome},
                          {"percentagem", l.percentagem}});
  }

  // The latest sales walk the table backwards by id and stop at the twelfth;
  // an index on the type would make SQLite gather and sort every sale first.
  Json ultimas = c.linhas(
      "SELECT d.numero_doc AS numero, d.data_hora AS quando, " + sinal +
      " * d.total AS total, a.nome AS loja, "
      "(SELECT l.descricao FROM documento_linhas l WHERE l.documento_id = d.id ORDER BY l.id LIMIT 1) AS artigo, "
      "(SELECT COUNT(*) FROM documento_linhas l WHERE l.documento_id = d.id) AS artigos "
      "FROM documentos d NOT INDEXED LEFT JOIN armazens a ON a.id = d.armazem_id WHERE " +
      r + f + " ORDER BY d.id DESC LIMIT 12");
  // Lines with an article id are grouped by it; lines without one are grouped by their
  // description.
  Json top = c.linhas("SELECT l.descricao, SUM(" + sinal + " * l.quantidade) AS quantidade, SUM(" + sinal +
                          " * l.total) AS total FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id "
                          "WHERE " + r + " AND d.data_emissao = ?" + f +
                          " GROUP BY COALESCE(l.artigo_id, l.descricao) ORDER BY total DESC LIMIT 5",
                      {hoje});
  const auto empresa = c.texto("SELECT nome FROM empresa WHERE id = 1");

  Json horas_json = Json::array();
  for (int h = 0; h < 24; ++h)
    horas_json.push_back({{"hoje", horas[h].hoje}, {"hora", h}, {"semana_passada", horas[h].semana_passada}});
  // On day 10 of a 30-day month, sales of 300000 project to 900000, and a goal of 900000 has an
  // ideal pace of 300000 by now. Multiplying before dividing matters: 10 / 30 in integers would be
  // 0.
  Json mes = {{"documentos", mes_docs},
              {"meta", meta_mes},
              {"percentagem", percentagem_da_meta(mes_total, meta_mes)},
              {"projeccao", dias_mes * mes_total / std::max<int64_t>(dia, 1)},
              {"ritmo_ideal", meta_mes >= 1 ? meta_mes * dia / dias_mes : 0},
              {"total", mes_total}};
  return {{"agora", agora},
          {"dia", dia},
          {"dias_mes", dias_mes},
          {"empresa", empresa ? Json(*empresa) : Json(nullptr)},
          {"hoje", {{"documentos", hoje_docs}, {"semana_passada_ate_agora", semana_passada_ate_agora}, {"total", hoje_total}}},
          {"horas", horas_json},
          {"loja_unica", armazem.has_value()},
          {"lojas", lojas_json},
          {"mes", mes},
          {"top", top},
          {"ultimas", ultimas}};
}

}  // namespace mercalo::servicos

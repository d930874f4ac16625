#include "services/documentos/listar.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "db/pool.h"
#include "services/documentos/emissao/creditaveis.h"

namespace mercalo::servicos {

namespace {

// A text filter trimmed; none when absent or blank.
std::optional<std::string> texto_do_filtro_documentos(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::string t(aparar_unicode(*v));
  if (t.empty()) return std::nullopt;
  return t;
}

Json quantidade_creditavel_json(double q) { return std::isfinite(q) ? Json(q) : Json(nullptr); }

// The FROM and WHERE of the list for a filter, and its bound values: the page
// of rows and the count and totals of the whole filter read the same rows.
struct FiltroSql {
  std::string texto;
  std::vector<db::Parametro> ps;
  // The filter's dates of issue alone, written for the alias `e`.
  std::string datas;
  std::vector<db::Parametro> ps_datas;
};

FiltroSql filtro_sql(const Sessao& s, const rpc::documentos::Filtro& f) {
  FiltroSql r{
      " FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
      "JOIN utilizadores u ON u.id = d.utilizador_id WHERE 1 = 1",
      {}};
  auto texto = [&](const std::optional<std::string>& v, std::string_view condicao) {
    if (auto t = texto_do_filtro_documentos(v)) {
      r.texto += condicao;
      r.ps.emplace_back(std::move(*t));
    }
  };
  texto(f.tipo, " AND d.tipo_codigo = ?");
  texto(f.classe, " AND t.classe = ?");
  auto data = [&](const std::optional<std::string>& v, std::string_view condicao) {
    if (auto t = texto_do_filtro_documentos(v)) {
      r.texto += " AND d.";
      r.texto += condicao;
      r.datas += " AND e.";
      r.datas += condicao;
      r.ps.emplace_back(*t);
      r.ps_datas.emplace_back(std::move(*t));
    }
  };
  data(f.de, "data_emissao >= ?");
  data(f.ate, "data_emissao <= ?");
  if (auto q = texto_do_filtro_documentos(f.q)) {
    r.texto += " AND (d.numero_doc LIKE ? OR d.entidade_nome LIKE ? OR d.entidade_nif LIKE ? "
               "OR IFNULL(d.doc_externo, '') LIKE ?)";
    const std::string padrao = "%" + *q + "%";
    for (int i = 0; i < 4; ++i) r.ps.emplace_back(padrao);
  }
  if (f.entidade_id) {
    r.texto += " AND d.entidade_id = ?";
    r.ps.emplace_back(*f.entidade_id);
  }
  texto(f.estado, " AND d.estado = ?");
  texto(f.grupo, " AND t.grupo = ?");
  if (s.armazem_id) {
    r.texto += " AND d.armazem_id = ?";
    r.ps.emplace_back(*s.armazem_id);
  }
  return r;
}

// The earliest (MIN) or latest (MAX) time of the documents of the filter's
// dates of issue, a day at a time: each day present and its first or last
// time are one step each in the index of dates and times, so a year's range
// costs its days, not its documents. Binds the filter's dates twice.
std::string hora_extrema_das_datas(const FiltroSql& filtro, std::string_view agregado) {
  const std::string a(agregado);
  return "(WITH RECURSIVE dias_do_filtro(dia) AS (SELECT MIN(e.data_emissao) FROM documentos e WHERE 1 = 1" +
         filtro.datas +
         " UNION ALL SELECT (SELECT MIN(e.data_emissao) FROM documentos e WHERE e.data_emissao > dias_do_filtro.dia" +
         filtro.datas + ") FROM dias_do_filtro WHERE dia IS NOT NULL) SELECT " + a + "((SELECT " + a +
         "(e.data_hora) FROM documentos e WHERE e.data_emissao = dias_do_filtro.dia)) FROM dias_do_filtro)";
}

SqlDaPagina pagina_sql(const FiltroSql& filtro, const rpc::documentos::Filtro& f) {
  SqlDaPagina r{
      "SELECT d.id, d.numero_doc, d.tipo_codigo, t.descricao AS tipo_desc, t.classe, t.grupo, d.data_emissao, "
      "d.data_hora, d.data_vencimento, d.entidade_id, d.entidade_nome, d.entidade_nif, d.total_liquido, "
      "d.total_iva, d.total, d.total_retencao, d.valor_pendente, d.estado, d.hash_controlo, d.doc_externo, "
      "d.importado, u.nome AS utilizador" +
          filtro.texto,
      filtro.ps};
  // The list walks the documents' times (data_hora) newest first, while its
  // dates filter the dates of issue, which need not follow the times. The
  // earliest and latest times of the range's documents bound that walk: a
  // page reads its own rows, instead of sorting again every row of the range
  // left after it, or walking past the documents outside the range.
  auto limite = [&](std::string_view condicao, std::string_view agregado) {
    r.sql += condicao;
    r.sql += hora_extrema_das_datas(filtro, agregado);
    for (int vez = 0; vez < 2; ++vez) r.ps.insert(r.ps.end(), filtro.ps_datas.begin(), filtro.ps_datas.end());
  };
  if (!filtro.datas.empty()) {
    limite(" AND d.data_hora >= ", "MIN");
    if (!f.apos) limite(" AND d.data_hora <= ", "MAX");  // after a row, that row bounds it above
  }
  // Keyset paging: the next page starts after the values the one before ended
  // on, in the list's order (newest first, equal times highest id first), so a
  // document issued, changed or removed meanwhile neither repeats nor hides a row.
  if (f.apos) {
    r.sql += " AND (d.data_hora, d.id) < (?, ?)";
    r.ps.emplace_back(f.apos->data_hora);
    r.ps.emplace_back(f.apos->id);
  }
  r.sql += " ORDER BY d.data_hora DESC, d.id DESC LIMIT ?";
  r.ps.emplace_back(f.limite.value_or(1000));
  return r;
}

}  // namespace

SqlDaPagina documentos_pagina_sql(const Sessao& s, const rpc::documentos::Filtro& f) {
  return pagina_sql(filtro_sql(s, f), f);
}

RespostaJson documentos_listar(EstadoApp& estado, const rpc::documentos::Filtro& f) {
  const Sessao s = sessao_obrigatoria(estado);
  const FiltroSql filtro = filtro_sql(s, f);
  const auto [sql, ps] = pagina_sql(filtro, f);
  if (!f.resumo) return RespostaJson::de_texto(estado.pool.obter().linhas_texto(sql, ps).texto);

  // The rows with the count of the whole filter and its totals per type,
  // class and state (both read in one snapshot), whatever the page's size.
  auto leitura = db::iniciar_leitura(estado.pool);
  const Json totais = leitura.linhas(
      "SELECT d.tipo_codigo, t.classe, d.estado, COUNT(*) AS quantos, SUM(d.total) AS total" + filtro.texto +
          " GROUP BY d.tipo_codigo, t.classe, d.estado ORDER BY d.tipo_codigo, t.classe, d.estado",
      filtro.ps);
  int64_t quantos = 0;
  for (const auto& t : totais) quantos += t["quantos"].get<int64_t>();
  std::string r = "{\"linhas\":" + leitura.linhas_texto(sql, ps).texto;
  r += ",\"quantos\":" + std::to_string(quantos);
  r += ",\"totais\":" + json_compacto(totais) + "}";
  return RespostaJson::de_texto(std::move(r));
}

Json documentos_creditavel(EstadoApp& estado, const rpc::documentos::IdIn& in) {
  sessao_obrigatoria(estado);
  emissao::Creditaveis c;
  {
    auto leitura = db::iniciar_leitura(estado.pool);
    c = emissao::linhas_creditaveis(leitura, in.id);
  }
  Json artigos = Json::array();
  for (const auto& [artigo, l] : c.artigos)
    artigos.push_back({{"artigo_id", artigo},
                       {"descricao", l.descricao},
                       {"facturado", quantidade_creditavel_json(l.facturado)},
                       {"creditado", quantidade_creditavel_json(l.creditado)},
                       {"disponivel", quantidade_creditavel_json(std::max(l.facturado - l.creditado, 0.0))},
                       {"valor_facturado", l.valor_facturado},
                       {"valor_creditado", l.valor_creditado},
                       {"valor_disponivel", std::max<int64_t>(l.valor_facturado - l.valor_creditado, 0)}});
  return {{"artigos", std::move(artigos)},
          {"total", c.total},
          {"creditado", c.creditado},
          {"disponivel", std::max<int64_t>(c.total - c.creditado, 0)}};
}

Json documentos_auxiliares(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  Json r = Json::object();
  r["prazos"] = c.linhas("SELECT * FROM prazos_pagamento ORDER BY dias");
  r["retencoes"] = c.linhas("SELECT * FROM retencoes WHERE ativo = 1 ORDER BY codigo");
  r["moedas"] = c.linhas("SELECT * FROM moedas WHERE ativo = 1 ORDER BY codigo = 'AOA' DESC, codigo");
  r["tipos_custo"] = c.linhas("SELECT * FROM tipos_custo ORDER BY descricao");
  return r;
}

}  // namespace mercalo::servicos

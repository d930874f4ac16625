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

}  // namespace

RespostaJson documentos_listar(EstadoApp& estado, const rpc::documentos::Filtro& f) {
  const Sessao s = sessao_obrigatoria(estado);
  std::string sql =
      "SELECT d.id, d.numero_doc, d.tipo_codigo, t.descricao AS tipo_desc, t.classe, t.grupo, d.data_emissao, "
      "d.data_hora, d.data_vencimento, d.entidade_id, d.entidade_nome, d.entidade_nif, d.total_liquido, "
      "d.total_iva, d.total, d.total_retencao, d.valor_pendente, d.estado, d.hash_controlo, d.doc_externo, "
      "d.importado, u.nome AS utilizador FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
      "JOIN utilizadores u ON u.id = d.utilizador_id WHERE 1 = 1";
  std::vector<db::Parametro> ps;
  auto texto = [&](const std::optional<std::string>& v, std::string_view condicao) {
    if (auto t = texto_do_filtro_documentos(v)) {
      sql += condicao;
      ps.emplace_back(std::move(*t));
    }
  };
  texto(f.tipo, " AND d.tipo_codigo = ?");
  texto(f.classe, " AND t.classe = ?");
  texto(f.de, " AND d.data_emissao >= ?");
  texto(f.ate, " AND d.data_emissao <= ?");
  if (auto q = texto_do_filtro_documentos(f.q)) {
    sql += " AND (d.numero_doc LIKE ? OR d.entidade_nome LIKE ? OR d.entidade_nif LIKE ? "
           "OR IFNULL(d.doc_externo, '') LIKE ?)";
    const std::string padrao = "%" + *q + "%";
    for (int i = 0; i < 4; ++i) ps.emplace_back(padrao);
  }
  if (f.entidade_id) {
    sql += " AND d.entidade_id = ?";
    ps.emplace_back(*f.entidade_id);
  }
  texto(f.estado, " AND d.estado = ?");
  texto(f.grupo, " AND t.grupo = ?");
  if (s.armazem_id) {
    sql += " AND d.armazem_id = ?";
    ps.emplace_back(*s.armazem_id);
  }
  sql += " ORDER BY d.data_hora DESC, d.id DESC LIMIT ?";
  ps.emplace_back(f.limite.value_or(1000));
  return RespostaJson::de_texto(estado.pool.obter().linhas_texto(sql, ps).texto);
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

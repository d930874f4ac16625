/*
 * Builds the shared SELECT for article rows as text; callers choose the placeholder numbers, bind
 * the values and append their own clauses, starting with a space.
 */
#include "services/catalogo/artigos_sql.h"

namespace mercalo::servicos {

std::string sql_artigos(int p_armazem, int p_hoje) {
  const std::string a = "?" + std::to_string(p_armazem), h = "?" + std::to_string(p_hoje);
  // Numbered placeholders let one bound date serve both promotion limits, which are inclusive,
  // with a null or empty limit left open. The stock condition sits in the join, so articles
  // without stock in that warehouse still appear, with 0.
  return "SELECT a.*, t.percentagem AS taxa_pct, t.descricao AS taxa_desc, u.abreviatura AS unidade, "
         "fo.alterado_em AS foto, f.descricao AS familia, sf.descricao AS subfamilia, "
         "COALESCE(s.quantidade, 0) AS stock, "
         "CASE WHEN a.pvp1 IS NOT NULL AND CAST(ROUND(a.pvp1 * 100.0 / (100 + t.percentagem)) AS INTEGER) = a.preco1 "
         "THEN a.pvp1 ELSE CAST(ROUND(a.preco1 * (1 + t.percentagem / 100.0)) AS INTEGER) END AS preco1_iva, "
         "CASE WHEN a.promo_desconto > 0 AND COALESCE(a.promo_inicio, '') <= " + h +
         " AND (a.promo_fim IS NULL OR a.promo_fim = '' OR a.promo_fim >= " + h +
         ") THEN a.promo_desconto ELSE 0 END AS promo_atual "
         "FROM artigos a JOIN taxas_iva t ON t.id = a.taxa_iva_id "
         "LEFT JOIN unidades u ON u.id = a.unidade_id "
         "LEFT JOIN familias f ON f.id = a.familia_id "
         "LEFT JOIN subfamilias sf ON sf.id = a.subfamilia_id "
         "LEFT JOIN stock s ON s.artigo_id = a.id AND s.armazem_id = " + a +
         " LEFT JOIN artigo_fotos fo ON fo.artigo_id = a.id";
}

}  // namespace mercalo::servicos

// The one article read query: every method that returns whole article rows
// runs it with its own WHERE clause, so the front-end always receives the
// same columns.
#pragma once
#include <string>

namespace mercalo::servicos {

// All columns of `artigos` plus taxa_pct, taxa_desc, unidade, foto, familia,
// subfamilia, stock (in the warehouse bound as ?`p_armazem`), preco1_iva and
// promo_atual (as of the date bound as ?`p_hoje`, "%Y-%m-%d"). Articles
// whose VAT rate row is missing are never returned.
std::string sql_artigos(int p_armazem, int p_hoje);

}  // namespace mercalo::servicos

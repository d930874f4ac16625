// Pricing the lines of an issue: coupon, global discount, promotions, the
// unit price by the entity's price level, VAT-inclusive or net prices, line
// amounts, the global discount in cêntimos and the extra purchase costs.
#pragma once
#include "db/conexao.h"
#include "services/documentos/emissao/contexto.h"

namespace mercalo::emissao {

// What the lines changed that a supervisor may have to authorise.
struct Alteracoes {
  bool exige_autorizacao = false;  // a new sale, order or transport note
  bool preco_alterado = false;
  bool desconto_dado = false;
  double maior_desconto = 0;  // the largest combined line discount, percent
};

// Fills e.linhas, e.custos and the coupon and global discount of `e`.
Alteracoes precificar_linhas(db::Executor& tx, Emissao& e);

// The coupon again, now against the purchase before its own discount (its
// minimum purchase among the rules). Runs once the totals are known.
void verificar_minimo_cupao(db::Executor& tx, const Emissao& e);

}  // namespace mercalo::emissao

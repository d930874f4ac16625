// The payments of an issued document: foreign-currency cash, change, balance
// compensation and the payment rows.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/pool.h"

namespace mercalo::emissao {

// One payment as the caller sent it.
struct PagamentoPedido {
  std::string modo;
  int64_t valor = 0;
  std::optional<std::string> moeda;
  std::optional<int64_t> valor_moeda;
};

// A payment line in cêntimos of kwanza.
struct LinhaPagamento {
  std::string modo;
  int64_t valor = 0;
};

// The foreign-currency detail of a line: the currency as typed (trimmed), its
// cêntimos and the kwanzas per unit.
struct PagamentoMoeda {
  std::string moeda;
  int64_t valor_moeda = 0;
  double cambio = 0;
};

// The payment lines and, at the same position, the currency detail of each
// (none for a kwanza line).
struct Pagamentos {
  std::vector<LinhaPagamento> linhas;
  std::vector<std::optional<PagamentoMoeda>> moedas;
};

// The foreign-currency detail of line `i`, none for a kwanza line.
const PagamentoMoeda* moeda_estrangeira(const Pagamentos& pagamentos, size_t i);

// Kwanza payments above zero pass; foreign ones become cash lines at the
// day's rate of an active currency (only in cash, only on types paid on the
// spot); foreign ones without an amount are dropped. A mode that does not
// exist: "O modo de pagamento «{}» não existe."
Pagamentos validar_moeda_estrangeira(db::Executor& c, const std::vector<PagamentoPedido>& pedidos, bool pago_no_acto);

// The sum paid with an entity's advance or credit (mode "CS").
int64_t valor_compensado(const std::vector<LinhaPagamento>& linhas);

// Takes the change (above zero) from the first kwanza cash line that covers
// it, else the first cash line that does; "O troco só pode ser dado em
// numerário." when none does.
void validar_troco(Pagamentos& pagamentos, int64_t troco);

// One `documento_pagamentos` row per line, in order.
void inserir_pagamento(db::Executor& tx, int64_t documento_id, const Pagamentos& pagamentos);

}  // namespace mercalo::emissao

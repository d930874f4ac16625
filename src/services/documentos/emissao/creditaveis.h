// What an invoice still has to credit: per article, what was invoiced and
// what earlier credit documents (not cancelled) already took.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "db/pool.h"

namespace mercalo::emissao {

struct LinhaCreditavel {
  std::string descricao;
  double facturado = 0;
  int64_t valor_facturado = 0;
  int64_t preco_unitario = 0;
  std::optional<int64_t> pvp_unitario;
  double desconto_pct = 0;
  double creditado = 0;
  int64_t valor_creditado = 0;
};

struct Creditaveis {
  std::map<int64_t, LinhaCreditavel> artigos;  // by article id
  int64_t total = 0;                           // the invoice's total
  int64_t creditado = 0;                       // total of its credit documents
};

// Lines without an article are never creditable; an article credited but not
// on the invoice is ignored. A missing invoice is a database error.
Creditaveis linhas_creditaveis(db::Executor& c, int64_t documento_id);

}  // namespace mercalo::emissao

// The purchase suggestion: which stock articles to order and how many, from
// the sales of the last days, the stock on hand, what is already on order and
// each article's minimum and maximum, with the supplier and cost of its last
// purchase.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "rpc/records/compras.h"
#include "state/estado.h"

namespace mercalo::servicos {

// One suggested article, before it becomes a JSON line.
struct LinhaSugestao {
  int64_t artigo_id = 0;
  std::string referencia, descricao;
  double stock = 0, encomendado = 0, minimo = 0, maximo = 0, media = 0, sugerido = 0;
  int64_t custo = 0;
  std::optional<int64_t> fornecedor_id;
  std::optional<std::string> fornecedor;
  bool abaixo = false;
};

// Stable: by supplier name (byte order; "~" for an article never bought),
// then by description; ties keep their order.
void ordenar_sugestao(std::vector<LinhaSugestao>& linhas);

// {dias, cobertura, linhas}: `dias` of sales (30 when absent), `cobertura`
// days to cover (15 when absent), both held to 1..365.
Json compras_sugestao(EstadoApp& estado, const rpc::compras::SugestaoIn& in);

}  // namespace mercalo::servicos

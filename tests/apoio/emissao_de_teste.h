// A shop ready to issue documents: the certification number set, two
// articles at 14 % with stock in warehouse 1 (Arroz at 1 000, Feijão at
// 2 000 cêntimos without VAT), an identified customer and helpers to build
// requests and read rows.
#pragma once
#include <cstdint>
#include <string>

#include "apoio/loja_de_teste.h"
#include "core/json.h"

namespace mercalo::teste {

class LojaDeEmissao : public LojaDeTeste {
 public:
  LojaDeEmissao();

  int64_t arroz = 0;    // preco1 1 000, 100 in stock
  int64_t feijao = 0;   // preco1 2 000, 100 in stock
  int64_t cliente = 0;  // "Cliente Bom", a customer

  // {"artigo_id", "quantidade"} and, when given, "desconto_pct".
  static Json linha(int64_t artigo, double quantidade, std::optional<double> desconto = std::nullopt);
  static Json pagamento(const std::string& modo, int64_t valor);

  Json emitir(const Json& pedido) { return chamar("documentos.emitir", pedido); }
  std::string recusa(const Json& pedido) { return erro("documentos.emitir", pedido); }

  double stock(int64_t artigo, int64_t armazem = 1);
  int64_t inteiro(const std::string& sql, int64_t id);
};

}  // namespace mercalo::teste

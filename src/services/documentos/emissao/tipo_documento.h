// A document type as issuing reads it, the permission each type needs and
// the prices-with-VAT switch.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/pool.h"
#include "state/estado.h"

namespace mercalo::emissao {

// A row of `tipos_documento`; each flag is true only when the stored
// integer is 1.
struct TipoDoc {
  std::string codigo;
  std::string descricao;
  std::string classe;  // VENDA, COMPRA, STOCK, RECIBO, PROFORMA, TRANSPORTE, COMPRA_DOC, PAGAMENTO, ADIANTAMENTO
  std::string grupo;   // VENDAS, COMPRAS, STOCK
  std::optional<std::string> entidade;  // "C", "F" or none (internal)
  int64_t stock = 0;                    // -1 out, 0 none, 1 in, 2 transfer, 3 inventory
  int64_t conta_corrente = 0;           // 1 debit, -1 credit, 0 none
  int64_t validade_dias = 0;
  bool pago_no_acto = false;
  bool assinado = false;
  bool credito = false;
  bool externo = false;
};

// The permission name that issuing a type needs (the code compared exactly).
std::string_view permissao_de_emissao(std::string_view codigo);
// exigir_permissao with that name.
void permissao_do_tipo(const EstadoApp& estado, std::string_view codigo);

// The active type with this code, or "Tipo de documento inválido: {codigo}".
TipoDoc ler_tipo_documento(db::Executor& c, std::string_view codigo);

// Whether documents of the type go to the tax authority's electronic
// invoicing: FT, FR, NC, ND, AF and RC.
bool tipo_de_facturacao_electronica(std::string_view codigo);

// Whether sales prices are typed with VAT: config vendas.precos_com_iva is "1".
bool precos_com_iva(db::Executor& c);

}  // namespace mercalo::emissao

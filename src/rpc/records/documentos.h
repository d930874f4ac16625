// Argument records of document issue and of reading one document.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "rpc/decodificador.h"

namespace mercalo::rpc::documentos {

// One document line. Money in cêntimos, quantities and percentages as numbers.
struct LinhaIn {
  std::optional<int64_t> artigo_id;
  std::optional<std::string> descricao;
  double quantidade = 0;
  std::optional<int64_t> preco_unitario;  // without VAT
  std::optional<int64_t> pvp_unitario;    // with VAT
  std::optional<double> desconto_pct;
  std::optional<std::string> lote;
  std::optional<std::string> validade;
};

// One payment received or made; `moeda` and `valor_moeda` may be left off the end of an array.
struct PagamentoIn {
  std::string modo;
  int64_t valor = 0;
  std::optional<std::string> moeda;
  std::optional<int64_t> valor_moeda;  // cêntimos of the foreign currency
};

// One earlier document settled by a receipt or a payment.
struct LiquidarIn {
  int64_t documento_id = 0;
  int64_t valor = 0;
};

// One withholding at source; `valor` may be left off the end of an array.
struct RetencaoIn {
  std::string codigo;
  std::optional<double> percentagem;
  std::optional<int64_t> valor;
};

// One extra purchase cost.
struct CustoIn {
  std::string tipo;
  std::optional<std::string> descricao;
  int64_t valor = 0;
};

// Number and date of a document first written by hand.
struct ManualIn {
  std::string numero;
  std::string data;
};

// documentos.emitir; also built by the recurring-contract billing run.
// Only `tipo` is required in an object. In an array every position must be
// there, except that the lists and `cupao` fall back to empty/none when the
// array ends before them; `vendedor_id` and `endereco_entrega` have no such
// fallback, so a short array always fails.
struct EmitirIn {
  std::string tipo;
  std::optional<int64_t> entidade_id;
  std::optional<std::string> data_vencimento;
  std::optional<int64_t> armazem_id;
  std::optional<int64_t> armazem_destino_id;
  std::vector<LinhaIn> linhas;
  std::vector<PagamentoIn> pagamentos;
  std::vector<LiquidarIn> liquidar;
  std::vector<RetencaoIn> retencoes;
  std::optional<double> desconto_global_pct;
  std::optional<int64_t> desconto_global_valor;
  std::optional<int64_t> doc_origem_id;
  std::optional<std::string> observacoes;
  std::optional<std::string> autorizacao_pin;
  std::optional<std::string> doc_externo;
  std::optional<std::string> doc_externo_hash;
  std::optional<std::string> doc_externo_data;
  std::optional<std::string> deducao_tipo;
  std::optional<std::string> motivo;
  std::optional<std::string> referencia;
  std::optional<std::string> prazo;
  std::optional<Json> transporte;  // any JSON value, held unchanged
  std::optional<std::string> moeda;
  std::optional<double> cambio;
  std::vector<CustoIn> custos;
  std::optional<std::string> serie;
  std::optional<ManualIn> manual;
  std::optional<int64_t> valor;  // amount of an advance receipt
  std::optional<std::string> cupao;
  std::optional<int64_t> vendedor_id;
  std::optional<std::string> endereco_entrega;
  // The key the till gives a sale when it starts: an issue already committed
  // under it answers with that document instead of issuing again.
  std::optional<std::string> idempotencia;
};

// documentos.obter
struct IdIn {
  int64_t id = 0;
};

// documentos.porChave
struct ChaveIn {
  std::string chave;
};

const Registo<LinhaIn>& registo(tag<LinhaIn>);
const Registo<ChaveIn>& registo(tag<ChaveIn>);
const Registo<PagamentoIn>& registo(tag<PagamentoIn>);
const Registo<LiquidarIn>& registo(tag<LiquidarIn>);
const Registo<RetencaoIn>& registo(tag<RetencaoIn>);
const Registo<CustoIn>& registo(tag<CustoIn>);
const Registo<ManualIn>& registo(tag<ManualIn>);
const Registo<EmitirIn>& registo(tag<EmitirIn>);
const Registo<IdIn>& registo(tag<IdIn>);

}  // namespace mercalo::rpc::documentos

// Argument records of the reports.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rpc/decodificador.h"

namespace mercalo::rpc::relatorios {

// relatorios.vendas
struct VendasIn {
  std::string de;
  std::string ate;
  std::string agrupar;
  std::optional<int64_t> entidade_id;
  std::optional<int64_t> posto_id;
  std::optional<int64_t> armazem_id;
  std::optional<std::string> canal;
  // Only the first rows of the grouping, the others summed into one row.
  std::optional<int64_t> primeiras;
};

// relatorios.sintese
struct SinteseIn {
  int32_t ano = 0;
  std::optional<int64_t> posto_id;
  std::optional<int64_t> armazem_id;
  std::optional<std::string> canal;
};

// relatorios.top
struct TopIn {
  std::optional<std::string> tipo;
  std::optional<std::string> periodo;
  std::optional<std::string> ordem;
  std::optional<int64_t> n;
};

// relatorios.irtCGuardar
struct TaxaIn {
  double taxa = 0;
};

// relatorios.stock: `armazem_id` may be null but its array position must be there.
struct StockIn {
  std::optional<int64_t> armazem_id;
  std::string situacao;
  std::optional<int64_t> dias;
  // Only the first rows of the report (a screen draws them while the whole comes).
  std::optional<int64_t> limite;
};

// relatorios.rastreio
struct RastreioIn {
  std::optional<std::string> lote;
  std::optional<int64_t> artigo_id;
};

// relatorios.fornecedores
struct FornecedorIn {
  std::string de;
  std::string ate;
  std::optional<int64_t> entidade_id;
};

const Registo<VendasIn>& registo(tag<VendasIn>);
const Registo<SinteseIn>& registo(tag<SinteseIn>);
const Registo<TopIn>& registo(tag<TopIn>);
const Registo<TaxaIn>& registo(tag<TaxaIn>);
const Registo<StockIn>& registo(tag<StockIn>);
const Registo<RastreioIn>& registo(tag<RastreioIn>);
const Registo<FornecedorIn>& registo(tag<FornecedorIn>);

}  // namespace mercalo::rpc::relatorios

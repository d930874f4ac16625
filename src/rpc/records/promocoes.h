// Argument records of coupons, promotion rules and the promotion calculation.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rpc/decodificador.h"

namespace mercalo::rpc::promocoes {

// promocoes.cupaoGuardar
struct CupaoIn {
  std::optional<int64_t> id;
  std::string codigo;
  std::optional<std::string> descricao;
  std::string tipo;
  // A double, so it can hold a fraction, which valor_minimo cannot.
  double valor = 0;
  int64_t valor_minimo = 0;
  std::optional<std::string> data_inicio;
  std::optional<std::string> data_fim;
  // nullopt when not sent, so no number, 0 included, has to stand for a missing value.
  std::optional<int64_t> utilizacoes_max;
  bool ativo = true;
};

// promocoes.regraGuardar
struct RegraIn {
  std::optional<int64_t> id;
  std::string descricao;
  std::string tipo;
  std::optional<int64_t> artigo_id;
  std::optional<int64_t> familia_id;
  // leve, pague and quantidade_min are held to the kQuantidade range when sent. Being doubles,
  // they are not tied to whole units.
  std::optional<double> leve;
  std::optional<double> pague;
  std::optional<double> quantidade_min;
  std::optional<double> desconto_pct;
  std::optional<std::string> hora_inicio;
  std::optional<std::string> hora_fim;
  std::optional<std::string> dias_semana;
  std::optional<std::string> data_inicio;
  std::optional<std::string> data_fim;
  bool ativo = true;
};

// One cart line.
struct CalcLinhaIn {
  int64_t artigo_id = 0;
  // The 0 does not stand in for a missing key, since the table requires quantidade and gives it a
  // range.
  double quantidade = 0;
};

// promocoes.calcular: the promotions that apply to a cart.
struct CalcularIn {
  std::vector<CalcLinhaIn> linhas;
};

// The overloads differ only in their tag type, so a table can be picked by record type without an
// object of that type.
const Registo<CupaoIn>& registo(tag<CupaoIn>);
const Registo<RegraIn>& registo(tag<RegraIn>);
const Registo<CalcLinhaIn>& registo(tag<CalcLinhaIn>);
const Registo<CalcularIn>& registo(tag<CalcularIn>);

}  // namespace mercalo::rpc::promocoes

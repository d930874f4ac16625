// Argument records of the cash till: opening, cash vouchers and closing.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rpc/decodificador.h"

namespace mercalo::rpc::caixa {

// caixa.abrir
struct AbrirIn {
  int64_t valor_inicial = 0;
};

// One line of a cash voucher.
struct MovLinhaIn {
  std::string descricao;
  std::optional<std::string> rubrica;
  int64_t valor = 0;
};

// caixa.movimento: a cash entry or withdrawal, optionally with voucher lines.
struct MovIn {
  std::string tipo;
  int64_t valor = 0;
  std::string descricao;
  std::optional<std::string> rubrica;
  std::optional<std::string> modo;
  std::optional<std::string> beneficiario;
  std::vector<MovLinhaIn> linhas;
};

// caixa.fechar: the counted total, or the count by note and coin
// (denomination -> quantity), the amounts counted per payment mode and remarks;
// all may be left out.
struct FecharIn {
  std::optional<int64_t> valor_contado;
  std::optional<std::map<std::string, int64_t>> contagem;
  std::optional<std::map<std::string, int64_t>> contado_modos;
  std::optional<std::string> observacoes;
};

const Registo<AbrirIn>& registo(tag<AbrirIn>);
const Registo<MovLinhaIn>& registo(tag<MovLinhaIn>);
const Registo<MovIn>& registo(tag<MovIn>);
const Registo<FecharIn>& registo(tag<FecharIn>);

}  // namespace mercalo::rpc::caixa

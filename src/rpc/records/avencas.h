// Argument records of recurring contracts (avenças).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rpc/decodificador.h"

namespace mercalo::rpc::avencas {

// One service line of a contract.
struct LinhaIn {
  int64_t artigo_id = 0;
  std::optional<std::string> descricao;
  double quantidade = 0;
  std::optional<int64_t> preco;
  double desconto = 0;
};

// avencas.guardar: without `id` a new contract.
struct AvencaIn {
  std::optional<int64_t> id;
  int64_t entidade_id = 0;
  std::string descricao;
  std::string periodicidade;
  std::string proxima;
  std::optional<std::string> fim;
  std::optional<std::string> prazo;
  std::optional<std::string> observacoes;
  std::optional<int64_t> vendedor_id;
  bool ativo = true;
  std::vector<LinhaIn> linhas;
};

// avencas.emitir: the contracts to bill (all due when empty) up to `ate`.
struct EmitirIn {
  std::vector<int64_t> ids;
  std::optional<std::string> ate;
};

const Registo<LinhaIn>& registo(tag<LinhaIn>);
const Registo<AvencaIn>& registo(tag<AvencaIn>);
const Registo<EmitirIn>& registo(tag<EmitirIn>);

}  // namespace mercalo::rpc::avencas

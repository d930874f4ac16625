// The treasury of the earlier product: cost centres, cash and bank accounts,
// the cash-flow history, closed cash sessions, currencies and payment terms.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "db/conexao.h"
#include "services/importacao/execucao.h"

namespace mercalo::importacao {

void importar_tesouraria(ContextoImportacao& ctx);

// The account that stands for one source account: the one already linked to
// `id_origem`, else an unlinked one of the same description (ASCII case
// folded), which is linked to it, else a new one.
int64_t garantir_conta(db::Executor& tx, const std::string& descricao, const std::string& tipo,
                       const std::optional<std::string>& banco, const std::optional<std::string>& agencia,
                       const std::optional<std::string>& numero, const std::optional<std::string>& iban,
                       const std::string& id_origem);

// The kind ("ENTRADA" or "SAIDA") and the amount in cêntimos (above 0) of a
// source cash-flow movement; none when it moves nothing.
std::optional<std::pair<std::string, int64_t>> tipo_valor_movimento(const LinhaOrigem& linha);

}  // namespace mercalo::importacao

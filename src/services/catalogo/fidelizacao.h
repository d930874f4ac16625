// Loyalty points at the counter and in the back office: settings, balances,
// the movement list, the customers with points and manual adjustments.
#pragma once
#include "core/json.h"
#include "rpc/records/fidelizacao.h"
#include "state/estado.h"

namespace mercalo::servicos {

Json fidelizacao_ajustar(EstadoApp& estado, const rpc::fidelizacao::AjusteIn& in);
Json fidelizacao_movimentos(EstadoApp& estado, const rpc::fidelizacao::EntidadeIn& in);
Json fidelizacao_clientes(EstadoApp& estado, const rpc::fidelizacao::ClientesIn& in);
Json fidelizacao_saldo(EstadoApp& estado, const rpc::fidelizacao::EntidadeIn& in);
Json fidelizacao_config_guardar(EstadoApp& estado, const rpc::fidelizacao::Cfg& in);
Json fidelizacao_config(EstadoApp& estado);

}  // namespace mercalo::servicos

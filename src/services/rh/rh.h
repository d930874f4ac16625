// Human resources: the settings and lookup tables, the employee file, the
// month's changes and salary advances, and the payroll's simulation and
// processing. The engine itself is in motor.h.
#pragma once
#include "core/json.h"
#include "rpc/records/rh.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Simulation and processing of a month's payroll.
Json rh_simular(EstadoApp& estado, const rpc::rh::MesIn& in);
Json rh_processar(EstadoApp& estado, const rpc::rh::MesIn& in);

// Settings, IRT brackets, rubric incidence and the three lookup tables.
Json rh_tabelas(EstadoApp& estado);
Json rh_config_guardar(EstadoApp& estado, const rpc::rh::ConfigIn& in);
Json rh_tabela_guardar(EstadoApp& estado, const rpc::rh::TabelaIn& in);

// The employee file.
Json rh_funcionarios(EstadoApp& estado, const rpc::rh::FiltroIn& in);
Json rh_funcionario(EstadoApp& estado, const rpc::rh::IdIn& in);
Json rh_funcionario_guardar(EstadoApp& estado, const Json& params);
Json rh_agregados(EstadoApp& estado);
Json rh_vendedores(EstadoApp& estado);

// Monthly changes and salary advances.
Json rh_alteracoes(EstadoApp& estado, const rpc::rh::MesIn& in);
Json rh_alteracao_guardar(EstadoApp& estado, const rpc::rh::AlteracaoIn& in);
Json rh_alteracao_eliminar(EstadoApp& estado, const rpc::rh::IdIn& in);
Json rh_adiantamento(EstadoApp& estado, const rpc::rh::AdiantamentoIn& in);

}  // namespace mercalo::servicos

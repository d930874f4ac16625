// Human resources: the settings and lookup tables, the employee file, the
// month's changes and salary advances, the payroll's simulation and
// processing, its runs and map, holidays, benefit periods and fees. The
// engine itself is in motor.h.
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

// Runs after processing: the list, one run with its payslips, cancelling,
// paying, and the remuneration map.
Json rh_processamentos(EstadoApp& estado);
Json rh_recibos(EstadoApp& estado, const rpc::rh::IdIn& in);
Json rh_anular(EstadoApp& estado, const rpc::rh::AnularIn& in);
Json rh_pagar(EstadoApp& estado, const rpc::rh::PagarIn& in);
Json rh_mapa(EstadoApp& estado, const rpc::rh::IdIn& in);

// Holidays and social-benefit periods.
Json rh_ferias(EstadoApp& estado, const rpc::rh::AnoIn& in);
Json rh_ferias_guardar(EstadoApp& estado, const rpc::rh::FeriasIn& in);
Json rh_prestacoes(EstadoApp& estado, const rpc::rh::AnoIn& in);
Json rh_prestacao_guardar(EstadoApp& estado, const rpc::rh::PrestacaoIn& in);
Json rh_prestacao_eliminar(EstadoApp& estado, const rpc::rh::IdIn& in);

// Fees of self-employed workers.
Json rh_honorarios(EstadoApp& estado, const rpc::rh::MesIn& in);
Json rh_honorario_processar(EstadoApp& estado, const rpc::rh::HonorarioIn& in);
Json rh_honorario_pagar(EstadoApp& estado, const rpc::rh::PagarIn& in);
Json rh_honorario_anular(EstadoApp& estado, const rpc::rh::AnularIn& in);

}  // namespace mercalo::servicos

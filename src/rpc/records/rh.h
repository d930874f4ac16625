// Argument records of payroll: loan instalments, fees, holidays, advances,
// monthly changes, the payroll settings and the tax tables.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rpc/decodificador.h"
#include "rpc/records/documentos_lista.h"

namespace mercalo::rpc::rh {

// rh.prestacaoGuardar: a monthly instalment withheld from an employee's pay.
struct PrestacaoIn {
  std::optional<int64_t> id;
  int64_t funcionario_id = 0;
  std::string tipo;
  std::string data_inicio;
  std::string data_fim;
  int64_t liquido_mensal = 0;
  int64_t meses = 1;
  bool suspensao = true;
  std::optional<std::string> observacoes;
};

// rh.honorarioProcessar
struct HonorarioIn {
  int64_t funcionario_id = 0;
  int64_t ano = 0;
  int64_t mes = 0;
  double quantidade = 0;
  std::optional<int64_t> valor_base;
  std::optional<std::string> descricao;
};

// rh.feriasGuardar
struct FeriasIn {
  std::optional<int64_t> id;
  int64_t funcionario_id = 0;
  std::string data_inicio;
  std::string data_fim;
  int64_t dias = 0;
  std::optional<std::string> estado;
  std::optional<std::string> observacoes;
};

// rh.ferias, rh.prestacoes
struct AnoIn {
  int64_t ano = 0;
};

// rh.pagar, rh.honorarioPagar
struct PagarIn {
  int64_t id = 0;
  int64_t conta_id = 0;
};

// rh.adiantamento
struct AdiantamentoIn {
  int64_t funcionario_id = 0;
  int64_t valor = 0;
  int64_t parcelas = 0;
  int64_t ano = 0;
  int64_t mes = 0;
  std::optional<std::string> descricao;
  std::optional<int64_t> conta_id;
};

// rh.alteracaoGuardar: a change is known by employee, year, month and rubric.
struct AlteracaoIn {
  int64_t funcionario_id = 0;
  int64_t ano = 0;
  int64_t mes = 0;
  std::string rubrica;
  std::optional<double> quantidade;
  std::optional<int64_t> valor;
  std::optional<std::string> descricao;
};

// rh.alteracoes, rh.simular, rh.processar, rh.honorarios
struct MesIn {
  int64_t ano = 0;
  int64_t mes = 0;
};

// rh.alteracaoEliminar, rh.funcionario, rh.mapa, rh.prestacaoEliminar, rh.recibos
struct IdIn {
  int64_t id = 0;
};

// rh.funcionarios
struct FiltroIn {
  std::optional<std::string> q;
  std::optional<bool> inativos;
};

// One bracket of the income tax table.
struct EscalaoIn {
  int64_t de = 0;
  std::optional<int64_t> ate;
  int64_t parcela_fixa = 0;
  double taxa = 0;
  int64_t excesso = 0;
};

// What social security and income tax apply to, for one payroll rubric.
struct RubricaIn {
  std::string codigo;
  bool incide_inss = false;
  bool incide_irt = false;
  int64_t isento_irt_ate = 0;
};

// rh.configGuardar
struct ConfigIn {
  double inss_trabalhador = 0;
  double inss_empregador = 0;
  double dias_uteis = 0;
  double horas_dia = 0;
  double acrescimo_horas_extra = 0;
  bool tabela_confirmada = false;
  std::optional<double> irt_independentes;
  std::vector<EscalaoIn> escaloes;
  std::vector<RubricaIn> rubricas;
};

// rh.tabelaGuardar
struct TabelaIn {
  std::string tabela;
  std::optional<int64_t> id;
  std::string descricao;
};

// rh.anular, rh.honorarioAnular take the cancel record of documents.
using AnularIn = documentos::AnularIn;

const Registo<PrestacaoIn>& registo(tag<PrestacaoIn>);
const Registo<HonorarioIn>& registo(tag<HonorarioIn>);
const Registo<FeriasIn>& registo(tag<FeriasIn>);
const Registo<AnoIn>& registo(tag<AnoIn>);
const Registo<PagarIn>& registo(tag<PagarIn>);
const Registo<AdiantamentoIn>& registo(tag<AdiantamentoIn>);
const Registo<AlteracaoIn>& registo(tag<AlteracaoIn>);
const Registo<MesIn>& registo(tag<MesIn>);
const Registo<IdIn>& registo(tag<IdIn>);
const Registo<FiltroIn>& registo(tag<FiltroIn>);
const Registo<EscalaoIn>& registo(tag<EscalaoIn>);
const Registo<RubricaIn>& registo(tag<RubricaIn>);
const Registo<ConfigIn>& registo(tag<ConfigIn>);
const Registo<TabelaIn>& registo(tag<TabelaIn>);

}  // namespace mercalo::rpc::rh

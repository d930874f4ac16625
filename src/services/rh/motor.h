// The payroll engine and its small readers: the settings, the rubrics, the
// IRT brackets, whether a month is processed; and the two routines with which
// an employee record is written column by column.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "db/pool.h"

namespace mercalo::servicos {

// The settings of one computation, from the `rh.*` keys of `config`.
struct ParametrosRh {
  double inss_trabalhador = 3;
  double inss_empregador = 8;
  double dias_uteis = 22;
  double horas_dia = 8;
  double acrescimo_horas_extra = 50;
};

// One row of `rh_rubricas` as the engine holds it.
struct Rubrica {
  std::string codigo;
  std::string descricao;
  std::string tipo;  // REMUNERACAO or DESCONTO
  bool incide_inss = false;
  bool incide_irt = false;
  int64_t isento_irt_ate = 0;
};
using MapaRubricas = std::map<std::string, Rubrica, std::less<>>;

// One row of `rh_irt_escaloes`.
struct EscalaoIrt {
  int64_t de = 0;
  std::optional<int64_t> ate;
  int64_t parcela_fixa = 0;
  double taxa = 0;
  int64_t excesso = 0;
};

// One open change of the month.
struct Alteracao {
  std::string rubrica;
  double quantidade = 0;
  int64_t valor = 0;
  std::optional<std::string> descricao;
};

// One payslip line; a deduction holds a positive amount.
struct LinhaRecibo {
  std::string rubrica;
  std::string descricao;
  std::string tipo;
  std::optional<double> quantidade;
  int64_t valor = 0;
};

// The allowance columns of `funcionarios`, in the order of their rubrics.
inline constexpr std::array<std::pair<const char*, const char*>, 9> kRubricasFixas{{
    {"002", "sub_alimentacao"},
    {"003", "sub_transporte"},
    {"008", "sub_chefia"},
    {"009", "sub_turno"},
    {"010", "abono_falhas"},
    {"011", "sub_arrendamento"},
    {"012", "sub_atavio"},
    {"013", "sub_isencao_horario"},
    {"014", "sub_deslocacao"},
}};

// The columns of an employee that the computation and the payslip copy use.
struct FuncionarioSalario {
  int64_t id = 0;
  std::optional<std::string> numero;
  std::string nome;
  std::optional<std::string> nif, inss_numero, departamento, funcao, categoria, provincia, municipio, banco, iban;
  int64_t salario_base = 0;
  std::array<int64_t, kRubricasFixas.size()> subsidios{};  // in the order of kRubricasFixas
  int64_t desconta_inss = 1;
  int64_t desconta_irt = 1;
  double desconto_sindicato = 0;
};

// The pay of one employee for one month.
struct SalarioFuncionario {
  FuncionarioSalario funcionario;
  std::vector<LinhaRecibo> linhas;  // earnings first, then deductions
  int64_t total_remuneracoes = 0;
  int64_t base_inss = 0;
  int64_t inss_trabalhador = 0;
  int64_t inss_empregador = 0;
  int64_t base_irt = 0;
  int64_t irt = 0;
  int64_t total_descontos = 0;
  int64_t liquido = 0;
};

// The payroll of a month, employees by name, in exactly nine statements run on
// `c` (a pooled connection, or the write transaction that stores the result).
std::vector<SalarioFuncionario> calcular_salarios(db::Executor& c, int64_t ano, int64_t mes);
std::vector<SalarioFuncionario> calcular_salarios(const db::Pool& pool, int64_t ano, int64_t mes);

// A numeric setting: a comma reads as the decimal point; a missing key or a
// text that is not a number gives `omissao`.
double ler_numero_config(db::Executor& c, std::string_view chave, double omissao);
double ler_numero_config(const db::Pool& pool, std::string_view chave, double omissao);
// A setting's stored text, or none.
std::optional<std::string> ler_config_rh(const db::Pool& pool, std::string_view chave);
// Whether the month has a payroll run in state PROCESSADO.
bool mes_processado(db::Executor& c, int64_t ano, int64_t mes);
bool mes_processado(const db::Pool& pool, int64_t ano, int64_t mes);
MapaRubricas carregar_rubricas(db::Executor& c);
MapaRubricas carregar_rubricas(const db::Pool& pool);
// The rubric's description, or the code itself when the map lacks it.
std::string descricao_rubrica(const MapaRubricas& rubricas, std::string_view codigo);
// Appends an earning line unless `valor` is 0.
void juntar_remuneracao(std::vector<LinhaRecibo>& remuneracoes, const MapaRubricas& rubricas, std::string_view codigo,
                        int64_t valor, std::optional<double> quantidade, const std::optional<std::string>& descricao);

// A walk over kRubricasFixas for one employee.
struct PercursoRubricasFixas {
  size_t i = 0;
};
// The next (code, amount) whose amount is above 0; none at the end.
std::optional<std::pair<const char*, int64_t>> proxima_rubrica_fixa(PercursoRubricasFixas& p,
                                                                   const FuncionarioSalario& f);

// "coluna = ?" for each column, in order.
std::vector<std::string> colunas_atribuicao(const std::vector<std::string>& colunas);
// Binds a JSON value as the next parameter by its JSON type: null, 1/0 for
// booleans, an integer within int64, a real for any other number, a text,
// and the JSON text of an array or object.
void ligar_valor_json(std::vector<db::Parametro>& parametros, const Json& valor);

}  // namespace mercalo::servicos

// The school: school years and classes, enrolments with their monthly fee
// contracts, and the fee grid with its debtors. Every sub-method of the
// `escola.` area checks the permission "escola".
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/relogio.h"
#include "db/conexao.h"
#include "rpc/records/comum.h"
#include "rpc/records/escola.h"
#include "state/estado.h"

namespace mercalo::servicos::escola {

inline constexpr std::string_view kPermissaoEscola = "escola";
// The reference of the fee article, kept by the user in the catalogue.
inline constexpr std::string_view kReferenciaPropina = "PROP";

// ---- Shared by the school's sub-methods -----------------------------------

// A month (its first day) from "YYYY-MM-DD" or "YYYY-MM", trimmed; the day of
// a full date is dropped. "Data inválida: {trimmed text}" otherwise.
Data mes_do_texto(std::string_view texto);
// The months from `primeiro` to `ultimo`, both included, at most 36; empty
// when `ultimo` is before `primeiro`.
std::vector<Data> meses_entre(Data primeiro, Data ultimo);
// A month as "YYYY-MM".
std::string texto_do_mes(Data mes);
// This month (its first day), from the system's clock.
Data mes_corrente();
// The given year unchanged, else the year flagged current, else the one that
// starts last; none when there is no school year.
std::optional<int64_t> ano_lectivo_corrente(db::Executor& c, std::optional<int64_t> ano_lectivo_id);

// An active class with its year, as enrolments and transfers need it.
struct TurmaActiva {
  int64_t ano_lectivo_id = 0;
  std::string designacao;
  Data inicio, fim;
  std::string nome;  // classe, a blank, turma: "7.ª classe A"
  int64_t propina = 0;
};
// "A turma não existe ou está desactivada." for an unknown or inactive class.
TurmaActiva ler_turma_activa(db::Executor& c, int64_t turma_id);
// The active fee article (reference "PROP"), if any.
std::optional<int64_t> artigo_propina(db::Executor& c);
// A class's fee as the price of a fee-contract line: NULL for 0, so the
// billing run takes the fee article's own price.
db::Parametro preco_da_linha_de_propina(int64_t propina);
// Appends an 'ESCOLA' row to the audit log on the caller's transaction.
void auditar_escola(db::Executor& c, const EstadoApp& estado, int64_t utilizador_id, const std::string& detalhe);

// The texts of a fee contract: its description, its notes and its line's
// description; "{periodo}" is left for the billing run to fill.
struct TextosPropina {
  std::string descricao;
  std::string observacoes;
  std::string linha;
};
TextosPropina textos_propina(std::string_view aluno, std::string_view turma, std::string_view ano_lectivo);

// One row of the fee grid (a live enrolment, or a cancelled one that billed a
// month), as percorrer_grelha reads it: the statement on the row (matricula_id,
// entidade_id, avenca_id, desconto, estado, nome, nif, telefone, turma_id,
// turma, ...), the row's sums and `escrever`, which appends the row with its
// cells as JSON text.
struct LinhaDaGrelha {
  const db::Instrucao& st;
  std::optional<int64_t> avenca_id;
  int64_t em_divida = 0, pago = 0, por_facturar = 0, meses_em_divida = 0;
  std::optional<std::string> divida_desde;
  std::function<void(std::string&)> escrever;
};
// The fee grid of a year (or one class of it): `meses_do_ano` is told the
// months as "YYYY-MM", then `linha` every row in the grid's order.
void percorrer_grelha(const EstadoApp& estado, int64_t ano_lectivo_id, std::optional<int64_t> turma_id,
                      const std::function<void(const std::vector<std::string>&)>& meses_do_ano,
                      const std::function<void(const LinhaDaGrelha&)>& linha);

// ---- Sub-methods -----------------------------------------------------------

Json escola_anos(EstadoApp& estado);
Json escola_ano_guardar(EstadoApp& estado, const rpc::escola::AnoIn& in);
Json escola_turmas(EstadoApp& estado, const rpc::escola::AnoFiltro& in);
Json escola_turma_guardar(EstadoApp& estado, const rpc::escola::TurmaIn& in);
Json escola_turma_apagar(EstadoApp& estado, const rpc::IdIn& in);
Json escola_matricular(EstadoApp& estado, const rpc::escola::MatricularIn& in);
Json escola_matricula_anular(EstadoApp& estado, const rpc::IdIn& in);
Json escola_mudar_turma(EstadoApp& estado, const rpc::escola::MudarTurmaIn& in);
Json escola_propinas(EstadoApp& estado, const rpc::escola::AnoFiltro& in);
Json escola_devedores(EstadoApp& estado, const rpc::escola::AnoFiltro& in);

// The area handler: `sub` is the method name after "escola.".
Json despachar_escola(EstadoApp& estado, std::string_view sub, const Json& params);

}  // namespace mercalo::servicos::escola

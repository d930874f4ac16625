// The `escola.` area handler: the rest of the method name picks one of the
// ten sub-methods, whose record is then decoded from the params.
#include "core/erro.h"
#include "rpc/tabela.h"
#include "services/escola/escola.h"

namespace mercalo::servicos::escola {

Json despachar_escola(EstadoApp& estado, std::string_view sub, const Json& params) {
  using namespace rpc::escola;
  using rpc::decodificar;
  if (sub == "anos") return escola_anos(estado);
  if (sub == "anoGuardar") return escola_ano_guardar(estado, decodificar<AnoIn>(params));
  if (sub == "turmas") return escola_turmas(estado, decodificar<AnoFiltro>(params));
  if (sub == "turmaGuardar") return escola_turma_guardar(estado, decodificar<TurmaIn>(params));
  if (sub == "turmaApagar") return escola_turma_apagar(estado, decodificar<rpc::IdIn>(params));
  if (sub == "matricular") return escola_matricular(estado, decodificar<MatricularIn>(params));
  if (sub == "matriculaAnular") return escola_matricula_anular(estado, decodificar<rpc::IdIn>(params));
  if (sub == "mudarTurma") return escola_mudar_turma(estado, decodificar<MudarTurmaIn>(params));
  if (sub == "propinas") return escola_propinas(estado, decodificar<AnoFiltro>(params));
  if (sub == "devedores") return escola_devedores(estado, decodificar<AnoFiltro>(params));
  throw erro_msg("Método desconhecido: escola." + std::string(sub));
}

}  // namespace mercalo::servicos::escola

namespace mercalo::rpc {

void metodos_escola(Tabela& t) { t.adicionar_area("escola.", &servicos::escola::despachar_escola); }

}  // namespace mercalo::rpc

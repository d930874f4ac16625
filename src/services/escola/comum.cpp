// The functions the school's sub-methods share: months, the current year,
// the active class, the fee article, the audit row and the contract texts.
#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "services/escola/escola.h"

namespace mercalo::servicos::escola {

namespace {

// Works out school months, finds the school year and the active class, and builds the price, texts
// and audit row that enrolments use. A month is held as its first day, so months compare as plain
// dates. The database helpers run on the executor they are given and none commits, so their work
// belongs to the caller's transaction. The limit here bounds meses_entre: a year from 2025-01 to
// 2029-12 yields months only up to 2027-12.
constexpr size_t kMaximoDeMesesNaLista = 36;

Data inicio_do_mes_escolar(Data d) { return Data{d.year(), d.month(), std::chrono::day{1}}; }

}  // namespace

Data mes_do_texto(std::string_view texto) {
  const std::string aparado(aparar_unicode(texto));
  auto d = ler_data_iso(aparado);
  // "2025-09" that fails as a full date gets a second try as "2025-09-01".
  if (!d) d = ler_data_iso(aparado + "-01");
  if (!d) throw erro_msg("Data inválida: " + aparado);
  return inicio_do_mes_escolar(*d);
}

std::vector<Data> meses_entre(Data primeiro, Data ultimo) {
  using namespace std::chrono;
  std::vector<Data> r;
  year_month m{primeiro.year(), primeiro.month()};
  const year_month fim{ultimo.year(), ultimo.month()};
  for (; m <= fim && r.size() < kMaximoDeMesesNaLista; m += months{1}) r.push_back(Data{m.year(), m.month(), day{1}});
  return r;
}

std::string texto_do_mes(Data mes) { return data_iso(mes).substr(0, 7); }

Data mes_corrente() { return inicio_do_mes_escolar(agora_local()); }

db::Parametro preco_da_linha_de_propina(int64_t propina) {
  // A negative fee becomes NULL too, not only 0.
  return propina > 0 ? db::Parametro(propina) : db::Parametro(nullptr);
}

std::optional<int64_t> ano_lectivo_corrente(db::Executor& c, std::optional<int64_t> ano_lectivo_id) {
  // A given id is returned without a lookup; percorrer_grelha throws not found if no such year
  // exists.
  if (ano_lectivo_id) return ano_lectivo_id;
  return c.inteiro("SELECT id FROM anos_lectivos ORDER BY corrente DESC, inicio DESC LIMIT 1");
}

TurmaActiva ler_turma_activa(db::Executor& c, int64_t turma_id) {
  auto st = c.consultar(
      "SELECT t.ano_lectivo_id, y.designacao, y.inicio, y.fim, t.classe, t.turma, t.propina "
      "FROM turmas t JOIN anos_lectivos y ON y.id = t.ano_lectivo_id WHERE t.id = ? AND t.ativo = 1",
      {turma_id});
  if (!st.passo()) throw erro_msg("A turma não existe ou está desactivada.");
  TurmaActiva t;
  t.ano_lectivo_id = st.inteiro(0);
  t.designacao = st.texto(1);
  const std::string inicio = st.texto(2), fim = st.texto(3);
  t.nome = st.texto(4) + " " + st.texto(5);
  t.propina = st.inteiro(6);
  // Both ends are cut to months, so a year ending 2026-07-31 has fim 2026-07-01 and July still
  // counts as inside it.
  t.inicio = mes_do_texto(inicio);
  t.fim = mes_do_texto(fim);
  return t;
}

std::optional<int64_t> artigo_propina(db::Executor& c) {
  return c.inteiro("SELECT id FROM artigos WHERE referencia = ? AND ativo = 1", {kReferenciaPropina});
}

void auditar_escola(db::Executor& c, const EstadoApp& estado, int64_t utilizador_id, const std::string& detalhe) {
  auditoria::LinhaAuditoria l = auditoria::linha_do_chamador(estado, "ESCOLA", detalhe);
  // The enrolment operations pass the id of the session that passed the permission check.
  l.utilizador_id = utilizador_id;
  auditoria::gravar_auditoria_tx(c, l);
}

TextosPropina textos_propina(std::string_view aluno, std::string_view turma, std::string_view ano_lectivo) {
  const std::string a(aluno), t(turma), y(ano_lectivo);
  return {"Propina — " + a + " (" + t + ")",
          "Propina de {periodo} — " + a + ", " + t + ", ano lectivo " + y,
          "Propina {periodo} — " + t};
}

}  // namespace mercalo::servicos::escola

/*
 * Counts the integrity findings recorded in `auditoria` and records that a user has taken note of
 * them. An acknowledgement is itself a row of that log, and it states the id of the last finding
 * it covers. The newest one whose seal holds sets a boundary, and findings with a higher id are
 * still to be acknowledged. The summary, the short count and the acknowledging call all take the
 * boundary from marca, so they agree on what is pending.
 */
#include "services/saft/achados_registados.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>
#include <vector>

#include "auditoria/registo.h"
#include "auditoria/selo.h"
#include "core/contagem.h"
#include "core/erro.h"
#include "db/pool.h"
#include "state/permissoes.h"

namespace mercalo::saft {

namespace {

// "acao IN (?, ?, …)", one parameter per action of a recorded finding, which
// achados_com puts after the query's own.
std::string acao_de_achado() {
  std::string r = "acao IN (";
  for (size_t i = 0; i < std::size(kAcoesDeAchado); ++i) r += i ? ", ?" : "?";
  return r + ")";
}

// Parameters bind by position, so in each query the IN list must come after all its other `?`
// marks.
std::vector<db::Parametro> achados_com(std::vector<db::Parametro> ps) {
  for (std::string_view a : kAcoesDeAchado) ps.emplace_back(a);
  return ps;
}

// Absent text, text that does not begin with a number and a number beyond int64 all give 0, since
// from_chars leaves `n` alone on failure. For marca that is the same boundary as having no
// acknowledgement.
int64_t inteiro_do_texto(const std::optional<std::string>& t) {
  int64_t n = 0;
  if (t) std::from_chars(t->data(), t->data() + t->size(), n);
  return n;
}

// The newest acknowledgement whose seal holds over the sealed row before it
// (a row something else wrote acknowledges nothing): its row, or none.
std::optional<auditoria::LinhaSelada> ultimo_reconhecimento(db::Executor& c) {
  auto st = c.consultar(std::string(auditoria::kColunasSelo) + " WHERE acao = ? AND selo IS NOT NULL ORDER BY id DESC",
                        {kAcaoReconhecimento});
  while (st.passo()) {
    auditoria::LinhaSelada l = auditoria::ler_linha_selada(st);
    const auto anterior =
        c.texto("SELECT selo FROM auditoria WHERE id < ? AND selo IS NOT NULL ORDER BY id DESC LIMIT 1", {l.id});
    // The seal is computed again from the row and the seal before it. A mismatch moves on to the
    // next older acknowledgement instead of ending the search. `selo` can be dereferenced because
    // the query leaves out rows without one.
    if (auditoria::selo_da_linha(anterior.value_or(""), l) == *l.selo) return l;
  }
  return std::nullopt;
}

// The last finding an acknowledgement covers: the boundary it states, never
// past its own row (it covers only what was recorded before it).
int64_t marca(const std::optional<auditoria::LinhaSelada>& reconhecimento) {
  // A row with id 320 that states 300 covers up to 300; if it stated 500 it would cover only up to
  // 320.
  return reconhecimento ? std::min(inteiro_do_texto(reconhecimento->registo_id), reconhecimento->id) : 0;
}

}  // namespace

AchadosRegistados achados_registados(db::Executor& c) {
  AchadosRegistados a;
  const auto reconhecimento = ultimo_reconhecimento(c);
  // One pass gives all the figures per action. CASE without ELSE yields NULL, which COUNT skips:
  // with the boundary at 300, findings 250 and 310 of one action count as 2 in total and 1
  // pending.
  auto st = c.consultar("SELECT acao, COUNT(*), MAX(id), COUNT(CASE WHEN id > ? THEN 1 END) FROM auditoria WHERE " +
                            acao_de_achado() + " GROUP BY acao",
                        achados_com({marca(reconhecimento)}));
  while (st.passo()) {
    a.por_acao[st.texto(0)] = st.inteiro(1);
    a.total += st.inteiro(1);
    a.ultimo = std::max(a.ultimo, st.inteiro(2));
    a.por_reconhecer += st.inteiro(3);
  }
  a.reconhecimento = nullptr;
  if (reconhecimento) {
    const Json depois = ler_json_ou_nulo(reconhecimento->depois);
    // The count comes from the JSON that agt_reconhecer_achados put in `depois`; when that is not
    // an object or lacks the key, it is null and the other fields are still given.
    a.reconhecimento = {
        {"ate", marca(reconhecimento)},
        {"achados", depois.is_object() ? depois.value("achados", Json(nullptr)) : Json(nullptr)},
        {"por", c.texto("SELECT nome FROM utilizadores WHERE id = ?", {reconhecimento->utilizador_id}).value_or("")},
        {"em", reconhecimento->data_hora}};
  }
  return a;
}

Json achados_registados_em_json(const AchadosRegistados& a) {
  return {{"total", a.total},
          {"ultimo", a.ultimo},
          {"por_reconhecer", a.por_reconhecer},
          {"reconhecimento", a.reconhecimento}};
}

// The same figure as `por_reconhecer`, without the work of grouping by action.
int64_t achados_por_reconhecer(db::Executor& c) {
  return c.inteiro("SELECT COUNT(*) FROM auditoria WHERE id > ? AND " + acao_de_achado(),
                   achados_com({marca(ultimo_reconhecimento(c))}))
      .value_or(0);
}

Json agt_reconhecer_achados(EstadoApp& estado, const rpc::agt::ReconhecerIn& in) {
  const SessaoVerificada s = exigir_permissao(estado, "sistema.certificacao");
  // The boundary is read and the new row written in one write transaction, so two users
  // acknowledging together cannot both count the same findings.
  auto tx = db::iniciar_transacao(estado.pool);
  const std::string linha_ate = "linha n.º " + std::to_string(in.ate) + " do registo de auditoria";
  if (!tx.inteiro("SELECT 1 FROM auditoria WHERE id = ? AND " + acao_de_achado(), achados_com({in.ate})))
    throw erro_msg("A " + linha_ate + " não é um achado da verificação.");
  const int64_t desde = marca(ultimo_reconhecimento(tx));
  // Counts only what this call adds: with the boundary at 300 and `ate` 320, the findings from 301
  // to 320. An `ate` at or below the boundary gives 0 and is refused, so an acknowledgement cannot
  // move the boundary back.
  const int64_t achados =
      tx.inteiro("SELECT COUNT(*) FROM auditoria WHERE id > ? AND id <= ? AND " + acao_de_achado(),
                 achados_com({desde, in.ate}))
          .value_or(0);
  if (achados == 0) throw erro_msg("Já foi tomado conhecimento dos achados até à " + linha_ate + ".");
  auto linha = auditoria::linha_do_chamador(
      estado, std::string(kAcaoReconhecimento),
      "Tomou conhecimento de " + contagem_no_ecra(achados, "achado", "achados") +
          " da verificação da integridade, até à " + linha_ate + ".");
  linha.utilizador_id = s->id;
  linha.entidade = "auditoria";
  // marca reads the boundary back from this text, and achados_registados reads `achados` from
  // `depois`; a change to either format must be made on both sides.
  linha.registo_id = std::to_string(in.ate);
  linha.depois = Json{{"ate", in.ate}, {"achados", achados}};
  auditoria::gravar_auditoria_tx(tx, linha);
  tx.commit();
  // Read after the commit, so the answer already counts the new acknowledgement.
  auto c = estado.pool.obter();
  return achados_registados_em_json(achados_registados(c));
}

}  // namespace mercalo::saft

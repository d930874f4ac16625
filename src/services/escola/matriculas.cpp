// Enrolments and their monthly fee contracts: escola.matricular,
// matriculaAnular, mudarTurma. A fee contract is a recurring contract
// (avencas) of one line, the fee article at the class's fee less the pupil's
// grant; the billing run issues its invoices.
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/escola/escola.h"
#include "state/permissoes.h"

namespace mercalo::servicos::escola {

namespace {

// Enrols pupils, cancels enrolments and moves them between classes of one year, keeping each
// enrolment's contract in step. Each operation checks the permission, opens a transaction, reads
// and validates, then writes. The audit row goes on that same transaction just before the single
// commit, so a change and its trace stand or fall together. An enrolment points to its contract
// through avenca_id, which is null for a pupil with a full grant, so later steps must test it
// before touching avencas.
struct AlunoDaMatricula {
  int64_t id = 0;
  std::string nome;
};

// A new pupil with a non-blank name wins over entidade_id; a blank name falls through to the
// existing entity, so a form may send both.
AlunoDaMatricula aluno_da_matricula(db::Executor& tx, const rpc::escola::MatricularIn& in) {
  if (in.aluno) {
    const std::string nome(aparar_unicode(in.aluno->nome));
    if (!nome.empty()) {
      const std::string nif = texto_opcional(in.aluno->nif).value_or("999999999");
      // Runs on the enrolment's transaction: if a later check refuses the enrolment, the commit is
      // not reached and the new pupil is not kept.
      const int64_t id = tx.inserir("INSERT INTO entidades (tipo, nome, nif, telefone) VALUES ('C', ?, ?, ?)",
                                    {nome, nif, texto_opcional(in.aluno->telefone)});
      return {id, nome};
    }
  }
  if (!in.entidade_id) throw erro_msg("Indique o aluno.");
  // Entity 1 is the final consumer the message speaks of; it and entities of types other than C
  // and A give no name and are refused.
  const auto nome =
      tx.texto("SELECT nome FROM entidades WHERE id = ? AND id <> 1 AND tipo IN ('C', 'A')", {*in.entidade_id});
  if (!nome) throw erro_msg("O aluno tem de ser um cliente identificado (não o consumidor final).");
  return {*in.entidade_id, *nome};
}

// The first fee month: the one asked for, else this month or the year's
// first, whichever is later; it must fall inside the year.
Data primeiro_mes_de_propina(const rpc::escola::MatricularIn& in, const TurmaActiva& t) {
  Data mes = t.inicio;
  // A blank text counts as no month asked for.
  if (in.primeiro_mes && !aparar_unicode(*in.primeiro_mes).empty()) {
    mes = mes_do_texto(*in.primeiro_mes);
  } else {
    if (const Data agora = mes_corrente(); agora > mes) mes = agora;
  }
  // For a year from 2025-09 to 2026-07, enrolling in June 2025 gives 2025-09 and in November 2025
  // gives 2025-11. In August 2026 the default itself becomes 2026-08 and is refused here, so a
  // finished year needs an explicit month.
  if (mes < t.inicio || mes > t.fim)
    throw erro_msg("O primeiro mês de propina tem de estar no ano lectivo " + t.designacao + " (" +
                   texto_do_mes(t.inicio) + " a " + texto_do_mes(t.fim) + ").");
  return mes;
}

// An enrolment with its pupil's name; NaoEncontrado when there is none.
struct MatriculaLida {
  int64_t ano_lectivo_id = 0;
  int64_t turma_id = 0;
  std::optional<int64_t> avenca_id;
  std::string estado;
  std::string nome;
};

// Reads the enrolment whatever its state; the callers test estado themselves, each with its own
// message.
MatriculaLida ler_matricula(db::Executor& tx, int64_t id) {
  auto st = tx.consultar(
      "SELECT m.ano_lectivo_id, m.turma_id, m.avenca_id, m.estado, e.nome FROM matriculas m "
      "JOIN entidades e ON e.id = m.entidade_id WHERE m.id = ?",
      {id});
  if (!st.passo()) throw Erro::nao_encontrado();
  return {st.inteiro(0), st.inteiro(1), st.inteiro_opt(2), st.texto(3), st.texto(4)};
}

}  // namespace

Json escola_matricular(EstadoApp& estado, const rpc::escola::MatricularIn& in) {
  const Sessao s = exigir_permissao(estado, kPermissaoEscola);
  const double desconto = in.desconto.value_or(0);
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (!(desconto >= 0 && desconto <= 100)) throw erro_msg("A bolsa ou desconto tem de estar entre 0 e 100%.");

  auto tx = db::iniciar_transacao(estado.pool);
  const TurmaActiva turma = ler_turma_activa(tx, in.turma_id);
  const AlunoDaMatricula aluno = aluno_da_matricula(tx, in);
  // One active enrolment per pupil and year. Cancelled ones do not block, so a pupil can be
  // enrolled again after a cancellation.
  if (const auto outra = tx.texto(
          "SELECT t.classe || ' ' || t.turma FROM matriculas m JOIN turmas t ON t.id = m.turma_id "
          "WHERE m.entidade_id = ? AND m.ano_lectivo_id = ? AND m.estado = 'ACTIVA'",
          {aluno.id, turma.ano_lectivo_id}))
    throw erro_msg(aluno.nome + " já está matriculado em " + *outra + " no ano lectivo " + turma.designacao + ".");
  const Data primeiro = primeiro_mes_de_propina(in, turma);

  std::optional<int64_t> avenca_id;
  // A grant of 100% creates no contract and needs no fee article; the fee grid then shows BOLSA
  // for each month.
  if (desconto < 100) {
    const auto artigo = artigo_propina(tx);
    if (!artigo)
      throw erro_msg("Crie primeiro o artigo da propina mensal (referência " + std::string(kReferenciaPropina) +
                     ") em Artigos.");
    const int64_t preco1 = tx.inteiro("SELECT preco1 FROM artigos WHERE id = ?", {*artigo}).value_or(0);
    // The class's fee of 0 is stored as a NULL price, which falls back to preco1; with both at 0
    // there would be nothing to charge. One of the two is enough.
    if (preco1 == 0 && turma.propina == 0)
      throw erro_msg("Defina a propina da turma " + turma.nome + " antes de matricular.");
    const TextosPropina textos = textos_propina(aluno.nome, turma.nome, turma.designacao);
    avenca_id = tx.inserir(
        "INSERT INTO avencas (entidade_id, descricao, periodicidade, proxima, fim, observacoes, ativo) "
        "VALUES (?, ?, 'MENSAL', ?, ?, ?, 1)",
        {aluno.id, textos.descricao, data_iso(primeiro), data_iso(turma.fim), textos.observacoes});
    // The grant is kept in desconto and not taken off the price: a fee of 5000 with a 20% grant is
    // stored as 5000 and 20, which makes 4000 before tax. That lets a change of class replace the
    // price without losing the grant.
    tx.executar(
        "INSERT INTO avenca_linhas (avenca_id, artigo_id, descricao, quantidade, preco, desconto) "
        "VALUES (?, ?, ?, 1, ?, ?)",
        {*avenca_id, *artigo, textos.linha, preco_da_linha_de_propina(turma.propina), desconto});
  }
  // Inserted after the contract because the row stores the contract's id.
  const int64_t id = tx.inserir(
      "INSERT INTO matriculas (entidade_id, turma_id, ano_lectivo_id, data, desconto, avenca_id) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {aluno.id, in.turma_id, turma.ano_lectivo_id, hoje_iso(), desconto, avenca_id});
  auditar_escola(tx, estado, s.id,
                 "Matrícula de " + aluno.nome + " em " + turma.nome + " (" + turma.designacao + ")");
  tx.commit();
  return {{"id", id}, {"entidade_id", aluno.id}, {"avenca_id", avenca_id ? Json(*avenca_id) : Json(nullptr)}};
}

Json escola_matricula_anular(EstadoApp& estado, const rpc::IdIn& in) {
  const Sessao s = exigir_permissao(estado, kPermissaoEscola);
  auto tx = db::iniciar_transacao(estado.pool);
  const MatriculaLida m = ler_matricula(tx, in.id);
  if (m.estado != "ACTIVA") throw erro_msg("Esta matrícula já está anulada.");
  // The row is marked and not deleted, so the fee grid can still show the months its contract
  // billed.
  tx.executar("UPDATE matriculas SET estado = 'ANULADA' WHERE id = ?", {in.id});
  // The contract bills nothing more; the invoices it issued stay with their debt.
  if (m.avenca_id)
    tx.executar("UPDATE avencas SET ativo = 0, alterado_em = ? WHERE id = ?", {agora_local_sql(), *m.avenca_id});
  auditar_escola(tx, estado, s.id, "Matrícula de " + m.nome + " anulada");
  tx.commit();
  return nullptr;
}

Json escola_mudar_turma(EstadoApp& estado, const rpc::escola::MudarTurmaIn& in) {
  const Sessao s = exigir_permissao(estado, kPermissaoEscola);
  auto tx = db::iniciar_transacao(estado.pool);
  const MatriculaLida m = ler_matricula(tx, in.id);
  if (m.estado != "ACTIVA") throw erro_msg("Esta matrícula está anulada.");
  // Choosing the same class ends here with no write and no audit row, even if that class has since
  // been deactivated.
  if (in.turma_id == m.turma_id) return nullptr;
  const TurmaActiva nova = ler_turma_activa(tx, in.turma_id);
  // The contract's next month and end were set from the year's months and are not touched by a
  // move, so they hold only within the same year.
  if (nova.ano_lectivo_id != m.ano_lectivo_id)
    throw erro_msg("A turma nova tem de ser do mesmo ano lectivo (para outro ano, faça uma matrícula nova).");
  tx.executar("UPDATE matriculas SET turma_id = ? WHERE id = ?", {in.turma_id, in.id});
  if (m.avenca_id) {
    const TextosPropina textos = textos_propina(m.nome, nova.nome, nova.designacao);
    // Only the contract and its line change; months already billed keep their invoices as they
    // are.
    tx.executar("UPDATE avencas SET descricao = ?, observacoes = ?, alterado_em = ? WHERE id = ?",
                {textos.descricao, textos.observacoes, agora_local_sql(), *m.avenca_id});
    // The article in the WHERE limits the new price to the fee line, so other lines of the
    // contract keep theirs. The line's desconto is left alone, so the grant follows the pupil.
    if (const auto artigo = artigo_propina(tx))
      tx.executar("UPDATE avenca_linhas SET descricao = ?, preco = ? WHERE avenca_id = ? AND artigo_id = ?",
                  {textos.linha, preco_da_linha_de_propina(nova.propina), *m.avenca_id, *artigo});
  }
  auditar_escola(tx, estado, s.id, m.nome + " mudou para a turma " + nova.nome);
  tx.commit();
  return nullptr;
}

}  // namespace mercalo::servicos::escola

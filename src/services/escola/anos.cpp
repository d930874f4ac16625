// School years and classes: escola.anos, anoGuardar, turmas, turmaGuardar,
// turmaApagar.
#include "core/erro.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "services/escola/escola.h"
#include "state/permissoes.h"

namespace mercalo::servicos::escola {

namespace {

// Both text limits are compared with contar_caracteres, so an accented letter is not charged by
// its bytes.
constexpr size_t kDesignacaoMaxima = 20;
constexpr size_t kClasseMaxima = 40;
constexpr size_t kMesesPorAnoLectivo = 24;

// Moves the current-year flag to `id` when no other year holds it, or when
// asked to.
void aplicar_ano_corrente(db::Executor& tx, int64_t id, bool pedido) {
  // With no other current year the flag goes to this one even if pedido is false, so the first
  // year saved becomes current and the only current year cannot be switched off by saving it.
  const int64_t outros =
      tx.inteiro("SELECT COUNT(*) FROM anos_lectivos WHERE corrente = 1 AND id <> ?", {id}).value_or(0);
  // One statement over the whole table: the comparison gives 1 for this id and 0 for the rest, so
  // two years cannot stay current together.
  if (outros == 0 || pedido) tx.executar("UPDATE anos_lectivos SET corrente = (id = ?)", {id});
}

}  // namespace

Json escola_anos(EstadoApp& estado) {
  exigir_permissao(estado, kPermissaoEscola);
  // Only active enrolments are counted here, while the guards on saving a year or class count
  // those in any state; a year showing 0 pupils may still refuse a new first month.
  return db::linhas_json(estado.pool,
                         "SELECT y.id, y.designacao, y.inicio, y.fim, y.corrente, "
                         "(SELECT COUNT(*) FROM matriculas m WHERE m.ano_lectivo_id = y.id AND m.estado = 'ACTIVA') "
                         "AS alunos FROM anos_lectivos y ORDER BY y.inicio DESC");
}

Json escola_ano_guardar(EstadoApp& estado, const rpc::escola::AnoIn& in) {
  const Sessao s = exigir_permissao(estado, kPermissaoEscola);
  const std::string designacao(aparar_unicode(in.designacao));
  if (designacao.empty() || contar_caracteres(designacao) > kDesignacaoMaxima)
    throw erro_msg("Indique o ano lectivo (ex.: 2026/2027).");
  const Data inicio = mes_do_texto(in.inicio);
  const Data fim = mes_do_texto(in.fim);
  // Equal months pass, so a year may consist of a single fee month.
  if (fim < inicio) throw erro_msg("O último mês de propina é anterior ao primeiro.");
  if (meses_entre(inicio, fim).size() > kMesesPorAnoLectivo)
    throw erro_msg("Um ano lectivo tem no máximo 24 meses de propinas.");
  const std::string inicio_iso = data_iso(inicio), fim_iso = data_iso(fim);

  auto tx = db::iniciar_transacao(estado.pool);
  // A new year has no id to exclude and compares against 0; an existing one must not collide with
  // its own name.
  if (tx.inteiro("SELECT id FROM anos_lectivos WHERE designacao = ? AND id <> ?", {designacao, in.id.value_or(0)}))
    throw erro_msg("O ano lectivo " + designacao + " já existe.");
  int64_t id = 0;
  if (in.id) {
    id = *in.id;
    std::string inicio_antes, fim_antes;
    {
      // The inner block ends the statement's life before the writes below run in the same
      // transaction.
      auto st = tx.consultar("SELECT inicio, fim FROM anos_lectivos WHERE id = ?", {id});
      if (!st.passo()) throw Erro::nao_encontrado();
      inicio_antes = st.texto(0);
      fim_antes = st.texto(1);
    }
    const int64_t matriculas =
        tx.inteiro("SELECT COUNT(*) FROM matriculas WHERE ano_lectivo_id = ?", {id}).value_or(0);
    // Dates are compared as text, which relies on the stored ones having the form data_iso gives.
    // Only the first month is locked by enrolments; the last may still move, and the contracts
    // follow it below.
    if (matriculas > 0 && inicio_antes != inicio_iso)
      throw erro_msg("O ano já tem matrículas: o primeiro mês de propina já não se muda.");
    tx.executar("UPDATE anos_lectivos SET designacao = ?, inicio = ?, fim = ? WHERE id = ?",
                {designacao, inicio_iso, fim_iso, id});
    // The live fee contracts of the year end with it.
    if (fim_antes != fim_iso)
      tx.executar(
          "UPDATE avencas SET fim = ?, alterado_em = ? WHERE id IN (SELECT avenca_id FROM matriculas "
          "WHERE ano_lectivo_id = ? AND estado = 'ACTIVA' AND avenca_id IS NOT NULL)",
          {fim_iso, agora_local_sql(), id});
  } else {
    id = tx.inserir("INSERT INTO anos_lectivos (designacao, inicio, fim) VALUES (?, ?, ?)",
                    {designacao, inicio_iso, fim_iso});
  }
  // Runs after the insert because it needs the row's id, and before the commit so that the year
  // and the flag change together.
  aplicar_ano_corrente(tx, id, in.corrente.value_or(false));
  auditar_escola(tx, estado, s.id,
                 "Ano lectivo " + designacao + " (" + texto_do_mes(inicio) + " a " + texto_do_mes(fim) + ")");
  tx.commit();
  return {{"id", id}};
}

Json escola_turmas(EstadoApp& estado, const rpc::escola::AnoFiltro& in) {
  exigir_permissao(estado, kPermissaoEscola);
  auto c = estado.pool.obter();
  const auto ano = ano_lectivo_corrente(c, in.ano_lectivo_id);
  // With no year to show, the answer is an empty list and not an error.
  if (!ano) return Json::array();
  // Active classes come first, then the leading number of the name decides: "7.ª classe" casts to
  // 7 and "10.ª classe" to 10, which plain text order would put the other way round.
  return c.linhas(
      "SELECT t.id, t.ano_lectivo_id, t.classe, t.turma, t.propina, t.ativo, "
      "(SELECT COUNT(*) FROM matriculas m WHERE m.turma_id = t.id AND m.estado = 'ACTIVA') AS alunos "
      "FROM turmas t WHERE t.ano_lectivo_id = ? "
      "ORDER BY t.ativo DESC, CAST(t.classe AS INTEGER), t.classe, t.turma",
      {*ano});
}

Json escola_turma_guardar(EstadoApp& estado, const rpc::escola::TurmaIn& in) {
  const Sessao s = exigir_permissao(estado, kPermissaoEscola);
  const std::string classe(aparar_unicode(in.classe));
  if (classe.empty() || contar_caracteres(classe) > kClasseMaxima)
    throw erro_msg("Indique a classe (ex.: 7.ª classe).");
  std::string turma(aparar_unicode(in.turma.value_or("")));
  // A blank group gets a real value so that the duplicate check can work: saving "7.ª classe"
  // twice without a group is refused the second time.
  if (turma.empty()) turma = "A";
  // An omitted fee means 0, also when an existing class is saved, and that change reaches the fee
  // lines like any other.
  const int64_t propina = in.propina.value_or(0);
  if (propina < 0) throw erro_msg("A propina não pode ser negativa.");
  const bool ativo = in.ativo.value_or(true);

  auto tx = db::iniciar_transacao(estado.pool);
  // Proves that the year exists and supplies its name for the duplicate message and the audit
  // text.
  const auto designacao = tx.texto("SELECT designacao FROM anos_lectivos WHERE id = ?", {in.ano_lectivo_id});
  if (!designacao) throw erro_msg("Ano lectivo inválido.");
  if (tx.inteiro("SELECT id FROM turmas WHERE ano_lectivo_id = ? AND classe = ? AND turma = ? AND id <> ?",
                 {in.ano_lectivo_id, classe, turma, in.id.value_or(0)}))
    throw erro_msg("A turma " + classe + " " + turma + " já existe em " + *designacao + ".");
  // actualizadas stays 0 for a new class, an unchanged fee or when artigo_propina finds no
  // article.
  int64_t id = 0, actualizadas = 0;
  if (in.id) {
    id = *in.id;
    // The values before the UPDATE are kept because both the year guard and the fee comparison
    // need them after this row is read.
    int64_t ano_antes = 0, propina_antes = 0;
    {
      auto st = tx.consultar("SELECT ano_lectivo_id, propina FROM turmas WHERE id = ?", {id});
      if (!st.passo()) throw Erro::nao_encontrado();
      ano_antes = st.inteiro(0);
      propina_antes = st.inteiro(1);
    }
    const int64_t matriculas = tx.inteiro("SELECT COUNT(*) FROM matriculas WHERE turma_id = ?", {id}).value_or(0);
    // Enrolments hold a year of their own beside the class, so moving the class would leave the
    // two disagreeing. Enrolments in any state block the move; renaming stays possible.
    if (matriculas > 0 && ano_antes != in.ano_lectivo_id)
      throw erro_msg("A turma já tem matrículas: não muda de ano lectivo.");
    tx.executar("UPDATE turmas SET ano_lectivo_id = ?, classe = ?, turma = ?, propina = ?, ativo = ? WHERE id = ?",
                {in.ano_lectivo_id, classe, turma, propina, ativo, id});
    // The fee lines of the live enrolments follow the class's fee; 0 lets the
    // article's own price apply.
    if (propina != propina_antes)
      if (const auto artigo = artigo_propina(tx))
        actualizadas = tx.executar(
            "UPDATE avenca_linhas SET preco = ? WHERE artigo_id = ? AND avenca_id IN (SELECT avenca_id FROM "
            "matriculas WHERE turma_id = ? AND estado = 'ACTIVA' AND avenca_id IS NOT NULL)",
            {preco_da_linha_de_propina(propina), *artigo, id});
  } else {
    id = tx.inserir("INSERT INTO turmas (ano_lectivo_id, classe, turma, propina, ativo) VALUES (?, ?, ?, ?, ?)",
                    {in.ano_lectivo_id, classe, turma, propina, ativo});
  }
  // Audited inside the transaction, before the commit, so the entry is tied to the same save as
  // the change it describes.
  auditar_escola(tx, estado, s.id, "Turma " + classe + " " + turma + " de " + *designacao);
  tx.commit();
  return {{"id", id}, {"matriculas_actualizadas", actualizadas}};
}

Json escola_turma_apagar(EstadoApp& estado, const rpc::IdIn& in) {
  exigir_permissao(estado, kPermissaoEscola);
  auto c = estado.pool.obter();
  // Ended enrolments block the deletion too, since the count ignores their state. The way out the
  // message names is escola_turma_guardar with ativo false.
  if (c.inteiro("SELECT COUNT(*) FROM matriculas WHERE turma_id = ?", {in.id}).value_or(0) > 0)
    throw erro_msg("A turma tem matrículas: desactive-a em vez de a apagar.");
  // An unknown id matches no row and gets the same null answer as a deletion.
  c.executar("DELETE FROM turmas WHERE id = ?", {in.id});
  return nullptr;
}

}  // namespace mercalo::servicos::escola

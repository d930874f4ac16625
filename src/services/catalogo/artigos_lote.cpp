/*
 * Applies one validated change to a list of articles. The request is checked once and reduced to a
 * PedidoLote; then each article gets its own transaction, with a snapshot before and after the
 * update. Comparing the snapshots gives the count of changed articles, and the audit is written in
 * the same transaction as the change. An error stops the loop, but the articles already committed
 * keep their change.
 */
#include "services/catalogo/artigos_lote.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "auditoria/registo.h"
#include "core/dinheiro.h"
#include "core/erro.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "services/catalogo/artigo_guardar.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr size_t kMaxArtigos = 5000;
constexpr int64_t kMaxArredondar = 100'000;  // kwanzas

enum class Accao { Activar, Desactivar, Familia, TipoInventario, Preco };

// The fields beyond the action hold meaningful values only for the action that uses them; passo is
// filled for each request but read only for prices.
struct PedidoLote {
  Accao accao = Accao::Activar;
  int64_t familia_id = 0;
  std::string tipo_inventario;
  double percentagem = 0;
  int64_t passo = 0;  // cêntimos
};

PedidoLote validar(db::Executor& c, const rpc::artigos::ArtigosLoteIn& in) {
  if (in.ids.empty()) throw erro_msg("Escolha pelo menos um artigo.");
  if (in.ids.size() > kMaxArtigos) throw erro_msg("De uma vez, no máximo 5 000 artigos.");
  PedidoLote p;
  // Nothing to set: Activar is already the default of PedidoLote.
  if (in.accao == "activar") {
  } else if (in.accao == "desactivar") {
    p.accao = Accao::Desactivar;
  } else if (in.accao == "familia") {
    p.accao = Accao::Familia;
    if (!in.familia_id) throw erro_msg("Escolha a família.");
    if (!c.inteiro("SELECT id FROM familias WHERE id = ?", {*in.familia_id}))
      throw erro_msg("A família escolhida já não existe.");
    p.familia_id = *in.familia_id;
  } else if (in.accao == "tipo_inventario") {
    p.accao = Accao::TipoInventario;
    auto tipo = in.tipo_inventario ? tipo_inventario_valido(*in.tipo_inventario) : std::nullopt;
    if (!tipo) throw erro_msg("Escolha o tipo de inventário (M, P, A, S ou T).");
    p.tipo_inventario = *tipo;
  } else if (in.accao == "preco") {
    p.accao = Accao::Preco;
    p.percentagem = in.percentagem.value_or(0);
    // The lower bound is exclusive and the upper one inclusive: -99.99 and 1000 pass, -100 does
    // not. NaN needs the isfinite test, since it would slip through the comparisons.
    if (!std::isfinite(p.percentagem) || p.percentagem <= -100 || p.percentagem > 1000 || p.percentagem == 0)
      throw erro_msg("Indique uma percentagem entre -99,99% e 1 000% (diferente de zero).");
  } else {
    throw erro_msg("Acção desconhecida.");
  }
  // Clamped before the conversion to cêntimos, so the product cannot overflow: 50 kwanzas become
  // 5000, a negative value becomes 0 (no rounding).
  p.passo = std::clamp<int64_t>(in.arredondar.value_or(0), 0, kMaxArredondar) * 100;
  return p;
}

// Runs the change of one article; its statements leave the row untouched
// when it already holds the values, so that an unchanged article keeps its
// change stamp and is neither counted nor audited.
void alterar(db::Executor& tx, const PedidoLote& p, int64_t id) {
  switch (p.accao) {
    case Accao::Activar:
      // `IS NOT` also matches a NULL column, which `<>` would skip; the other updates rely on the
      // same.
      tx.executar("UPDATE artigos SET ativo = 1 WHERE id = ? AND ativo IS NOT 1", {id});
      return;
    case Accao::Desactivar:
      tx.executar("UPDATE artigos SET ativo = 0 WHERE id = ? AND ativo IS NOT 0", {id});
      return;
    case Accao::Familia:
      // Moving to another family clears the subfamily. An article already in the target family
      // does not match, so it keeps its subfamily.
      tx.executar("UPDATE artigos SET familia_id = ?1, subfamilia_id = NULL WHERE id = ?2 AND familia_id IS NOT ?1",
                  {p.familia_id, id});
      return;
    case Accao::TipoInventario:
      tx.executar("UPDATE artigos SET tipo_inventario = ?1 WHERE id = ?2 AND tipo_inventario IS NOT ?1",
                  {p.tipo_inventario, id});
      return;
    case Accao::Preco: {
      auto st = tx.consultar(
          "SELECT a.preco1, a.pvp1, t.percentagem FROM artigos a JOIN taxas_iva t ON t.id = a.taxa_iva_id "
          "WHERE a.id = ?",
          {id});
      // The inner join yields no row without a VAT rate. Throwing here leaves this article
      // uncommitted and ends the batch.
      if (!st.passo()) throw Erro::db("O artigo " + std::to_string(id) + " não tem taxa de IVA.");
      const double taxa = st.real(2);
      const int64_t pvp = novo_preco_com_iva(st.inteiro(0), st.inteiro_opt(1), taxa, p.percentagem, p.passo);
      // The price without VAT is derived from the rounded price with VAT, not changed by the
      // percentage on its own, so that the pair agrees: 15000 at 14% gives 13158.
      const int64_t preco = arredondar_centimos(double(pvp) * 100 / (100 + taxa));
      tx.executar("UPDATE artigos SET preco1 = ?1, pvp1 = ?2 WHERE id = ?3 AND (preco1 IS NOT ?1 OR pvp1 IS NOT ?2)",
                  {preco, pvp, id});
      return;
    }
  }
}

}  // namespace

int64_t novo_preco_com_iva(int64_t preco1, std::optional<int64_t> pvp1, double taxa, double percentagem,
                           int64_t passo) {
  int64_t base;
  // With preco1 10000 and a rate of 14%, a pvp1 of 11400 converts back to 10000 and is the base; a
  // pvp1 of 12000 converts to 10526, so the base is recomputed as 11400.
  if (pvp1 && arredondar_centimos(double(*pvp1) * 100 / (100 + taxa)) == preco1)
    base = *pvp1;
  else
    base = arredondar_centimos(double(preco1) * (taxa / 100 + 1));
  int64_t v = arredondar_centimos(double(base) * (percentagem / 100 + 1));
  if (passo > 0) {
    // Adding half a step and cutting the remainder rounds to the nearest multiple, halves upwards:
    // 12540 with a step of 5000 gives 15040, then 15000. A price under half a step becomes 0. If
    // the addition overflows, the largest integer is cut down instead.
    int64_t meio;
    if (__builtin_add_overflow(v, passo / 2, &meio)) meio = std::numeric_limits<int64_t>::max();
    v = meio - meio % passo;
  }
  return std::max<int64_t>(v, 0);
}

Json artigos_lote(EstadoApp& estado, const rpc::artigos::ArtigosLoteIn& in) {
  exigir_permissao(estado, "artigos.editar");
  // Validation runs in a lambda so that its connection goes out of scope before the loop starts
  // asking the pool for transactions.
  const PedidoLote pedido = [&] {
    auto c = estado.pool.obter();
    return validar(c, in);
  }();
  auditoria::AlvoAuditoria alvo;
  alvo.entidade = "artigos";
  int64_t alterados = 0;
  for (const int64_t id : in.ids) {
    auto tx = db::iniciar_transacao(estado.pool);
    const std::string chave = std::to_string(id);
    auto antes = auditoria::instantaneo_registo(tx, alvo, chave);
    // An id without a snapshot is skipped: no change, no audit, no error.
    if (!antes) continue;
    alterar(tx, pedido, id);
    auto depois = auditoria::instantaneo_registo(tx, alvo, chave);
    if (antes != depois) ++alterados;
    auditoria::auditar_lote(tx, estado, "artigos", id, antes, depois);
    tx.commit();
  }
  return {{"alterados", alterados}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_artigos_lote(Tabela& t) { t.adicionar("artigos.lote", com_registo(&servicos::artigos_lote)); }

}  // namespace mercalo::rpc

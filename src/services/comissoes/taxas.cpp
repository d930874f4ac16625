/*
 * Lists and stores the commission percentages that calcular_comissoes reads. A rate is a row keyed
 * by type and id, and having no row differs from a family row of 0, so saving chooses between
 * deleting and upserting. Each saved change also leaves an audit entry.
 */
#include <charconv>
#include <cmath>

#include "core/erro.h"
#include "services/comissoes/comissoes.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

// A seller without a rate is shown as 0, whereas a family without one stays null, because a
// family's 0 is a real rate that overrides the seller's.
Json comissoes_taxas(EstadoApp& estado) {
  exigir_permissao(estado, "relatorios.ver");
  // Only active employees who are not independent workers are listed.
  return {{"vendedores",
           db::linhas_json(estado.pool,
                           "SELECT f.id, f.nome, f.numero, COALESCE(t.pct, 0) AS pct FROM funcionarios f "
                           "LEFT JOIN comissao_taxas t ON t.tipo = 'VENDEDOR' AND t.ref_id = f.id "
                           "WHERE f.ativo = 1 AND f.independente = 0 ORDER BY f.nome")},
          {"familias", db::linhas_json(estado.pool,
                                       "SELECT fa.id, fa.descricao, t.pct FROM familias fa "
                                       "LEFT JOIN comissao_taxas t ON t.tipo = 'FAMILIA' AND t.ref_id = fa.id "
                                       "ORDER BY fa.descricao")}};
}

Json comissoes_taxa_guardar(EstadoApp& estado, const rpc::comissoes::TaxaIn& in) {
  const Sessao sessao = exigir_permissao(estado, "rh.processamento");
  if (in.tipo != "FAMILIA" && in.tipo != "VENDEDOR") throw erro_msg("Tipo de taxa inválido.");
  const bool familia = in.tipo == "FAMILIA";
  auto db = estado.pool.obter();
  // The name lookup also proves that the target exists, before anything is written; the name then
  // goes into the audit text.
  const auto nome = db.texto(familia ? "SELECT descricao FROM familias WHERE id = ?"
                                     : "SELECT nome FROM funcionarios WHERE id = ?",
                             {in.id});
  if (!nome) throw Erro::nao_encontrado();

  constexpr const char* kRemover = "DELETE FROM comissao_taxas WHERE tipo = ? AND ref_id = ?";
  std::string taxa = "sem taxa própria";
  // An absent percentage removes the rate, so a family falls back to the seller's.
  if (!in.pct) {
    db.executar(kRemover, {in.tipo, in.id});
  } else {
    const double pct = *in.pct;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(pct >= 0 && pct <= 100)) throw erro_msg("A comissão é uma percentagem entre 0 e 100.");
    // A seller's rate of 0 means no rate; a family's 0 means no commission.
    if (pct == 0 && !familia) {
      db.executar(kRemover, {in.tipo, in.id});
    } else {
      // The upsert keeps one row per type and id. Rates are stored to two decimals: 2.346 becomes
      // 2.35.
      db.executar(
          "INSERT INTO comissao_taxas (tipo, ref_id, pct) VALUES (?, ?, ?) "
          "ON CONFLICT(tipo, ref_id) DO UPDATE SET pct = excluded.pct",
          {in.tipo, in.id, std::round(pct * 100) / 100});
    }
    char buf[32];
    // to_chars writes the shortest form, so 2.5 reads "2.5 %" and not "2.500000 %". It adds no
    // terminator, hence the string built from the two pointers.
    const auto fim = std::to_chars(buf, buf + sizeof buf, pct).ptr;
    taxa = std::string(buf, fim) + " %";
  }
  db.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (?, 'COMISSAO', ?)",
              {sessao.id, "Comissão de " + *nome + ": " + taxa});
  return nullptr;
}

}  // namespace mercalo::servicos

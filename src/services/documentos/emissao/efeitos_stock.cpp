/*
 * Applies one line to stock in the direction given by the document's stock value. Each direction
 * first moves the article's total in the warehouse and then, for articles under batch control, the
 * batches, and returns the batch portions so the caller can note them on the line. A missing batch
 * can be discovered after the total has moved, so the whole effect depends on the caller's
 * transaction being rolled back on an exception.
 */
#include "services/documentos/emissao/efeitos_stock.h"

#include <cmath>

#include "core/erro.h"
#include "services/catalogo/stock_movimentos.h"

namespace mercalo::emissao {

namespace {

using servicos::entrada_lote;
using servicos::kTolerancia;
using servicos::ler_stock;
using servicos::movimentar_stock;
using servicos::PorcaoLote;
using servicos::saida_lotes;
using LotesMovidos = std::vector<PorcaoLote>;

// The stock total takes the quantity with a minus sign, while saida_lotes takes it as a positive
// amount. Without a batch on the line, the choice of batches is left to saida_lotes.
LotesMovidos saida(db::Executor& tx, const DocumentoStock& d, const LinhaStock& l) {
  movimentar_stock(tx, std::nullopt, l.descricao, d.data_hora, l.artigo_id, d.armazem_id, -l.quantidade, d.id,
                   l.permite_negativo);
  if (!l.controla_lote) return {};
  return saida_lotes(tx, d.data_hora, l.artigo_id, d.armazem_id, l.quantidade, l.lote, d.id);
}

LotesMovidos entrada(db::Executor& tx, const DocumentoStock& d, const LinhaStock& l) {
  // Negative stock is allowed on an entry whatever the article says: a stock of -5 that receives 3
  // is still at -2, and refusing it would block the very goods that reduce the shortage.
  movimentar_stock(tx, l.custo, l.descricao, d.data_hora, l.artigo_id, d.armazem_id, l.quantidade, d.id, true);
  if (!l.controla_lote) return {};
  std::optional<std::string> lote = l.lote, validade = l.validade;
  // A batch named on the line wins; the origin document is searched only when there is none.
  if (!lote && d.doc_origem_id) {
    // A credit note takes the batch back where the invoice took it from.
    auto origem = tx.linha(
        "SELECT lote, validade FROM documento_linhas WHERE documento_id = ? AND artigo_id = ? AND lote IS NOT NULL "
        "ORDER BY linha LIMIT 1",
        {*d.doc_origem_id, l.artigo_id});
    if (origem) {
      lote = (*origem)["lote"].get<std::string>();
      // A null expiry is not a string, so in that case the line's own expiry is kept.
      if ((*origem)["validade"].is_string()) validade = (*origem)["validade"].get<std::string>();
    }
  }
  if (!lote) throw erro_msg("Indique o lote de \"" + l.descricao + "\" (artigo com controlo de lotes).");
  entrada_lote(tx, d.data_hora, *lote, validade, l.artigo_id, d.armazem_id, l.quantidade, l.custo.value_or(0), d.id);
  return {{*lote, validade, l.quantidade, l.custo.value_or(0)}};
}

// The destination is checked before anything is written. The exit obeys the article's rule on
// negative stock, while the entry at the destination is let through.
LotesMovidos transferencia(db::Executor& tx, const DocumentoStock& d, const LinhaStock& l) {
  if (!d.armazem_destino_id) throw erro_msg("Indique o armazém de destino da transferência.");
  int64_t destino = *d.armazem_destino_id;
  movimentar_stock(tx, std::nullopt, l.descricao, d.data_hora, l.artigo_id, d.armazem_id, -l.quantidade, d.id,
                   l.permite_negativo);
  movimentar_stock(tx, std::nullopt, l.descricao, d.data_hora, l.artigo_id, destino, l.quantidade, d.id, true);
  if (!l.controla_lote) return {};
  LotesMovidos lotes = saida_lotes(tx, d.data_hora, l.artigo_id, d.armazem_id, l.quantidade, l.lote, d.id);
  // Each portion arrives with its own batch, expiry and cost: 5 units taken as 2 and 3 from two
  // batches make two entries at the destination.
  for (const auto& p : lotes)
    entrada_lote(tx, d.data_hora, p.lote, p.validade, l.artigo_id, destino, p.quantidade, p.custo, d.id);
  return lotes;
}

// The stock of a batch article is the sum of its batches. A count of one
// batch moves that batch and the stock by its difference; a count of the
// whole article (the count sheet has no batch column) brings the stock to the
// count and the batches to the same total: a shortfall leaves the batches
// earliest expiry first, as a sale takes them, and a surplus joins the batch
// a sale would take next.
LotesMovidos inventario(db::Executor& tx, const DocumentoStock& d, const LinhaStock& l) {
  if (l.controla_lote && l.lote) {
    // A batch with no row yet counts as 0, so the whole counted quantity becomes the difference.
    const double atual = tx.real("SELECT quantidade FROM lotes WHERE artigo_id = ? AND armazem_id = ? AND lote = ?",
                                 {l.artigo_id, d.armazem_id, *l.lote})
                             .value_or(0);
    // With 10 in the batch and 7 counted the difference is -3, and both the article's stock and
    // the batch move by -3. entrada_lote therefore also receives negative quantities here.
    const double diferenca = l.quantidade - atual;
    // Quantities are doubles, so differences within the tolerance are taken as rounding and write
    // no movement.
    if (std::fabs(diferenca) <= kTolerancia) return {};
    movimentar_stock(tx, std::nullopt, l.descricao, d.data_hora, l.artigo_id, d.armazem_id, diferenca, d.id, true);
    entrada_lote(tx, d.data_hora, *l.lote, l.validade, l.artigo_id, d.armazem_id, diferenca, 0, d.id);
    return {{*l.lote, l.validade, diferenca, 0}};
  }
  const double diferenca = l.quantidade - ler_stock(tx, l.artigo_id, d.armazem_id);
  if (std::fabs(diferenca) > kTolerancia)
    movimentar_stock(tx, std::nullopt, l.descricao, d.data_hora, l.artigo_id, d.armazem_id, diferenca, d.id, true);
  if (!l.controla_lote) return {};
  const double nos_lotes = tx.real("SELECT COALESCE(SUM(quantidade), 0) FROM lotes WHERE artigo_id = ? AND armazem_id = ?",
                                   {l.artigo_id, d.armazem_id})
                               .value_or(0);
  // Stock and batches are corrected separately because they may disagree before the count. With 10
  // counted, a stock of 12 and batches adding up to 13, the stock moves by -2 and the batches by
  // -3.
  const double acerto = l.quantidade - nos_lotes;
  if (acerto < -kTolerancia) {
    LotesMovidos saidas = saida_lotes(tx, d.data_hora, l.artigo_id, d.armazem_id, -acerto, std::nullopt, d.id);
    // saida_lotes gives its portions as positive amounts; the sign is turned so that the line
    // records a reduction.
    for (auto& p : saidas) p.quantidade = -p.quantidade;
    return saidas;
  }
  if (acerto <= kTolerancia) return {};
  // Active batches come first, then those with stock, then dated before undated, then the earliest
  // expiry, with the id settling ties.
  auto proximo = tx.linha(
      "SELECT lote, validade FROM lotes WHERE artigo_id = ? AND armazem_id = ? "
      "ORDER BY ativo DESC, quantidade > 0 DESC, validade IS NULL, validade, id LIMIT 1",
      {l.artigo_id, d.armazem_id});
  // Without a batch row for the article in this warehouse, the surplus has nowhere to go and the
  // user must name one.
  if (!proximo) throw erro_msg("Indique o lote de \"" + l.descricao + "\" (artigo com controlo de lotes).");
  const std::string lote = (*proximo)["lote"].get<std::string>();
  const std::optional<std::string> validade =
      (*proximo)["validade"].is_string() ? std::optional<std::string>((*proximo)["validade"].get<std::string>()) : std::nullopt;
  entrada_lote(tx, d.data_hora, lote, validade, l.artigo_id, d.armazem_id, acerto, 0, d.id);
  return {{lote, validade, acerto, 0}};
}

}  // namespace

LotesMovidos aplicar_efeito_stock(db::Executor& tx, const DocumentoStock& doc, const LinhaStock& linha) {
  switch (doc.stock) {
    case -1: return saida(tx, doc, linha);
    case 1: return entrada(tx, doc, linha);
    case 2: return transferencia(tx, doc, linha);
    case 3: return inventario(tx, doc, linha);
    default: return {};
  }
}

}  // namespace mercalo::emissao

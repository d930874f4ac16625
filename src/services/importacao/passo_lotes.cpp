// Article batches matched by article, warehouse and batch number, and batch
// control switched on only where the batches account exactly for the stock.
#include <algorithm>
#include <map>
#include <string>

#include "core/unicode.h"
#include "services/importacao/passos.h"

namespace mercalo::importacao {

namespace {

// Used for a batch row that brings no warning days of its own.
constexpr int64_t kDiasAvisoLotePadrao = 30;
// The cap is applied when the days are written to the article, not while the smallest value is
// being gathered.
constexpr int64_t kDiasAvisoLoteMaximo = 3650;

}  // namespace

// Goes from the surest clue to the weakest: the source id in this run's map, the id left by an
// earlier import, then the reference in the map and in the table. An id found nowhere still falls
// through to the reference. The workshop step uses it for order lines as well.
std::optional<int64_t> artigo_por_origem(db::Executor& tx, const MapasOrigem& mapas, const LinhaOrigem& linha) {
  if (auto origem = inteiro_origem(linha, {"IdArtigo"})) {
    if (auto it = mapas.artigos.find(*origem); it != mapas.artigos.end()) return it->second;
    if (auto id = tx.inteiro("SELECT id FROM artigos WHERE id_origem = ?", {std::to_string(*origem)})) return id;
  }
  const auto referencia = texto_origem(linha, {"Referencia", "ReferenciaArtigo"});
  if (!referencia) return std::nullopt;
  // The reference is lower-cased before the search, so whoever fills this map must use lower-case
  // keys.
  if (auto it = mapas.artigos_por_referencia.find(minusculas_unicode(*referencia));
      it != mapas.artigos_por_referencia.end())
    return it->second;
  return tx.inteiro("SELECT id FROM artigos WHERE lower(referencia) = lower(?)", {*referencia});
}

void importar_lotes(ContextoImportacao& ctx) {
  const auto& linhas = ctx.de("lotes");
  if (linhas.empty()) return;

  int64_t contador = 0;
  std::map<int64_t, int64_t> dias_por_artigo;  // article → the smallest warning days of its batches
  for (const LinhaOrigem& l : linhas) {
    const auto artigo = artigo_por_origem(ctx.tx, ctx.mapas, l);
    if (!artigo) continue;
    const auto lote = texto_origem(l, {"Lote"});
    if (!lote) continue;
    // A missing or unmapped warehouse falls back to warehouse 1, so the batch is kept rather than
    // dropped.
    int64_t armazem = 1;
    if (auto a = inteiro_origem(l, {"IdArmazem"}))
      if (auto it = ctx.mapas.armazens.find(*a); it != ctx.mapas.armazens.end()) armazem = it->second;
    const std::optional<bool> ativo = logico_origem(l, {"Status", "Ativo"});
    // A second import must not undo later movements, so the quantity is rebuilt as the opening
    // balance plus their sum: 10 imported again with movements of -3 gives 7. Dates are replaced
    // only when the source has them and the cost only when it is above 0. The last entry, last
    // exit and active state of an existing batch stay as stored.
    ctx.tx.executar(
        "INSERT INTO lotes (artigo_id, armazem_id, lote, data_fabrico, validade, quantidade, saldo_inicial, custo, "
        "ultima_entrada, ultima_saida, ativo)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?8, ?9, ?10)\n"
        "ON CONFLICT(artigo_id, armazem_id, lote) DO UPDATE SET\n"
        "saldo_inicial = ?6, data_fabrico = COALESCE(?4, data_fabrico), validade = COALESCE(?5, validade),\n"
        "custo = CASE WHEN ?7 > 0 THEN ?7 ELSE custo END,\n"
        "quantidade = ?6 + COALESCE((SELECT SUM(m.quantidade) FROM lote_movimentos m WHERE m.lote_id = lotes.id), 0)",
        {*artigo, armazem, *lote, data_origem(l, {"DataFabrico"}), data_origem(l, {"DataValidade", "Validade"}),
         numero_origem(l, {"Qtd", "Quantidade"}).value_or(0), centimos_origem(l, {"PrecoCusto", "CustoMedio"}),
         data_hora_origem(l, {"UltimaEntrada"}), data_hora_origem(l, {"UltimaSaida"}), ativo != false});
    const int64_t dias = inteiro_origem(l, {"DiasAviso"}).value_or(kDiasAvisoLotePadrao);
    // try_emplace leaves an existing entry alone, so the minimum is taken by hand: batches with 60
    // and 15 days give 15. A row without days takes part with the default of 30.
    auto [it, novo] = dias_por_artigo.try_emplace(*artigo, dias);
    if (!novo) it->second = std::min(it->second, dias);
    ++contador;
  }
  ctx.contar_importados("Lotes", contador);

  int64_t desencontrados = 0;
  for (const auto& [artigo, dias] : dias_por_artigo) {
    // Needs all batches written first, hence the second loop. The union puts batch and stock
    // quantities in separate columns, so a warehouse present on one side only is compared too.
    // Batches of 6 and 4 against a stock of 10 agree; a stock of 5 without batches counts as one
    // differing warehouse. The small tolerance absorbs rounding in the sums.
    const int64_t armazens_diferentes = ctx.tx.inteiro(
        "SELECT COUNT(*) FROM (\n"
        "SELECT armazem_id, SUM(q_lotes) AS l, SUM(q_stock) AS s FROM (\n"
        "SELECT armazem_id, quantidade AS q_lotes, 0 AS q_stock FROM lotes WHERE artigo_id = ?1\n"
        "UNION ALL SELECT armazem_id, 0, quantidade FROM stock WHERE artigo_id = ?1)\n"
        "GROUP BY armazem_id HAVING ABS(l - s) > 0.000001)",
        {artigo}).value_or(0);
    if (armazens_diferentes > 0) {
      ++desencontrados;
      continue;
    }
    // Composite articles are left out by the condition. The days are held in range: -5 is written
    // as 0 and 9999 as 3650.
    ctx.tx.executar("UPDATE artigos SET controla_lote = 1, aviso_validade_dias = ? WHERE id = ? AND composto = 0",
                    {std::clamp<int64_t>(dias, 0, kDiasAvisoLoteMaximo), artigo});
  }
  if (desencontrados > 0)
    ctx.avisos.push_back(std::to_string(desencontrados) +
                         " artigo(s) têm lotes cuja soma não coincide com o stock: os lotes foram importados, mas o "
                         "controlo por lote ficou desligado nesses artigos (ver Lotes de Artigo).");
}

}  // namespace mercalo::importacao

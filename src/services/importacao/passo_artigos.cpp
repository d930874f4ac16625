// Articles matched by referencia, with prices, tax, classification and
// promotion, and their stock set as an opening balance.
#include <cmath>
#include <map>

#include "core/relogio.h"
#include "core/unicode.h"
#include "services/catalogo/artigo_guardar.h"
#include "services/importacao/passos.h"

namespace mercalo::importacao {

namespace {

// The promotion percentage of an article row, when it has a valid one.
std::optional<double> promocao_artigo_origem(const LinhaOrigem& l) {
  // A missing Promocao field counts the same as a false one: the row has no promotion.
  if (logico_origem(l, {"Promocao"}) != true) return std::nullopt;
  double pct = 0;
  // A stated percentage is taken as it is when positive. A zero or missing one sends the row to
  // the branch that derives it from a discount amount.
  if (auto d = numero_origem(l, {"Desconto", "DescontoPromocao"}); d && *d > 0) {
    pct = *d;
  } else {
    const double valor = numero_origem(l, {"ValDesconto"}).value_or(0);
    auto preco = numero_origem(l, {"Preco1Taxa"});
    // The discount is measured against the price with tax. The plain Preco1 stands in when the row
    // has no such column value.
    if (!preco) preco = numero_origem(l, {"Preco1"});
    const double p = preco.value_or(0);
    if (!(valor > 0 && p > 0)) return std::nullopt;
    // For example, a discount of 100 on a price of 300 gives 3333.33, rounded to 3333, then 33.33
    // percent.
    pct = std::round(valor / p * 10000) / 100;  // two decimals, half away from zero
  }
  // This range check covers both branches: a stated 120, or an amount larger than the price, ends
  // as no promotion. So does a tiny ratio that rounds to 0.
  if (pct > 0 && pct <= 100) return pct;
  return std::nullopt;
}

// The inventory type of an article row: the source's type table first, then
// its own code or name.
std::optional<std::string> tipo_inventario_artigo_origem(const ContextoImportacao& ctx, const LinhaOrigem& l) {
  // The map is filled by ler_tipos_inventario, so that step has to run first. An id the map
  // doesn't hold is not an error: the row's own text gets its chance below.
  if (auto id = inteiro_origem(l, {"IdTipoInventario", "IdArtigoTipoInventario"}))
    if (auto it = ctx.mapas.tipos_inventario.find(*id); it != ctx.mapas.tipos_inventario.end()) return it->second;
  auto texto = texto_origem(l, {"TipoInventario", "CodTipoInventario"});
  if (!texto) return std::nullopt;
  // The text is tried as a code first and as a descriptive name second. A name that matches
  // nothing gives no type, and the caller then leaves the article's type alone.
  if (auto c = servicos::tipo_inventario_valido(*texto)) return c;
  return tipo_inventario_por_nome(*texto);
}

// One stock balance on its way to the database, with article and warehouse already translated to
// this system's ids. Both sources importar_stock can read from are brought to this shape, so the
// writing loop doesn't need to know which one was used.
struct EntradaStockOrigem {
  int64_t artigo = 0;
  // Warehouse 1 holds whatever comes without a warehouse, or with one the map doesn't know.
  int64_t armazem = 1;
  double quantidade = 0;
  // In cêntimos. Unset means the source gave no average cost, which is different from a cost of
  // zero.
  std::optional<int64_t> custo_medio;
  // Kept unset when the source has no date, because the upsert treats a missing date differently
  // on insert and on update.
  std::optional<std::string> ultima_entrada, ultima_saida;
};

// Reads the column as a full date and time first. If it holds just a date, midnight is appended,
// so 2024-03-05 becomes 2024-03-05T00:00:00 and both kinds end up in one format.
std::optional<std::string> momento_stock_origem(const LinhaOrigem& l, std::string_view coluna) {
  if (auto t = data_hora_origem(l, {coluna})) return t;
  if (auto d = data_origem(l, {coluna})) return *d + "T00:00:00";
  return std::nullopt;
}

}  // namespace

// Creates or updates one article for each source row that can be given a referencia. It reads the
// maps of rates, families, subfamilies, units and inventory types, so the steps that fill them
// must come before it. In turn it fills the two article maps that importar_stock uses to find its
// articles.
void importar_artigos(ContextoImportacao& ctx) {
  const auto& linhas = ctx.de("artigos");
  int64_t contador = 0;
  for (const LinhaOrigem& l : linhas) {
    const auto origem = inteiro_origem(l, {"IdArtigo", "Id"});
    auto referencia = texto_origem(l, {"Referencia", "Codigo"});
    // An article without a referencia gets one made from its source id, such as D42 for id 42.
    // Being derived from the id, it comes out the same on a second run and finds the same article
    // again.
    if (!referencia && origem) referencia = "D" + std::to_string(*origem);
    if (!referencia) continue;
    const std::string descricao = texto_origem(l, {"Descricao", "ArtigoDescricao"}).value_or(*referencia);

    // Rate 1 is the fallback for a missing or unmapped IdTaxa. The percentage stays unset in that
    // case, which keeps the M00 rule below from applying to a rate that isn't known.
    int64_t taxa = 1;
    std::optional<double> pct_taxa;
    if (auto t = inteiro_origem(l, {"IdTaxa"}))
      if (auto it = ctx.mapas.taxas.find(*t); it != ctx.mapas.taxas.end()) {
        taxa = it->second.first;
        pct_taxa = it->second.second;
      }
    std::optional<std::string> motivo;
    if (auto m = texto_origem(l, {"CodigoIsencao", "MotivoIsencao"})) {
      std::string c = maiusculas_unicode(*m);
      // A code that doesn't start with M is dropped, and the article is then treated as if it had
      // no reason at all.
      if (c.front() == 'M') motivo = c;
    }
    // An unset percentage does not compare equal to 0.0, so M00 is given just to articles whose
    // mapped rate is exactly zero.
    if (!motivo && pct_taxa == 0.0) motivo = "M00";
    // Makes sure the code has a row before the article refers to it, using the code as its own
    // description. OR IGNORE leaves an existing row alone, so a proper description written earlier
    // by importar_motivos survives.
    if (motivo)
      ctx.tx.executar("INSERT OR IGNORE INTO motivos_isencao (codigo, descricao) VALUES (?, ?)", {*motivo, *motivo});

    std::optional<int64_t> familia;
    bool servico = false;
    if (auto f = inteiro_origem(l, {"IdFamilia"}))
      if (auto it = ctx.mapas.familias.find(*f); it != ctx.mapas.familias.end()) {
        familia = it->second.first;
        servico = it->second.second;
      }
    // The family decides first. The row's own type is consulted when the family is unknown or
    // isn't one of services, and it can turn the article into a service but not back into a
    // product.
    if (!servico)
      if (auto t = texto_origem(l, {"Tipo", "TipoArtigo"})) servico = maiusculas_unicode(*t).front() == 'S';
    // The comparisons treat a missing field as neutral: an article is active unless the source
    // says outright that it is inactive or discontinued.
    const bool ativo = logico_origem(l, {"Ativo", "Activo"}) != false && logico_origem(l, {"Descontinuado"}) != true;
    const int64_t custo = centimos_origem(l, {"Custo", "PrecoCusto", "CustoMedio"});

    // The lookup is by referencia, not by source id, so an article already created here under the
    // same referencia is updated instead of duplicated.
    auto existente = ctx.tx.inteiro("SELECT id FROM artigos WHERE referencia = ?", {*referencia});
    std::optional<int64_t> subfamilia;
    if (auto s = inteiro_origem(l, {"IdSubFamilia"}))
      if (auto it = ctx.mapas.subfamilias.find(*s); it != ctx.mapas.subfamilias.end()) subfamilia = it->second;
    int64_t unidade = 1;
    if (auto u = inteiro_origem(l, {"IdUnidadeVenda", "IdUnidade"}))
      if (auto it = ctx.mapas.unidades.find(*u); it != ctx.mapas.unidades.end()) unidade = it->second;
    const int64_t preco1 = centimos_origem(l, {"Preco1"}), preco2 = centimos_origem(l, {"Preco2"}),
                  preco3 = centimos_origem(l, {"Preco3"}), preco4 = centimos_origem(l, {"Preco4"});
    const bool controla = !servico;
    // A product whose stock the source didn't control still has controla_stock set here, but may
    // go below zero. With ControloStock false it gets controla_stock 1 and permite_negativo 1, so
    // sales aren't held back by a balance nobody kept.
    const bool negativo = logico_origem(l, {"ControloStock", "ControlaStock"}) == false ||
                          logico_origem(l, {"StockZerado", "PermiteStockNegativo"}) == true;
    std::optional<std::string> id_origem;
    if (origem) id_origem = std::to_string(*origem);

    int64_t id = 0;
    if (existente) {
      id = *existente;
      // Description, prices, cost, tax and stock rules are refreshed. Barcode, short description,
      // type, family, subfamily, unit, quantity limits, average cost and active flag stay as they
      // are here, so local changes to them outlive a second run.
      ctx.tx.executar(
          "UPDATE artigos SET descricao = ?, preco1 = ?, preco2 = ?, preco3 = ?, preco4 = ?, custo = ?, taxa_iva_id = ?, "
          "motivo_isencao = ?, id_origem = ?, controla_stock = ?, permite_negativo = ? WHERE id = ?",
          {descricao, preco1, preco2, preco3, preco4, custo, taxa, motivo, id_origem, controla, negativo, id});
    } else {
      // The cost is written twice, as custo and as the first custo_medio. importar_stock may
      // replace the latter when a stock row brings its own average.
      id = ctx.tx.inserir(
          "INSERT INTO artigos (referencia, codigo_barras, descricao, descricao_curta, tipo, familia_id, subfamilia_id, "
          "unidade_id,\n"
          "    taxa_iva_id, motivo_isencao, custo, custo_medio, preco1, preco2, preco3, preco4, qtd_minima, qtd_maxima,\n"
          "    controla_stock, permite_negativo, ativo, id_origem)\n"
          "    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {*referencia, texto_origem(l, {"CoBar", "CodigoBarra", "CodBarra", "CodigoBarras"}), descricao,
           texto_origem(l, {"DescricaoCurta"}), servico ? "S" : "P", familia, subfamilia, unidade, taxa, motivo, custo,
           custo, preco1, preco2, preco3, preco4, numero_origem(l, {"QtdMinimo", "StockMinimo"}).value_or(0),
           numero_origem(l, {"QtdMaximo", "StockMaximo"}).value_or(0), controla, negativo, ativo, id_origem});
    }
    // Done as a separate update after both branches, since it needs the id that either of them
    // produced.
    if (auto pct = promocao_artigo_origem(l))
      ctx.tx.executar("UPDATE artigos SET promo_desconto = ?, promo_inicio = ?, promo_fim = ? WHERE id = ?",
                      {*pct, data_origem(l, {"PromoData_ini", "PromoDataIni", "PromoInicio"}),
                       data_origem(l, {"PromoData_Fim", "PromoDataFim", "PromoFim"}), id});
    if (origem) ctx.mapas.artigos[*origem] = id;
    // The key is lowercased and importar_stock lowercases its side too. Changing one without the
    // other would lose stock rows that are matched by referencia.
    ctx.mapas.artigos_por_referencia[minusculas_unicode(*referencia)] = id;
    if (auto tipo = tipo_inventario_artigo_origem(ctx, l))
      ctx.tx.executar("UPDATE artigos SET tipo_inventario = ? WHERE id = ?", {*tipo, id});
    ++contador;
  }
  // The count covers updated articles as well as new ones. With no source rows the report gets no
  // Artigos entry.
  if (!linhas.empty()) ctx.contar_importados("Artigos", contador);
}

namespace {

// Stock in a warehouse no workstation sells from is stock the point of sale
// never finds (it reads its workstation's warehouse): the report names each
// such warehouse, in words and as data the result view acts on.
void avisar_armazens_sem_posto(ContextoImportacao& ctx, const std::map<int64_t, int64_t>& com_stock) {
  for (const auto& [armazem, artigos] : com_stock) {
    // The query yields a value as soon as one workstation uses the warehouse, and the warehouse
    // then needs no warning.
    if (ctx.tx.inteiro("SELECT 1 FROM postos WHERE armazem_id = ? LIMIT 1", {armazem})) continue;
    const std::string nome = ctx.tx.texto("SELECT nome FROM armazens WHERE id = ?", {armazem}).value_or("");
    ctx.armazens_sem_posto.push_back({{"armazem_id", armazem}, {"nome", nome}, {"artigos", artigos}});
    ctx.avisos.push_back("As existências de " + std::to_string(artigos) + " artigo(s) ficaram no armazém «" + nome +
                         "», de onde nenhum posto vende: no POS aparecem com existência 0 até um posto vender deste "
                         "armazém. Torne-o o armazém deste posto (ou de outros) aqui no resultado, ou em "
                         "Configurações → Postos e impressão.");
  }
}

}  // namespace

// Works in two passes: it gathers the balances from whichever source has them, then writes them,
// with a movement for each change. It depends on the article and warehouse maps, so
// importar_artigos and importar_armazens must have run.
void importar_stock(ContextoImportacao& ctx) {
  const std::string agora = agora_iso();
  std::vector<EntradaStockOrigem> entradas;
  // The stock table wins when it has any row at all. The quantities on the article rows are read
  // just when it is empty, so the two sources are not added together.
  if (!ctx.de("stock").empty()) {
    for (const LinhaOrigem& l : ctx.de("stock")) {
      EntradaStockOrigem e;
      bool achado = false;
      if (auto a = inteiro_origem(l, {"IdArtigo"}))
        if (auto it = ctx.mapas.artigos.find(*a); it != ctx.mapas.artigos.end()) {
          e.artigo = it->second;
          achado = true;
        }
      // The referencia is a second chance for rows whose IdArtigo is missing or not mapped. A row
      // that fails both ways is skipped.
      if (!achado)
        if (auto r = texto_origem(l, {"Referencia"}))
          if (auto it = ctx.mapas.artigos_por_referencia.find(minusculas_unicode(*r));
              it != ctx.mapas.artigos_por_referencia.end()) {
            e.artigo = it->second;
            achado = true;
          }
      if (!achado) continue;
      if (auto a = inteiro_origem(l, {"IdArmazem"}))
        if (auto it = ctx.mapas.armazens.find(*a); it != ctx.mapas.armazens.end()) e.armazem = it->second;
      // A stock row without a quantity counts as zero and so sets the balance to zero.
      e.quantidade = numero_origem(l, {"QtdExistente", "Quantidade", "Stock", "Qtd"}).value_or(0);
      // centimos_origem returns a plain number, so presence has to be tested first. Otherwise a
      // missing cost couldn't be told from a real one.
      if (numero_origem(l, {"CustoMedio"}))
        e.custo_medio = centimos_origem(l, {"CustoMedio"});
      e.ultima_entrada = momento_stock_origem(l, "UltimaEntrada");
      e.ultima_saida = momento_stock_origem(l, "UltimaSaida");
      entradas.push_back(std::move(e));
    }
  } else {
    for (const LinhaOrigem& l : ctx.de("artigos")) {
      auto a = inteiro_origem(l, {"IdArtigo", "Id"});
      if (!a) continue;
      auto it = ctx.mapas.artigos.find(*a);
      auto q = numero_origem(l, {"QtdStock", "Stock"});
      // Unlike a row of the stock table, an article row without a quantity is skipped instead of
      // being written as zero.
      if (it == ctx.mapas.artigos.end() || !q) continue;
      entradas.push_back({it->second, 1, *q, std::nullopt, std::nullopt, std::nullopt});
    }
  }

  int64_t contador = 0;
  std::map<int64_t, int64_t> com_stock;  // warehouse -> articles given a quantity
  for (const EntradaStockOrigem& e : entradas) {
    // Quantities are floating point, so anything within 1e-9 of zero counts as empty. Negative
    // balances do count as stock.
    if (std::fabs(e.quantidade) > 1e-9) ++com_stock[e.armazem];
    // Read before the upsert, because the movement further down needs the old balance that the
    // upsert overwrites.
    auto atual_q = ctx.tx.real("SELECT quantidade FROM stock WHERE artigo_id = ? AND armazem_id = ?", {e.artigo, e.armazem});
    const double atual = atual_q.value_or(0);
    // The entry date is bound twice. A new row takes ?4, which falls back to the time of this run;
    // an existing row takes ?6, which stays null when the source has no date, so COALESCE keeps
    // the stored one.
    ctx.tx.executar(
        "INSERT INTO stock (artigo_id, armazem_id, quantidade, ultima_entrada, ultima_saida) VALUES (?1, ?2, ?3, ?4, ?5)\n"
        "    ON CONFLICT(artigo_id, armazem_id) DO UPDATE SET quantidade = ?3,\n"
        "    ultima_entrada = COALESCE(?6, ultima_entrada), ultima_saida = COALESCE(?5, ultima_saida)",
        {e.artigo, e.armazem, e.quantidade, e.ultima_entrada.value_or(agora), e.ultima_saida, e.ultima_entrada});
    // Must come before the movement, whose subquery reads custo_medio from the article. Averages
    // below one cêntimo are ignored.
    if (e.custo_medio && *e.custo_medio >= 1)
      ctx.tx.executar("UPDATE artigos SET custo_medio = ? WHERE id = ?", {*e.custo_medio, e.artigo});
    // The movement records the difference, not the new balance: going from 10 to 25 writes a
    // quantity of 15 with saldo 25. A second run with the same figures finds no difference and
    // adds no movement.
    if (std::fabs(e.quantidade - atual) > 1e-9)
      ctx.tx.executar(
          "INSERT INTO movimentos_stock (data_hora, artigo_id, armazem_id, quantidade, saldo, custo, descricao)\n"
          "    VALUES (?, ?, ?, ?, ?, (SELECT custo_medio FROM artigos WHERE id = ?), 'Saldo inicial importado do DORUNA')",
          {agora, e.artigo, e.armazem, e.quantidade - atual, e.quantidade, e.artigo});
    ++contador;
  }
  ctx.contar_importados("Existências de stock", contador);
  avisar_armazens_sem_posto(ctx, com_stock);
}

}  // namespace mercalo::importacao

/*
 * Prices the requested lines of a document into e.linhas and reports where they depart from the
 * catalogue. The global discount is settled first, since its percentage enters each line's own
 * discount; articles and promotions are then read into vectors that share the request's line
 * index. Once the lines have their amounts, a fixed global discount and the purchase costs are
 * spread over them. State travels in the Emissao passed by reference. The coupon's minimum is
 * checked in a separate, later call, because it needs e.totais, which is read here and not filled.
 */
#include "services/documentos/emissao/linhas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/texto.h"

namespace mercalo::emissao {

namespace {

// Slack for comparing percentages held as doubles, so that rounding noise alone does not count as
// a discount given.
constexpr double kEpsilonPct = 1e-9;

std::string preco_invalido(size_t i) { return "Preço inválido na linha " + std::to_string(i + 1) + "."; }

// NaN is caught first because std::clamp would hand it back unchanged; infinities end at 0 or 100.
double limitar_percentagem_linha(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 100.0); }

// Coupons and promotion rules depend on this test. A document with an origin takes its terms from
// there, and a manual one does not count as new either.
bool e_venda_nova(const Emissao& e) {
  return e.tipo.grupo == "VENDAS" && (e.tipo.classe == "PROFORMA" || e.tipo.classe == "VENDA") &&
         !e.pedido.doc_origem_id && !e.manual();
}

// Leaves either a percentage or a fixed amount when there is a coupon. Without one, both may come
// from the request and both then apply: the percentage line by line, the amount over the finished
// lines.
void ler_cupao_e_desconto_global(db::Executor& tx, Emissao& e) {
  e.cupao = texto_opcional(e.pedido.cupao);
  if (e.cupao) {
    if (!e_venda_nova(e)) throw erro_msg("Os cupões só se usam em vendas novas.");
    // The purchase is not priced yet, so the largest integer stands in for it and a minimum
    // purchase cannot refuse the coupon here. verificar_minimo_cupao repeats the check with the
    // real amount.
    e.cupao_valido = servicos::validar_cupao(tx, *e.cupao, std::numeric_limits<int64_t>::max(), e.hoje);
    if (e.cupao_valido->tipo == "PCT")
      e.global_pct = limitar_percentagem_linha(e.cupao_valido->valor);
    else
      e.global_valor = arredondar_centimos(e.cupao_valido->valor);
    // A coupon replaces the request's own global discount; the two are not added.
    return;
  }
  e.global_pct = limitar_percentagem_linha(e.pedido.desconto_global_pct.value_or(0));
  // A negative amount would raise the total, so it counts as no discount.
  e.global_valor = std::max<int64_t>(e.pedido.desconto_global_valor.value_or(0), 0);
}

// An article as a line needs it.
struct ArtigoLinha {
  std::string referencia, descricao, tipo;
  std::optional<int64_t> familia_id;
  std::optional<int64_t> taxa_iva_id;
  double taxa = 0;
  std::optional<std::string> motivo_isencao, unidade;
  int64_t custo = 0, custo_medio = 0;
  // Net prices by level, level 1 at index 0; pvp holds the VAT-inclusive price of the same level,
  // when there is one.
  int64_t preco[4] = {0, 0, 0, 0};
  std::optional<int64_t> pvp[4];
  bool controla_stock = false, permite_negativo = false, controla_lote = false, composto = false;
  double promo_desconto = 0;
  std::optional<std::string> promo_inicio, promo_fim;
};

// The columns are read by position, so a change in the SELECT list must be matched in the indexes
// below. The VAT rate is an inner join: an article whose rate row is missing is reported as not
// found.
ArtigoLinha ler_artigo_da_linha(db::Executor& tx, int64_t id) {
  auto st = tx.consultar(
      "SELECT a.referencia, a.descricao, a.tipo, a.taxa_iva_id, t.percentagem, a.motivo_isencao, u.abreviatura, "
      "a.custo, a.custo_medio, a.preco1, a.preco2, a.preco3, a.preco4, a.pvp1, a.pvp2, a.pvp3, a.pvp4, "
      "a.controla_stock, a.permite_negativo, a.controla_lote, a.composto, a.promo_desconto, a.promo_inicio, "
      "a.promo_fim, a.familia_id FROM artigos a JOIN taxas_iva t ON t.id = a.taxa_iva_id "
      "LEFT JOIN unidades u ON u.id = a.unidade_id WHERE a.id = ?",
      {id});
  if (!st.passo()) throw erro_msg("Artigo " + std::to_string(id) + " não encontrado.");
  ArtigoLinha a;
  a.referencia = st.texto(0);
  a.descricao = st.texto(1);
  a.tipo = st.texto(2);
  a.taxa_iva_id = st.inteiro_opt(3);
  a.taxa = st.real(4);
  a.motivo_isencao = texto_opcional(st.texto_opt(5));
  a.unidade = st.texto_opt(6);
  a.custo = st.inteiro(7);
  a.custo_medio = st.inteiro(8);
  // Columns 9 to 12 hold the four net prices and 13 to 16 the VAT-inclusive ones, in the same
  // level order.
  for (int i = 0; i < 4; ++i) {
    a.preco[i] = st.inteiro(9 + i);
    a.pvp[i] = st.inteiro_opt(13 + i);
  }
  a.controla_stock = st.inteiro(17) == 1;
  a.permite_negativo = st.inteiro(18) == 1;
  a.controla_lote = st.inteiro(19) == 1;
  a.composto = st.inteiro(20) == 1;
  a.promo_desconto = st.real_opt(21).value_or(0);
  a.promo_inicio = texto_opcional(st.texto_opt(22));
  a.promo_fim = texto_opcional(st.texto_opt(23));
  a.familia_id = st.inteiro_opt(24);
  return a;
}

// Each line's article, read once for its price and its promotions, after the
// line's own checks.
std::vector<ArtigoLinha> ler_artigos_das_linhas(db::Executor& tx, const Emissao& e) {
  std::vector<ArtigoLinha> r;
  r.reserve(e.pedido.linhas.size());
  for (const auto& in : e.pedido.linhas) {
    // The test is written as a negated "greater than" so that NaN is refused too. Zero passes only
    // where the type's stock is 3.
    if (!(in.quantidade > 0 || (e.tipo.stock == 3 && in.quantidade >= 0)))
      throw erro_msg("As quantidades têm de ser positivas.");
    // The later steps dereference artigo_id without testing it, so this check has to come before
    // them.
    if (!in.artigo_id) throw erro_msg("Linha sem artigo.");
    r.push_back(ler_artigo_da_linha(tx, *in.artigo_id));
  }
  return r;
}

// One percentage per line, at the line's own index. The lines go to the promotion rules together,
// not one at a time. Documents that are not new sales get zeros, which leaves the article's own
// promotion as the only one they can have.
std::vector<double> descontos_de_promocao(db::Executor& tx, const Emissao& e, const std::vector<ArtigoLinha>& artigos) {
  std::vector<double> r(e.pedido.linhas.size(), 0);
  if (!e_venda_nova(e)) return r;
  std::vector<servicos::LinhaPromocao> linhas;
  for (size_t i = 0; i < r.size(); ++i)
    linhas.push_back({artigos[i].familia_id, *e.pedido.linhas[i].artigo_id, e.pedido.linhas[i].quantidade});
  auto promocoes = servicos::aplicar_promocoes(tx, linhas, e.data_hora);
  // Bounded by both sizes, so a shorter answer leaves the remaining lines at 0.
  for (size_t i = 0; i < r.size() && i < promocoes.size(); ++i) r[i] = promocoes[i].desconto_pct;
  return r;
}

std::vector<Componente> ler_componentes(db::Executor& tx, int64_t artigo_id) {
  std::vector<Componente> r;
  auto st = tx.consultar(
      "SELECT c.componente_id, c.quantidade, ar.permite_negativo, ar.controla_stock FROM artigo_componentes c "
      "JOIN artigos ar ON ar.id = c.componente_id WHERE c.artigo_id = ?",
      {artigo_id});
  while (st.passo()) r.push_back({st.inteiro(0), st.real(1), st.inteiro(2) == 1, st.inteiro(3) == 1});
  return r;
}

// The amounts of a line from its unit price (gross with VAT, or net); an
// amount past the money bounds is refused with `frase`.
void calcular_valores_da_linha(LinhaPrecificada& l, bool com_iva, int64_t unitario, double hz,
                               const std::string& frase) {
  // With VAT, the total is fixed first and the net is what remains after VAT, so net plus VAT
  // gives the total exactly. 2 x 11400 at 14% with hz 10: gross 22800, discount 2280, total 20520,
  // VAT 2520, net 18000. Without VAT, 2 x 10000 gives net 18000, VAT 2520, total 20520.
  const double r = l.taxa_iva_pct;
  const int64_t bruto = centimos_verificados(l.quantidade * double(unitario), frase);
  if (com_iva) {
    const int64_t desconto = centimos_verificados(hz * double(bruto) / 100, frase);
    l.total = bruto - desconto;
    l.valor_iva = centimos_verificados(r * double(l.total) / (100 + r), frase);
    l.valor_liquido = l.total - l.valor_iva;
    // The discount is kept without VAT in both modes: 2280 gross at 14% is stored as 2000.
    l.valor_desconto = centimos_verificados(100 * double(desconto) / (100 + r), frase);
  } else {
    l.valor_desconto = centimos_verificados(hz * double(bruto) / 100, frase);
    l.valor_liquido = bruto - l.valor_desconto;
    l.valor_iva = centimos_verificados(r * double(l.valor_liquido) / 100, frase);
    l.total = somar_centimos(l.valor_liquido, l.valor_iva, frase);
  }
  l.desconto_pct = hz;
}

// Spreads the fixed discount by line total, or by net amount when prices are net, then derives the
// line's other amounts again. It must run after the lines are priced, since their amounts are the
// weights.
void repartir_desconto_global(Emissao& e, bool com_iva) {
  const int64_t g = e.global_valor;
  if (g < 1 || e.linhas.empty()) return;
  std::vector<int64_t> pesos;
  int64_t soma = 0;
  for (const auto& l : e.linhas) {
    pesos.push_back(com_iva ? l.total : l.valor_liquido);
    soma = somar_centimos(soma, pesos.back(), kTotalInvalido);
  }
  // Refused before any line is touched, so no line total has to go below zero to absorb the
  // discount.
  if (soma < g) throw erro_msg("O desconto global não pode ser superior ao total.");
  auto partes = repartir_proporcional(g, pesos, true);
  for (size_t i = 0; i < e.linhas.size(); ++i) {
    auto& l = e.linhas[i];
    const double r = l.taxa_iva_pct;
    const int64_t parte = partes[i];
    // A share of 1140 on a line of total 21660 + 1140 = 22800 at 14% leaves total 21660, VAT 2660
    // and net 19000, and adds 1000 to the discount without VAT.
    if (com_iva) {
      l.total -= parte;
      l.valor_iva = arredondar_centimos(double(l.total) * r / (100 + r));
      l.valor_liquido = l.total - l.valor_iva;
      l.valor_desconto += arredondar_centimos(100 * double(parte) / (100 + r));
    } else {
      l.valor_liquido -= parte;
      l.valor_desconto += parte;
      l.valor_iva = arredondar_centimos(double(l.valor_liquido) * r / 100);
      l.total = l.valor_liquido + l.valor_iva;
    }
    // The percentage is worked out again from the amounts, to four decimals: net 19000 and
    // discount 1000 give a base of 20000 and 5%. A line with no base gets 0 instead of a division
    // by zero.
    const int64_t base = l.valor_liquido + l.valor_desconto;
    l.desconto_pct = base < 1 ? 0 : std::round(double(l.valor_desconto) * 1e6 / double(base)) / 1e4;
  }
}

// Costs without a positive amount are dropped before the type is checked, so a sale that sends
// only zero costs still passes. The weights are the net amounts, already reduced by the global
// discount.
void repartir_custos(Emissao& e) {
  for (const auto& c : e.pedido.custos) {
    if (c.valor <= 0) continue;
    e.custos.push_back({c.tipo, texto_opcional(c.descricao), c.valor});
  }
  if (e.custos.empty()) return;
  if (e.tipo.grupo != "COMPRAS") throw erro_msg("Os custos adicionais só se aplicam a documentos de compra.");
  int64_t total = 0;
  for (const auto& c : e.custos) total = somar_centimos(total, c.valor, "Total dos custos adicionais inválido.");
  std::vector<int64_t> pesos;
  for (const auto& l : e.linhas) pesos.push_back(l.valor_liquido);
  auto partes = repartir_proporcional(total, pesos);
  for (size_t i = 0; i < e.linhas.size(); ++i) e.linhas[i].parte_custos = partes[i];
}

// A description of blanks counts as not written, and the line then takes the article's.
bool descricao_escrita(const std::optional<std::string>& t) { return t && !aparar(*t).empty(); }

}  // namespace

// Each line goes through the same order: catalogue price, origin, unit price, discount, amounts.
// The flags returned are raised along the way and nothing is refused because of them here; the
// caller receives them in the result.
Alteracoes precificar_linhas(db::Executor& tx, Emissao& e) {
  ler_cupao_e_desconto_global(tx, e);
  const std::vector<ArtigoLinha> artigos = ler_artigos_das_linhas(tx, e);
  const std::vector<double> promocoes = descontos_de_promocao(tx, e, artigos);

  Alteracoes a;
  const auto& tipo = e.tipo;
  a.exige_autorizacao = tipo.grupo == "VENDAS" &&
                        (tipo.classe == "TRANSPORTE" || tipo.classe == "PROFORMA" || tipo.classe == "VENDA") &&
                        !e.pedido.doc_origem_id;
  const bool com_iva = tipo.grupo == "VENDAS" && precos_com_iva(tx);
  // A coupon's discount does not count as one given by the operator. Lines may still raise this
  // flag below.
  a.desconto_dado = !e.cupao && (e.global_pct > 0 || e.global_valor >= 1);
  const bool stock_classe = tipo.classe == "STOCK";
  // Levels outside 2 to 4 fall back to level 1, which also keeps the index into the price arrays
  // in range.
  int nivel = e.entidade.nivel_preco >= 2 && e.entidade.nivel_preco <= 4 ? int(e.entidade.nivel_preco) : 1;

  for (size_t i = 0; i < e.pedido.linhas.size(); ++i) {
    const auto& in = e.pedido.linhas[i];
    const ArtigoLinha& art = artigos[i];
    // An article without a price at the entity's level uses level 1: at level 3 with preco[2] = 0,
    // the line takes preco[0].
    const int nivel_linha = art.preco[nivel - 1] >= 1 ? nivel : 1;
    // The reference price is the average cost for stock documents and the cost for purchases;
    // other groups use the sale price of the level.
    const int64_t catalogo = tipo.grupo == "STOCK"     ? art.custo_medio
                             : tipo.grupo == "COMPRAS" ? art.custo
                                                       : art.preco[nivel_linha - 1];
    const LinhaCreditavel* origem = nullptr;
    // When there is a list of what can be credited, an article missing from it stops the issue.
    if (e.creditaveis) {
      auto it = e.creditaveis->artigos.find(*in.artigo_id);
      if (it == e.creditaveis->artigos.end())
        throw erro_msg("\"" + art.descricao +
                       "\" não consta do documento de origem: só se credita o que foi facturado.");
      origem = &it->second;
    }

    LinhaPrecificada l;
    l.artigo_id = *in.artigo_id;
    l.referencia = art.referencia;
    l.descricao = descricao_escrita(in.descricao) ? *in.descricao : art.descricao;
    l.unidade = art.unidade;
    l.quantidade = in.quantidade;
    l.custo = art.custo_medio;
    l.composto = art.composto;
    if (art.composto) l.componentes = ler_componentes(tx, l.artigo_id);
    // A composite with component rows does not move its own stock. One marked composite but
    // without such rows does, if it is of type P and controls stock.
    l.move_stock = art.controla_stock && art.tipo == "P" && l.componentes.empty();
    l.permite_negativo = art.permite_negativo;
    l.controla_lote = art.controla_lote;
    l.lote = texto_opcional(in.lote);
    l.validade = texto_opcional(in.validade);
    // Stock documents take no VAT rate from the article, and no exemption reason further down.
    if (!stock_classe) {
      l.taxa_iva_id = art.taxa_iva_id;
      l.taxa_iva_pct = art.taxa;
    }
    const double r = l.taxa_iva_pct;

    int64_t unitario = 0;
    if (com_iva) {
      const auto& pvp = art.pvp[nivel_linha - 1];
      // The stored VAT-inclusive price is used only while it still agrees with the net price. It
      // avoids a rounding loss: 110 at 14% is 96 net, and 96 brought back would give 109. If the
      // net price was changed alone, the gross is computed from it.
      const int64_t catalogo_bruto = pvp && catalogo == arredondar_centimos(double(*pvp) * 100 / (100 + r))
                                         ? *pvp
                                         : arredondar_centimos((100 + r) * double(catalogo) / 100);
      // The order of preference is the gross price sent, the net price sent, the origin's price,
      // then the catalogue.
      int64_t bruto = catalogo_bruto;
      if (in.pvp_unitario)
        bruto = *in.pvp_unitario;
      else if (in.preco_unitario)
        bruto = centimos_verificados(double(*in.preco_unitario) * (100 + r) / 100, preco_invalido(i));
      else if (origem)
        bruto = origem->pvp_unitario ? *origem->pvp_unitario
                                     : arredondar_centimos(double(origem->preco_unitario) * (100 + r) / 100);
      if (bruto < 1) bruto = 0;
      // Compared after negatives have become 0. A price taken from the origin counts as altered
      // too when it differs from today's catalogue.
      if (bruto != catalogo_bruto) a.preco_alterado = true;
      l.pvp_unitario = bruto;
      // The net unit price is rounded for the record; the line's amounts are computed from the
      // gross one, so this rounding does not multiply with the quantity.
      l.preco_unitario = arredondar_centimos(double(bruto) * 100 / (100 + r));
      unitario = bruto;
    } else {
      int64_t preco = catalogo;
      // Only a price sent in the request is in the document's currency and needs the rate: 1000 at
      // 860 becomes 860000 cêntimos of kwanza. Origin and catalogue prices are used as they are.
      if (in.preco_unitario)
        preco = e.moeda != "AOA" ? centimos_verificados(double(*in.preco_unitario) * e.cambio, preco_invalido(i))
                                 : *in.preco_unitario;
      else if (origem)
        preco = origem->preco_unitario;
      if (preco < 1) preco = 0;
      if (preco != catalogo) a.preco_alterado = true;
      l.preco_unitario = preco;
      unitario = preco;
    }

    // A quantity kept, but so small that the line's amount rounds to nothing.
    if (unitario > 0 && l.quantidade > 0 && arredondar_centimos(l.quantidade * double(unitario)) == 0)
      throw erro_msg("Quantidade inválida na linha " + std::to_string(i + 1) + ": o total da linha seria 0,00 Kz.");

    // The article's own promotion includes both its first and last day, and a missing date leaves
    // that side open.
    double promocao = 0;
    if (tipo.grupo == "VENDAS") {
      if (art.promo_desconto > 0 && (!art.promo_inicio || e.data_emissao >= *art.promo_inicio) &&
          (!art.promo_fim || e.data_emissao <= *art.promo_fim))
        promocao = std::min(art.promo_desconto, 100.0);
      // The better of the two promotions applies, not their sum: 10% and 15% give 15%.
      promocao = std::max(promocao, promocoes[i]);
    }
    // A discount sent in the request wins even when it is 0, which is how a line gives up its
    // promotion.
    double pct = in.desconto_pct ? *in.desconto_pct : origem ? origem->desconto_pct : promocao;
    pct = limitar_percentagem_linha(pct);
    // Up to the larger of the promotion and the entity's own discount nothing is flagged: with 10%
    // and 5%, a line at 10% passes and one at 12% raises the flag.
    if (pct > std::max(promocao, e.entidade.desconto) + kEpsilonPct) a.desconto_dado = true;
    // The global percentage applies to what the line discount leaves, so 10% and 5% combine to
    // 14.5%, not 15%.
    const double hz = 100 - (100 - pct) * (100 - e.global_pct) / 100;
    calcular_valores_da_linha(l, com_iva, unitario, hz, "Valor inválido na linha " + std::to_string(i + 1) + ".");
    // A zero-rated line outside stock documents carries an exemption reason: the article's, or M00
    // when it has none.
    if (r == 0 && !stock_classe) l.motivo_isencao = art.motivo_isencao ? art.motivo_isencao : "M00";
    e.linhas.push_back(std::move(l));
  }

  // The discount goes first because the costs are shared by the net amounts it changes.
  repartir_desconto_global(e, com_iva);
  repartir_custos(e);
  // Read after the fixed discount was spread, since that rewrites desconto_pct; earlier, the
  // largest discount would miss it.
  if (a.desconto_dado)
    for (const auto& l : e.linhas) a.maior_desconto = std::max(a.maior_desconto, l.desconto_pct);
  return a;
}

// Undoes the coupon's discount to recover the purchase: a fixed 500 on a total of 9500 gives
// 10000, and 10% on a total of 9000 gives 10000 as well.
void verificar_minimo_cupao(db::Executor& tx, const Emissao& e) {
  if (!e.cupao_valido) return;
  const double valor = e.cupao_valido->valor;
  const int64_t total = e.totais.total;
  // This value stays for a coupon of 100%, where the total says nothing about the purchase and the
  // division would be by zero; the minimum then cannot refuse it.
  int64_t antes = std::numeric_limits<int64_t>::max();
  if (e.cupao_valido->tipo != "PCT")
    antes = total + arredondar_centimos(valor);
  else if (valor < 100)
    antes = arredondar_centimos(double(total) / (1 - valor / 100));
  servicos::validar_cupao(tx, *e.cupao, antes, e.hoje);
}

}  // namespace mercalo::emissao

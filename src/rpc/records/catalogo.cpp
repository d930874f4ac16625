/*
 * Describes the arguments of the catalogue calls: currencies, batches, articles, stock, the small
 * tables and the line of business. Each registo overload returns a table built on first use, which
 * pairs argument names with members in a fixed order. That order matters, because arguments may
 * also come as an array, where position replaces the name. The wrappers entre and ate take a field
 * and add a numeric range or a maximum length, so the limits sit beside the names instead of in
 * the handlers.
 */
#include "rpc/records/catalogo.h"

namespace mercalo::rpc::moedas {

// The exchange rate is required along with the code, description and symbol, so saving a currency
// always states its rate. pos is omissao and last: by the array rule given at ArtigoIn, five or
// six elements fit.
const Registo<MoedaIn>& registo(tag<MoedaIn>) {
  static const Registo<MoedaIn> r{"MoedaIn",
                                  {
                                      obrigatorio("codigo", &MoedaIn::codigo),
                                      obrigatorio("descricao", &MoedaIn::descricao),
                                      obrigatorio("simbolo", &MoedaIn::simbolo),
                                      obrigatorio("cambio", &MoedaIn::cambio),
                                      opcional("ativo", &MoedaIn::ativo),
                                      omissao("pos", &MoedaIn::pos),
                                  }};
  return r;
}

}  // namespace mercalo::rpc::moedas

namespace mercalo::rpc::lotes {

// Every filter is opcional, so a call by name may give none. The array form still needs a place
// for each of the four.
const Registo<LotesFiltro>& registo(tag<LotesFiltro>) {
  static const Registo<LotesFiltro> r{"LotesFiltro",
                                      {
                                          opcional("artigo_id", &LotesFiltro::artigo_id),
                                          opcional("armazem_id", &LotesFiltro::armazem_id),
                                          opcional("dias", &LotesFiltro::dias),
                                          opcional("com_stock", &LotesFiltro::com_stock),
                                      }};
  return r;
}

}  // namespace mercalo::rpc::lotes

namespace mercalo::rpc::artigos {

// The description and the id form one key and are both required; half a key does not decode.
const Registo<ChaveArtigo>& registo(tag<ChaveArtigo>) {
  static const Registo<ChaveArtigo> r{
      "ChaveArtigo", {obrigatorio("descricao", &ChaveArtigo::descricao), obrigatorio("id", &ChaveArtigo::id)}};
  return r;
}

// The search text is capped at kPesquisaMaxima before any handler sees it. inicio and apos are
// omissao and come last, so an array of five elements, ending at limite, is as valid as one of
// seven. A new filter placed before them would move their positions.
const Registo<ArtigosFiltro>& registo(tag<ArtigosFiltro>) {
  static const Registo<ArtigosFiltro> r{"ArtigosFiltro",
                                        {
                                            ate(opcional("q", &ArtigosFiltro::q), kPesquisaMaxima),
                                            opcional("familia_id", &ArtigosFiltro::familia_id),
                                            opcional("armazem_id", &ArtigosFiltro::armazem_id),
                                            opcional("inativos", &ArtigosFiltro::inativos),
                                            opcional("limite", &ArtigosFiltro::limite),
                                            omissao("inicio", &ArtigosFiltro::inicio),
                                            omissao("apos", &ArtigosFiltro::apos),
                                        }};
  return r;
}

// One component of a composed article. Its quantity is required and held to kQuantidade, the same
// range that bounds the stock limits of ArtigoIn.
const Registo<ComponenteIn>& registo(tag<ComponenteIn>) {
  static const Registo<ComponenteIn> r{"ComponenteIn",
                                       {
                                           obrigatorio("componente_id", &ComponenteIn::componente_id),
                                           entre(obrigatorio("quantidade", &ComponenteIn::quantidade), kQuantidade),
                                       }};
  return r;
}

// An additional code of an article. Only codigo is required; quantidade may be left out, but one
// that is sent must fit kQuantidade.
const Registo<CodigoExtraIn>& registo(tag<CodigoExtraIn>) {
  static const Registo<CodigoExtraIn> r{"CodigoExtraIn",
                                        {
                                            obrigatorio("codigo", &CodigoExtraIn::codigo),
                                            omissao("descricao", &CodigoExtraIn::descricao),
                                            entre(omissao("quantidade", &CodigoExtraIn::quantidade), kQuantidade),
                                        }};
  return r;
}

// In the array form `pvp1` to `pvp4` and the fields from `atributos` on may be
// left out; the fields between them may not, so an array holds 32 to 36
// elements.
const Registo<ArtigoIn>& registo(tag<ArtigoIn>) {
  // By name, only descricao, taxa_iva_id and preco1 are required. Position decides in the array
  // form: componentes is the 32nd field and atributos the 33rd, so an array of 32 ends at
  // componentes and leaves the last four out. Add a new field at the end and as omissao. Put in
  // the middle, it would shift every later value into the wrong member; added last as opcional, it
  // would raise the minimum to 37 and turn away arrays of 36 that decode today.
  static const Registo<ArtigoIn> r{"ArtigoIn",
                                   {
                                       opcional("id", &ArtigoIn::id),
                                       opcional("referencia", &ArtigoIn::referencia),
                                       opcional("codigo_barras", &ArtigoIn::codigo_barras),
                                       ate(obrigatorio("descricao", &ArtigoIn::descricao), kNomeMaximo),
                                       opcional("descricao_curta", &ArtigoIn::descricao_curta),
                                       opcional("tipo", &ArtigoIn::tipo),
                                       opcional("familia_id", &ArtigoIn::familia_id),
                                       opcional("subfamilia_id", &ArtigoIn::subfamilia_id),
                                       opcional("unidade_id", &ArtigoIn::unidade_id),
                                       obrigatorio("taxa_iva_id", &ArtigoIn::taxa_iva_id),
                                       opcional("motivo_isencao", &ArtigoIn::motivo_isencao),
                                       entre(opcional("custo", &ArtigoIn::custo), kMontante),
                                       entre(obrigatorio("preco1", &ArtigoIn::preco1), kMontante),
                                       entre(opcional("preco2", &ArtigoIn::preco2), kMontante),
                                       entre(opcional("preco3", &ArtigoIn::preco3), kMontante),
                                       entre(opcional("preco4", &ArtigoIn::preco4), kMontante),
                                       entre(omissao("pvp1", &ArtigoIn::pvp1), kMontante),
                                       entre(omissao("pvp2", &ArtigoIn::pvp2), kMontante),
                                       entre(omissao("pvp3", &ArtigoIn::pvp3), kMontante),
                                       entre(omissao("pvp4", &ArtigoIn::pvp4), kMontante),
                                       entre(opcional("qtd_minima", &ArtigoIn::qtd_minima), kQuantidade),
                                       entre(opcional("qtd_maxima", &ArtigoIn::qtd_maxima), kQuantidade),
                                       opcional("controla_stock", &ArtigoIn::controla_stock),
                                       opcional("permite_negativo", &ArtigoIn::permite_negativo),
                                       opcional("ativo", &ArtigoIn::ativo),
                                       opcional("controla_lote", &ArtigoIn::controla_lote),
                                       opcional("aviso_validade_dias", &ArtigoIn::aviso_validade_dias),
                                       opcional("composto", &ArtigoIn::composto),
                                       opcional("promo_desconto", &ArtigoIn::promo_desconto),
                                       opcional("promo_inicio", &ArtigoIn::promo_inicio),
                                       opcional("promo_fim", &ArtigoIn::promo_fim),
                                       opcional("componentes", &ArtigoIn::componentes),
                                       omissao("atributos", &ArtigoIn::atributos),
                                       omissao("tipo_inventario", &ArtigoIn::tipo_inventario),
                                       omissao("codigos", &ArtigoIn::codigos),
                                       omissao("codigo_balanca", &ArtigoIn::codigo_balanca),
                                   }};
  return r;
}

// One action, named by accao, is applied to a list of articles. familia_id, percentagem and
// arredondar are opcional because the table cannot know which of them an action needs; a missing
// one is not noticed here. An array may stop after arredondar, with five elements, or add
// tipo_inventario as the sixth.
const Registo<ArtigosLoteIn>& registo(tag<ArtigosLoteIn>) {
  static const Registo<ArtigosLoteIn> r{"ArtigosLoteIn",
                                        {
                                            obrigatorio("ids", &ArtigosLoteIn::ids),
                                            obrigatorio("accao", &ArtigosLoteIn::accao),
                                            opcional("familia_id", &ArtigosLoteIn::familia_id),
                                            opcional("percentagem", &ArtigosLoteIn::percentagem),
                                            opcional("arredondar", &ArtigosLoteIn::arredondar),
                                            omissao("tipo_inventario", &ArtigosLoteIn::tipo_inventario),
                                        }};
  return r;
}

// id may be left out, so a code can be asked about with or without naming an article.
const Registo<CodigoUsadoIn>& registo(tag<CodigoUsadoIn>) {
  static const Registo<CodigoUsadoIn> r{
      "CodigoUsadoIn", {obrigatorio("codigo", &CodigoUsadoIn::codigo), omissao("id", &CodigoUsadoIn::id)}};
  return r;
}

// Carries the fields of CodigoExtraIn plus the article they belong to, but quantidade comes before
// descricao here. Copying the order of the other table would swap the two in the array form.
const Registo<AssociarCodigoIn>& registo(tag<AssociarCodigoIn>) {
  static const Registo<AssociarCodigoIn> r{"AssociarCodigoIn",
                                           {
                                               obrigatorio("artigo_id", &AssociarCodigoIn::artigo_id),
                                               obrigatorio("codigo", &AssociarCodigoIn::codigo),
                                               entre(omissao("quantidade", &AssociarCodigoIn::quantidade), kQuantidade),
                                               omissao("descricao", &AssociarCodigoIn::descricao),
                                           }};
  return r;
}

// One axis of variants: a name and its values, both required.
const Registo<Eixo>& registo(tag<Eixo>) {
  static const Registo<Eixo> r{"Eixo", {obrigatorio("nome", &Eixo::nome), obrigatorio("valores", &Eixo::valores)}};
  return r;
}

// An article and its axes, each element of eixos following the Eixo table. With two axes of 3 and
// 4 values, the combinations number 12, so short lists can stand for many variants.
const Registo<VariantesIn>& registo(tag<VariantesIn>) {
  static const Registo<VariantesIn> r{
      "VariantesIn", {obrigatorio("artigo_id", &VariantesIn::artigo_id), obrigatorio("eixos", &VariantesIn::eixos)}};
  return r;
}

// The warehouse is omissao and last, so an array holding nothing but the code is enough.
const Registo<CodigoIn>& registo(tag<CodigoIn>) {
  static const Registo<CodigoIn> r{
      "CodigoIn", {obrigatorio("codigo", &CodigoIn::codigo), omissao("armazem_id", &CodigoIn::armazem_id)}};
  return r;
}

// The list itself must be sent; a call without ids does not decode, unlike one of the filters
// above.
const Registo<IdsIn>& registo(tag<IdsIn>) {
  static const Registo<IdsIn> r{"IdsIn", {obrigatorio("ids", &IdsIn::ids)}};
  return r;
}

}  // namespace mercalo::rpc::artigos

namespace mercalo::rpc::stock {

// q has the same length cap as in ArtigosFiltro. The four opcional filters come first, so an array
// holds four to six elements, with apos as the fifth and resumo as the sixth. Giving resumo that
// way therefore means giving apos a place too.
const Registo<StockFiltro>& registo(tag<StockFiltro>) {
  static const Registo<StockFiltro> r{"StockFiltro",
                                      {
                                          opcional("armazem_id", &StockFiltro::armazem_id),
                                          ate(opcional("q", &StockFiltro::q), kPesquisaMaxima),
                                          opcional("abaixo_minimo", &StockFiltro::abaixo_minimo),
                                          opcional("limite", &StockFiltro::limite),
                                          omissao("apos", &StockFiltro::apos),
                                          omissao("resumo", &StockFiltro::resumo),
                                      }};
  return r;
}

// The article is required, so movements cannot be asked for across the whole catalogue; the
// warehouse only narrows the answer.
const Registo<MovFiltro>& registo(tag<MovFiltro>) {
  static const Registo<MovFiltro> r{
      "MovFiltro", {obrigatorio("artigo_id", &MovFiltro::artigo_id), opcional("armazem_id", &MovFiltro::armazem_id)}};
  return r;
}

// aplicar may be left out, so a call with no arguments decodes. Making it obrigatorio would turn
// such calls away.
const Registo<RecalcIn>& registo(tag<RecalcIn>) {
  static const Registo<RecalcIn> r{"RecalcIn", {omissao("aplicar", &RecalcIn::aplicar)}};
  return r;
}

}  // namespace mercalo::rpc::stock

namespace mercalo::rpc::tabela {

// One record serves several small tables, and tabela names the one meant. Fields that suit only
// some of them are therefore opcional, and the record does not check that they fit the table
// named. percentagem is the only field with a range, kPercentagem.
const Registo<TabelaIn>& registo(tag<TabelaIn>) {
  static const Registo<TabelaIn> r{"TabelaIn",
                                   {
                                       obrigatorio("tabela", &TabelaIn::tabela),
                                       opcional("id", &TabelaIn::id),
                                       obrigatorio("descricao", &TabelaIn::descricao),
                                       opcional("abreviatura", &TabelaIn::abreviatura),
                                       opcional("familia_id", &TabelaIn::familia_id),
                                       entre(opcional("percentagem", &TabelaIn::percentagem), kPercentagem),
                                       opcional("codigo", &TabelaIn::codigo),
                                   }};
  return r;
}

}  // namespace mercalo::rpc::tabela

namespace mercalo::rpc::ramo {

// The value of ramo is only required to be present; this table holds no list of accepted ones.
const Registo<DefinirIn>& registo(tag<DefinirIn>) {
  static const Registo<DefinirIn> r{"DefinirIn", {obrigatorio("ramo", &DefinirIn::ramo)}};
  return r;
}

}  // namespace mercalo::rpc::ramo

/*
 * Describes how coupons, promotion rules and carts are decoded, joining each key to a struct
 * member and to the limits on its value. The calls nest around the field: obrigatorio, opcional or
 * omissao says whether the key may be missing, then entre adds a range or como_data a date rule. A
 * CalcularIn holds a list of CalcLinhaIn, which has its own table. The tables are built on first
 * use and shared from then on.
 */
#include "rpc/records/promocoes.h"

namespace mercalo::rpc::promocoes {

const Registo<CupaoIn>& registo(tag<CupaoIn>) {
  // valor and valor_minimo share the kMontante range, though one is a double and the other an
  // int64_t. valor must be sent; a coupon without valor_minimo gets 0, one without dates or
  // utilizacoes_max gets nullopt, and one without ativo is active.
  static const Registo<CupaoIn> r{"CupaoIn",
                                  {
                                      opcional("id", &CupaoIn::id),
                                      obrigatorio("codigo", &CupaoIn::codigo),
                                      opcional("descricao", &CupaoIn::descricao),
                                      obrigatorio("tipo", &CupaoIn::tipo),
                                      entre(obrigatorio("valor", &CupaoIn::valor), kMontante),
                                      entre(omissao("valor_minimo", &CupaoIn::valor_minimo), kMontante),
                                      como_data(opcional("data_inicio", &CupaoIn::data_inicio)),
                                      como_data(opcional("data_fim", &CupaoIn::data_fim)),
                                      opcional("utilizacoes_max", &CupaoIn::utilizacoes_max),
                                      omissao("ativo", &CupaoIn::ativo),
                                  }};
  return r;
}

const Registo<RegraIn>& registo(tag<RegraIn>) {
  // The table takes each field by itself and ties none of them to tipo. The dates go through
  // como_data, while hora_inicio, hora_fim and dias_semana are taken as plain optional texts.
  static const Registo<RegraIn> r{"RegraIn",
                                  {
                                      opcional("id", &RegraIn::id),
                                      obrigatorio("descricao", &RegraIn::descricao),
                                      obrigatorio("tipo", &RegraIn::tipo),
                                      opcional("artigo_id", &RegraIn::artigo_id),
                                      opcional("familia_id", &RegraIn::familia_id),
                                      entre(opcional("leve", &RegraIn::leve), kQuantidade),
                                      entre(opcional("pague", &RegraIn::pague), kQuantidade),
                                      entre(opcional("quantidade_min", &RegraIn::quantidade_min), kQuantidade),
                                      opcional("desconto_pct", &RegraIn::desconto_pct),
                                      opcional("hora_inicio", &RegraIn::hora_inicio),
                                      opcional("hora_fim", &RegraIn::hora_fim),
                                      opcional("dias_semana", &RegraIn::dias_semana),
                                      como_data(opcional("data_inicio", &RegraIn::data_inicio)),
                                      como_data(opcional("data_fim", &RegraIn::data_fim)),
                                      omissao("ativo", &RegraIn::ativo),
                                  }};
  return r;
}

const Registo<CalcLinhaIn>& registo(tag<CalcLinhaIn>) {
  static const Registo<CalcLinhaIn> r{"CalcLinhaIn",
                                      {
                                          obrigatorio("artigo_id", &CalcLinhaIn::artigo_id),
                                          entre(obrigatorio("quantidade", &CalcLinhaIn::quantidade), kQuantidade),
                                      }};
  return r;
}

const Registo<CalcularIn>& registo(tag<CalcularIn>) {
  // linhas has to be sent, unlike the linhas of a workshop order, which fall back to an empty
  // list.
  static const Registo<CalcularIn> r{"CalcularIn", {obrigatorio("linhas", &CalcularIn::linhas)}};
  return r;
}

}  // namespace mercalo::rpc::promocoes

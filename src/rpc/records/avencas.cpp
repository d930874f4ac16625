/*
 * Describes the arguments of the recurring contract calls: a contract with its nested service
 * lines, and the choice of contracts to bill. The dispatcher sends every name starting with
 * "avencas." to one area, so "avencas.guardar" arrives there as "guardar". Each table is built on
 * first use and then shared.
 */
#include "rpc/records/avencas.h"

namespace mercalo::rpc::avencas {

// Describes one element of AvencaIn::linhas. Only quantidade and preco carry a range. preco is an
// optional integer, so a line without a price differs from a line priced at 0.
const Registo<LinhaIn>& registo(tag<LinhaIn>) {
  static const Registo<LinhaIn> r{"LinhaIn",
                                  {
                                      obrigatorio("artigo_id", &LinhaIn::artigo_id),
                                      opcional("descricao", &LinhaIn::descricao),
                                      entre(obrigatorio("quantidade", &LinhaIn::quantidade), kQuantidade),
                                      entre(opcional("preco", &LinhaIn::preco), kMontante),
                                      omissao("desconto", &LinhaIn::desconto),
                                  }};
  return r;
}

// linhas must be present, and its elements follow the LinhaIn table. ativo is a plain bool that
// the struct starts as true, so it has no unset state; the opcional fields do.
const Registo<AvencaIn>& registo(tag<AvencaIn>) {
  static const Registo<AvencaIn> r{"AvencaIn",
                                   {
                                       opcional("id", &AvencaIn::id),
                                       obrigatorio("entidade_id", &AvencaIn::entidade_id),
                                       obrigatorio("descricao", &AvencaIn::descricao),
                                       obrigatorio("periodicidade", &AvencaIn::periodicidade),
                                       obrigatorio("proxima", &AvencaIn::proxima),
                                       opcional("fim", &AvencaIn::fim),
                                       opcional("prazo", &AvencaIn::prazo),
                                       opcional("observacoes", &AvencaIn::observacoes),
                                       opcional("vendedor_id", &AvencaIn::vendedor_id),
                                       omissao("ativo", &AvencaIn::ativo),
                                       obrigatorio("linhas", &AvencaIn::linhas),
                                   }};
  return r;
}

// Both fields may be absent. ids is a plain vector, so leaving it out equals sending an empty
// list, which stands for all the contracts that are due.
const Registo<EmitirIn>& registo(tag<EmitirIn>) {
  static const Registo<EmitirIn> r{"EmitirIn",
                                   {
                                       omissao("ids", &EmitirIn::ids),
                                       opcional("ate", &EmitirIn::ate),
                                   }};
  return r;
}

}  // namespace mercalo::rpc::avencas

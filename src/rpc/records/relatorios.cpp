/*
 * Binds the argument names of the report calls to members of the record structs, one table per
 * record. A `registo` overload is chosen by its tag type and returns a reference to a
 * function-local static, which is built on the first call and then shared, so the reference stays
 * valid while the program runs. Entries are listed in the order that matters when arguments come
 * as an array, so moving one changes what such a call means.
 */
#include "rpc/records/relatorios.h"

namespace mercalo::rpc::relatorios {

// The five `omissao` entries stay nullopt when left out, so "no filter given" can be told apart
// from an id of 0 or an empty `canal`.
const Registo<VendasIn>& registo(tag<VendasIn>) {
  static const Registo<VendasIn> r{"VendasIn",
                                   {
                                       obrigatorio("de", &VendasIn::de),
                                       obrigatorio("ate", &VendasIn::ate),
                                       obrigatorio("agrupar", &VendasIn::agrupar),
                                       omissao("entidade_id", &VendasIn::entidade_id),
                                       omissao("posto_id", &VendasIn::posto_id),
                                       omissao("armazem_id", &VendasIn::armazem_id),
                                       omissao("canal", &VendasIn::canal),
                                       omissao("primeiras", &VendasIn::primeiras),
                                   }};
  return r;
}

// `ano` is required, so the member's initial 0 does not stand in for a missing year.
const Registo<SinteseIn>& registo(tag<SinteseIn>) {
  static const Registo<SinteseIn> r{"SinteseIn",
                                    {
                                        obrigatorio("ano", &SinteseIn::ano),
                                        omissao("posto_id", &SinteseIn::posto_id),
                                        omissao("armazem_id", &SinteseIn::armazem_id),
                                        omissao("canal", &SinteseIn::canal),
                                    }};
  return r;
}

// No entry is required here: a call that names none of them leaves all four members empty, and
// this record supplies no values of its own.
const Registo<TopIn>& registo(tag<TopIn>) {
  static const Registo<TopIn> r{"TopIn",
                                {
                                    omissao("tipo", &TopIn::tipo),
                                    omissao("periodo", &TopIn::periodo),
                                    omissao("ordem", &TopIn::ordem),
                                    omissao("n", &TopIn::n),
                                }};
  return r;
}

const Registo<TaxaIn>& registo(tag<TaxaIn>) {
  static const Registo<TaxaIn> r{"TaxaIn", {obrigatorio("taxa", &TaxaIn::taxa)}};
  return r;
}

// `armazem_id` comes before the required `situacao`, so an array call holds its place with null:
// [null, "x", 30] leaves the warehouse empty and sets `situacao` to x and `dias` to 30.
const Registo<StockIn>& registo(tag<StockIn>) {
  static const Registo<StockIn> r{"StockIn",
                                  {
                                      opcional("armazem_id", &StockIn::armazem_id),
                                      obrigatorio("situacao", &StockIn::situacao),
                                      omissao("dias", &StockIn::dias),
                                      omissao("limite", &StockIn::limite),
                                  }};
  return r;
}

const Registo<RastreioIn>& registo(tag<RastreioIn>) {
  static const Registo<RastreioIn> r{"RastreioIn",
                                     {omissao("lote", &RastreioIn::lote), omissao("artigo_id", &RastreioIn::artigo_id)}};
  return r;
}

const Registo<FornecedorIn>& registo(tag<FornecedorIn>) {
  static const Registo<FornecedorIn> r{"FornecedorIn",
                                       {
                                           obrigatorio("de", &FornecedorIn::de),
                                           obrigatorio("ate", &FornecedorIn::ate),
                                           omissao("entidade_id", &FornecedorIn::entidade_id),
                                       }};
  return r;
}

}  // namespace mercalo::rpc::relatorios

/*
 * Builds the tables that decode a commission rate and a month; each is made on the first call and
 * then shared, and the order of its rows is the position of the fields in an array.
 */
#include "rpc/records/comissoes.h"

namespace mercalo::rpc::comissoes {

const Registo<TaxaIn>& registo(tag<TaxaIn>) {
  // `pct` may be missing from an object, but an array needs its third position too.
  static const Registo<TaxaIn> r{"TaxaIn",
                                 {
                                     obrigatorio("tipo", &TaxaIn::tipo),
                                     obrigatorio("id", &TaxaIn::id),
                                     opcional("pct", &TaxaIn::pct),
                                 }};
  return r;
}

const Registo<MesIn>& registo(tag<MesIn>) {
  static const Registo<MesIn> r{"MesIn", {obrigatorio("ano", &MesIn::ano), obrigatorio("mes", &MesIn::mes)}};
  return r;
}

}  // namespace mercalo::rpc::comissoes

/*
 * Ties modo and the optional nested base, a setup::BaseIn record, to the arguments of
 * modo.definir.
 */
#include "rpc/records/modo.h"

namespace mercalo::rpc::modo {

const Registo<DefinirIn>& registo(tag<DefinirIn>) {
  static const Registo<DefinirIn> r{"DefinirIn",
                                    {obrigatorio("modo", &DefinirIn::modo), opcional("base", &DefinirIn::base)}};
  return r;
}

}  // namespace mercalo::rpc::modo

/*
 * Binds the one required argument of the inventory export, `ano`, to its record.
 */
#include "rpc/records/saft.h"

namespace mercalo::rpc::saft {

const Registo<InventarioIn>& registo(tag<InventarioIn>) {
  static const Registo<InventarioIn> r{"InventarioIn", {obrigatorio("ano", &InventarioIn::ano)}};
  return r;
}

}  // namespace mercalo::rpc::saft

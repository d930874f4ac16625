/*
 * Decodes the params of methods that need just a required `id`.
 */
#include "rpc/records/comum.h"

namespace mercalo::rpc {

const Registo<IdIn>& registo(tag<IdIn>) {
  static const Registo<IdIn> r{"IdIn", {obrigatorio("id", &IdIn::id)}};
  return r;
}

}  // namespace mercalo::rpc

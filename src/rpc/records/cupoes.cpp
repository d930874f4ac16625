/*
 * Decodes a coupon check; `total` may be left out and is then 0, and a given one is bounded by
 * kMontante.
 */
#include "rpc/records/cupoes.h"

namespace mercalo::rpc::cupoes {

const Registo<ValidarIn>& registo(tag<ValidarIn>) {
  static const Registo<ValidarIn> r{"ValidarIn",
                                    {obrigatorio("codigo", &ValidarIn::codigo), entre(omissao("total", &ValidarIn::total), kMontante)}};
  return r;
}

}  // namespace mercalo::rpc::cupoes

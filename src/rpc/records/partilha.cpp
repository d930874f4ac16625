/*
 * Ties the one argument of partilha.abrir, a required url, to AbrirIn.
 */
#include "rpc/records/partilha.h"

namespace mercalo::rpc::partilha {

const Registo<AbrirIn>& registo(tag<AbrirIn>) {
  static const Registo<AbrirIn> r{"AbrirIn", {obrigatorio("url", &AbrirIn::url)}};
  return r;
}

}  // namespace mercalo::rpc::partilha

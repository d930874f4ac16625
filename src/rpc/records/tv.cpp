/*
 * Binds the JSON name "metas" to its map in a description built once, with the kMontante range
 * attached.
 */
#include "rpc/records/tv.h"

namespace mercalo::rpc::tv {

const Registo<MetasIn>& registo(tag<MetasIn>) {
  static const Registo<MetasIn> r{"MetasIn", {entre(obrigatorio("metas", &MetasIn::metas), kMontante)}};
  return r;
}

}  // namespace mercalo::rpc::tv

#include "rpc/records/tv.h"

namespace mercalo::rpc::tv {

const Registo<MetasIn>& registo(tag<MetasIn>) {
  static const Registo<MetasIn> r{"MetasIn", {obrigatorio("metas", &MetasIn::metas)}};
  return r;
}

}  // namespace mercalo::rpc::tv

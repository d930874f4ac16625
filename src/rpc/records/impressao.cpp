/*
 * Maps the arguments of the receipt, cash drawer and customer display calls to their structs.
 */
#include "rpc/records/impressao.h"

namespace mercalo::rpc::impressao {

const Registo<TalaoIn>& registo(tag<TalaoIn>) {
  // With id alone, segunda_via is false while vias and gaveta stay nullopt, which keeps a value
  // that was not sent apart from 0 or false.
  static const Registo<TalaoIn> r{"TalaoIn",
                                  {obrigatorio("id", &TalaoIn::id), omissao("vias", &TalaoIn::vias),
                                   omissao("segunda_via", &TalaoIn::segunda_via), omissao("gaveta", &TalaoIn::gaveta)}};
  return r;
}

const Registo<GavetaIn>& registo(tag<GavetaIn>) {
  static const Registo<GavetaIn> r{"GavetaIn", {omissao("documento_id", &GavetaIn::documento_id)}};
  return r;
}

const Registo<VisorIn>& registo(tag<VisorIn>) {
  static const Registo<VisorIn> r{"VisorIn", {omissao("linha1", &VisorIn::linha1), omissao("linha2", &VisorIn::linha2)}};
  return r;
}

}  // namespace mercalo::rpc::impressao

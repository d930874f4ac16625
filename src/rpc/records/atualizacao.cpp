/*
 * Maps the arguments for saving the update source and for installing an update onto their structs,
 * through tables built once on first use.
 */
#include "rpc/records/atualizacao.h"

namespace mercalo::rpc::atualizacao {

// Without chave_publica the member stays an empty optional, distinct from an empty text.
const Registo<GuardarIn>& registo(tag<GuardarIn>) {
  static const Registo<GuardarIn> r{"GuardarIn",
                                    {obrigatorio("fonte", &GuardarIn::fonte), omissao("chave_publica", &GuardarIn::chave_publica)}};
  return r;
}

const Registo<InstalarIn>& registo(tag<InstalarIn>) {
  static const Registo<InstalarIn> r{"InstalarIn", {obrigatorio("ficheiro", &InstalarIn::ficheiro)}};
  return r;
}

}  // namespace mercalo::rpc::atualizacao

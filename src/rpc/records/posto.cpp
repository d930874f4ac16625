/*
 * Ties the workstation save and selection arguments to PostoIn and SelecionarIn.
 */
#include "rpc/records/posto.h"

namespace mercalo::rpc::posto {

const Registo<PostoIn>& registo(tag<PostoIn>) {
  // Each entry holds a pointer to member, so a new key needs a member in the struct as well as a
  // line here. Keys marked opcional stay nullopt when left out.
  static const Registo<PostoIn> r{"PostoIn",
                                  {
                                      opcional("id", &PostoIn::id),
                                      obrigatorio("descricao", &PostoIn::descricao),
                                      obrigatorio("armazem_id", &PostoIn::armazem_id),
                                      opcional("serie_prefixo", &PostoIn::serie_prefixo),
                                      opcional("opcoes", &PostoIn::opcoes),
                                  }};
  return r;
}

const Registo<SelecionarIn>& registo(tag<SelecionarIn>) {
  static const Registo<SelecionarIn> r{"SelecionarIn", {obrigatorio("id", &SelecionarIn::id)}};
  return r;
}

}  // namespace mercalo::rpc::posto

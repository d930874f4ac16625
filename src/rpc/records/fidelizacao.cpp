#include "rpc/records/fidelizacao.h"

namespace mercalo::rpc::fidelizacao {

const Registo<AjusteIn>& registo(tag<AjusteIn>) {
  static const Registo<AjusteIn> r{"AjusteIn",
                                   {
                                       obrigatorio("entidade_id", &AjusteIn::entidade_id),
                                       obrigatorio("pontos", &AjusteIn::pontos),
                                       obrigatorio("motivo", &AjusteIn::motivo),
                                   }};
  return r;
}

const Registo<ClientesIn>& registo(tag<ClientesIn>) {
  static const Registo<ClientesIn> r{"ClientesIn", {opcional("q", &ClientesIn::q)}};
  return r;
}

const Registo<EntidadeIn>& registo(tag<EntidadeIn>) {
  static const Registo<EntidadeIn> r{"EntidadeIn", {obrigatorio("entidade_id", &EntidadeIn::entidade_id)}};
  return r;
}

}  // namespace mercalo::rpc::fidelizacao

/*
 * Holds the tables for the network settings and, in a second namespace, for the web calls. The
 * record type inside the tag picks the overload, so web::EstadoIn stays separate from the EstadoIn
 * of the workshop although both carry the same name.
 */
#include "rpc/records/rede.h"

namespace mercalo::rpc::rede {

const Registo<GuardarIn>& registo(tag<GuardarIn>) {
  // modo is the only required key; each of the others keeps the member's initializer when left
  // out.
  static const Registo<GuardarIn> r{"GuardarIn",
                                    {obrigatorio("modo", &GuardarIn::modo), omissao("porta", &GuardarIn::porta),
                                     omissao("servidor", &GuardarIn::servidor), omissao("chave", &GuardarIn::chave),
                                     omissao("web", &GuardarIn::web), omissao("posto_id", &GuardarIn::posto_id)}};
  return r;
}

}  // namespace mercalo::rpc::rede

namespace mercalo::rpc::web {

const Registo<ActivarIn>& registo(tag<ActivarIn>) {
  static const Registo<ActivarIn> r{"ActivarIn", {obrigatorio("nome", &ActivarIn::nome)}};
  return r;
}

const Registo<ProprioIn>& registo(tag<ProprioIn>) {
  static const Registo<ProprioIn> r{"ProprioIn",
                                    {obrigatorio("endereco", &ProprioIn::endereco), obrigatorio("token", &ProprioIn::token)}};
  return r;
}

const Registo<EstadoIn>& registo(tag<EstadoIn>) {
  // An empty object is enough here, since verificar has a default.
  static const Registo<EstadoIn> r{"EstadoIn", {omissao("verificar", &EstadoIn::verificar)}};
  return r;
}

}  // namespace mercalo::rpc::web

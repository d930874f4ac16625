/*
 * Ties the keys of the proxy settings to GuardarIn, none of them required.
 */
#include "rpc/records/internet.h"

namespace mercalo::rpc::internet {

const Registo<GuardarIn>& registo(tag<GuardarIn>) {
  // senha is an optional, so a password that was not sent stays distinct from an empty one. The
  // other texts come out empty when left out.
  static const Registo<GuardarIn> r{"GuardarIn",
                                    {
                                        omissao("proxy", &GuardarIn::proxy),
                                        omissao("utilizador", &GuardarIn::utilizador),
                                        omissao("senha", &GuardarIn::senha),
                                        omissao("excepcoes", &GuardarIn::excepcoes),
                                        omissao("do_sistema", &GuardarIn::do_sistema),
                                    }};
  return r;
}

}  // namespace mercalo::rpc::internet

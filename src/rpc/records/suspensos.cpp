/*
 * Binds the arguments of a parked sale to its record.
 */
#include "rpc/records/suspensos.h"

namespace mercalo::rpc::suspensos {

// Three nullable entries come before the required ones, so an array call keeps their places:
// [null, null, null, 5000, {}] gives `total` 5000 and an empty object as `dados`.
const Registo<GuardarIn>& registo(tag<GuardarIn>) {
  static const Registo<GuardarIn> r{"GuardarIn",
                                    {
                                        opcional("entidade_id", &GuardarIn::entidade_id),
                                        opcional("entidade_nome", &GuardarIn::entidade_nome),
                                        opcional("descricao", &GuardarIn::descricao),
                                        entre(obrigatorio("total", &GuardarIn::total), kMontante),
                                        obrigatorio("dados", &GuardarIn::dados),
                                    }};
  return r;
}

}  // namespace mercalo::rpc::suspensos

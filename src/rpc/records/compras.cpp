/*
 * Describes the purchase-suggestion arguments; as all three fields use omissao, an array may stop
 * early: [30] sets `dias` and leaves `cobertura` and `armazem_id` without a value.
 */
#include "rpc/records/compras.h"

namespace mercalo::rpc::compras {

const Registo<SugestaoIn>& registo(tag<SugestaoIn>) {
  static const Registo<SugestaoIn> r{"SugestaoIn",
                                     {
                                         omissao("dias", &SugestaoIn::dias),
                                         omissao("cobertura", &SugestaoIn::cobertura),
                                         omissao("armazem_id", &SugestaoIn::armazem_id),
                                     }};
  return r;
}

}  // namespace mercalo::rpc::compras

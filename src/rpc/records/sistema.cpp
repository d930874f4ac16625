/*
 * Binds the arguments of file export and of the backup settings to their records, through tables
 * built on first use and then shared.
 */
#include "rpc/records/sistema.h"

namespace mercalo::rpc::sistema {

const Registo<ExportarIn>& registo(tag<ExportarIn>) {
  static const Registo<ExportarIn> r{"ExportarIn",
                                     {obrigatorio("nome", &ExportarIn::nome), obrigatorio("conteudo", &ExportarIn::conteudo)}};
  return r;
}

const Registo<BinarioIn>& registo(tag<BinarioIn>) {
  static const Registo<BinarioIn> r{"BinarioIn",
                                    {obrigatorio("nome", &BinarioIn::nome), obrigatorio("base64", &BinarioIn::base64)}};
  return r;
}

// A left-out `pasta_externa` is an empty text and `cifrar_externa` is false, but a left-out
// `senha` stays nullopt, so a handler can see that none was sent. `manter` is unsigned and has no
// negative values.
const Registo<CopiasCfgIn>& registo(tag<CopiasCfgIn>) {
  static const Registo<CopiasCfgIn> r{"CopiasCfgIn",
                                      {
                                          obrigatorio("intervalo_horas", &CopiasCfgIn::intervalo_horas),
                                          obrigatorio("manter", &CopiasCfgIn::manter),
                                          omissao("pasta_externa", &CopiasCfgIn::pasta_externa),
                                          omissao("cifrar_externa", &CopiasCfgIn::cifrar_externa),
                                          omissao("senha", &CopiasCfgIn::senha),
                                      }};
  return r;
}

}  // namespace mercalo::rpc::sistema

/*
 * Describes the arguments for opening the till, recording a voucher and closing the till. Amounts
 * are integers held to kMontante, also inside voucher lines and maps, so an amount field added
 * here needs the same entre wrapper to be bounded.
 */
#include "rpc/records/caixa.h"

namespace mercalo::rpc::caixa {

// The opening amount must be sent, even when it is 0.
const Registo<AbrirIn>& registo(tag<AbrirIn>) {
  static const Registo<AbrirIn> r{"AbrirIn", {entre(obrigatorio("valor_inicial", &AbrirIn::valor_inicial), kMontante)}};
  return r;
}

const Registo<MovLinhaIn>& registo(tag<MovLinhaIn>) {
  static const Registo<MovLinhaIn> r{"MovLinhaIn",
                                     {
                                         obrigatorio("descricao", &MovLinhaIn::descricao),
                                         omissao("rubrica", &MovLinhaIn::rubrica),
                                         entre(obrigatorio("valor", &MovLinhaIn::valor), kMontante),
                                     }};
  return r;
}

// valor is a plain integer starting at 0, so a voucher that leaves it out looks like one that
// sends 0. linhas likewise cannot tell a missing list from an empty one.
const Registo<MovIn>& registo(tag<MovIn>) {
  static const Registo<MovIn> r{"MovIn",
                                {
                                    obrigatorio("tipo", &MovIn::tipo),
                                    entre(omissao("valor", &MovIn::valor), kMontante),
                                    omissao("descricao", &MovIn::descricao),
                                    opcional("rubrica", &MovIn::rubrica),
                                    opcional("modo", &MovIn::modo),
                                    omissao("beneficiario", &MovIn::beneficiario),
                                    omissao("linhas", &MovIn::linhas),
                                }};
  return r;
}

// The ranges on the two maps bear on their values, as the keys are text. contagem uses kContagem
// because it holds pieces, not money: three notes of 1000 are "1000" with 3, and the 3 is what
// gets bounded. Each member is a std::optional, so an uncounted total differs from a counted 0.
const Registo<FecharIn>& registo(tag<FecharIn>) {
  static const Registo<FecharIn> r{"FecharIn",
                                   {
                                       entre(omissao("valor_contado", &FecharIn::valor_contado), kMontante),
                                       entre(omissao("contagem", &FecharIn::contagem), kContagem),
                                       entre(omissao("contado_modos", &FecharIn::contado_modos), kMontante),
                                       omissao("observacoes", &FecharIn::observacoes),
                                   }};
  return r;
}

}  // namespace mercalo::rpc::caixa

/*
 * Binds the treasury arguments (accounts, cost centres, movements, transfers and cash flow) to
 * their records. Each `registo` overload owns one static table, built on its first call and
 * returned by reference, so callers share it and must not expect a copy. Amounts get their limits
 * here through `entre`, and the order of entries is what an array call goes by.
 */
#include "rpc/records/tesouraria.h"

namespace mercalo::rpc::tesouraria {

// `entre` wraps an `opcional` entry here: an opening balance may be missing, but one that is given
// must lie within `kMontante`.
const Registo<ContaIn>& registo(tag<ContaIn>) {
  static const Registo<ContaIn> r{"ContaIn",
                                  {
                                      opcional("id", &ContaIn::id),
                                      obrigatorio("descricao", &ContaIn::descricao),
                                      obrigatorio("tipo", &ContaIn::tipo),
                                      opcional("banco", &ContaIn::banco),
                                      opcional("agencia", &ContaIn::agencia),
                                      opcional("numero", &ContaIn::numero),
                                      opcional("iban", &ContaIn::iban),
                                      entre(opcional("saldo_inicial", &ContaIn::saldo_inicial), kMontante),
                                      opcional("ativo", &ContaIn::ativo),
                                  }};
  return r;
}

// `id` is the first entry and may be null, so an array call without an id starts with null and
// `descricao` stays second.
const Registo<CentroIn>& registo(tag<CentroIn>) {
  static const Registo<CentroIn> r{"CentroIn",
                                   {
                                       opcional("id", &CentroIn::id),
                                       obrigatorio("descricao", &CentroIn::descricao),
                                       obrigatorio("tipo", &CentroIn::tipo),
                                       opcional("ativo", &CentroIn::ativo),
                                   }};
  return r;
}

// The amount and the account are required, while the cost centre, the entity and the document may
// be null. `como_data` wraps an `opcional` entry, so the date rule concerns a date that is given
// and does not make one compulsory.
const Registo<MovimentoIn>& registo(tag<MovimentoIn>) {
  static const Registo<MovimentoIn> r{"MovimentoIn",
                                      {
                                          obrigatorio("tipo", &MovimentoIn::tipo),
                                          obrigatorio("conta_id", &MovimentoIn::conta_id),
                                          entre(obrigatorio("valor", &MovimentoIn::valor), kMontante),
                                          obrigatorio("descricao", &MovimentoIn::descricao),
                                          opcional("centro_custo_id", &MovimentoIn::centro_custo_id),
                                          opcional("entidade_id", &MovimentoIn::entidade_id),
                                          opcional("documento", &MovimentoIn::documento),
                                          como_data(opcional("data", &MovimentoIn::data)),
                                      }};
  return r;
}

// One `valor` serves both sides of the transfer. In an array call the source account comes first
// and the target second, so swapping these entries would reverse the direction without any type
// error.
const Registo<TransferenciaIn>& registo(tag<TransferenciaIn>) {
  static const Registo<TransferenciaIn> r{"TransferenciaIn",
                                          {
                                              obrigatorio("de_conta", &TransferenciaIn::de_conta),
                                              obrigatorio("para_conta", &TransferenciaIn::para_conta),
                                              entre(obrigatorio("valor", &TransferenciaIn::valor), kMontante),
                                              opcional("descricao", &TransferenciaIn::descricao),
                                          }};
  return r;
}

// Both ends of the period are required; `conta_id` may be null, which names no single account.
const Registo<FluxoIn>& registo(tag<FluxoIn>) {
  static const Registo<FluxoIn> r{"FluxoIn",
                                  {
                                      obrigatorio("de", &FluxoIn::de),
                                      obrigatorio("ate", &FluxoIn::ate),
                                      opcional("conta_id", &FluxoIn::conta_id),
                                  }};
  return r;
}

// A type of its own, apart from the payroll record of the same name: the namespace separates them,
// so a change here leaves payroll as it is.
const Registo<AnoIn>& registo(tag<AnoIn>) {
  static const Registo<AnoIn> r{"AnoIn", {obrigatorio("ano", &AnoIn::ano)}};
  return r;
}

}  // namespace mercalo::rpc::tesouraria

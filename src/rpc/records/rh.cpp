/*
 * Binds the payroll argument names to record members and attaches the limits that go with them.
 * Each table is a function-local static, built on the first `registo` call for its tag and shared
 * afterwards. The wrappers nest: `obrigatorio`, `opcional` or `omissao` makes the field, then
 * `entre`, `ate` or `como_data` takes that field and returns it with a further condition. Keep the
 * entries in order, since an array call relies on position.
 */
#include "rpc/records/rh.h"

namespace mercalo::rpc::rh {

// Left-out `liquido_mensal`, `meses` and `suspensao` keep the struct's 0, 1 and true. A call with
// just the employee, the type and the two dates therefore describes one month with suspension on.
// An absent `id` stays nullopt, and both dates pass through `como_data`.
const Registo<PrestacaoIn>& registo(tag<PrestacaoIn>) {
  static const Registo<PrestacaoIn> r{"PrestacaoIn",
                                      {
                                          omissao("id", &PrestacaoIn::id),
                                          obrigatorio("funcionario_id", &PrestacaoIn::funcionario_id),
                                          obrigatorio("tipo", &PrestacaoIn::tipo),
                                          como_data(obrigatorio("data_inicio", &PrestacaoIn::data_inicio)),
                                          como_data(obrigatorio("data_fim", &PrestacaoIn::data_fim)),
                                          entre(omissao("liquido_mensal", &PrestacaoIn::liquido_mensal), kMontante),
                                          omissao("meses", &PrestacaoIn::meses),
                                          omissao("suspensao", &PrestacaoIn::suspensao),
                                          omissao("observacoes", &PrestacaoIn::observacoes),
                                      }};
  return r;
}

// `quantidade` is a double, so 1.5 is kept as it is, within `kContagem`. A `valor_base` left out
// stays nullopt and is not the same as an amount of 0; when given, it is a whole number within
// `kMontante`.
const Registo<HonorarioIn>& registo(tag<HonorarioIn>) {
  static const Registo<HonorarioIn> r{"HonorarioIn",
                                      {
                                          obrigatorio("funcionario_id", &HonorarioIn::funcionario_id),
                                          obrigatorio("ano", &HonorarioIn::ano),
                                          obrigatorio("mes", &HonorarioIn::mes),
                                          entre(obrigatorio("quantidade", &HonorarioIn::quantidade), kContagem),
                                          entre(omissao("valor_base", &HonorarioIn::valor_base), kMontante),
                                          omissao("descricao", &HonorarioIn::descricao),
                                      }};
  return r;
}

// `dias` is taken from the caller and is not worked out here from the two dates. `id` is the first
// entry, so an array call without an id still needs null in that place, or the employee would be
// read as the id.
const Registo<FeriasIn>& registo(tag<FeriasIn>) {
  static const Registo<FeriasIn> r{"FeriasIn",
                                   {
                                       opcional("id", &FeriasIn::id),
                                       obrigatorio("funcionario_id", &FeriasIn::funcionario_id),
                                       como_data(obrigatorio("data_inicio", &FeriasIn::data_inicio)),
                                       como_data(obrigatorio("data_fim", &FeriasIn::data_fim)),
                                       obrigatorio("dias", &FeriasIn::dias),
                                       opcional("estado", &FeriasIn::estado),
                                       opcional("observacoes", &FeriasIn::observacoes),
                                   }};
  return r;
}

// A call without the year is refused, so the member's 0 is not mistaken for a year.
const Registo<AnoIn>& registo(tag<AnoIn>) {
  static const Registo<AnoIn> r{"AnoIn", {obrigatorio("ano", &AnoIn::ano)}};
  return r;
}

// Both ids are required, and both are plain integers: in an array call only their order tells them
// apart, `id` first and `conta_id` second.
const Registo<PagarIn>& registo(tag<PagarIn>) {
  static const Registo<PagarIn> r{"PagarIn", {obrigatorio("id", &PagarIn::id), obrigatorio("conta_id", &PagarIn::conta_id)}};
  return r;
}

// `valor` is a whole number held to `kMontante`. `descricao` and `conta_id` may be null, which
// leaves them empty, so a missing account differs from account 0.
const Registo<AdiantamentoIn>& registo(tag<AdiantamentoIn>) {
  static const Registo<AdiantamentoIn> r{"AdiantamentoIn",
                                         {
                                             obrigatorio("funcionario_id", &AdiantamentoIn::funcionario_id),
                                             entre(obrigatorio("valor", &AdiantamentoIn::valor), kMontante),
                                             obrigatorio("parcelas", &AdiantamentoIn::parcelas),
                                             obrigatorio("ano", &AdiantamentoIn::ano),
                                             obrigatorio("mes", &AdiantamentoIn::mes),
                                             opcional("descricao", &AdiantamentoIn::descricao),
                                             opcional("conta_id", &AdiantamentoIn::conta_id),
                                         }};
  return r;
}

// The four required entries are the ones that identify the change. `quantidade` and `valor` are
// independent of each other: either, both or neither may be set, and an empty one is distinct from
// 0.
const Registo<AlteracaoIn>& registo(tag<AlteracaoIn>) {
  static const Registo<AlteracaoIn> r{"AlteracaoIn",
                                      {
                                          obrigatorio("funcionario_id", &AlteracaoIn::funcionario_id),
                                          obrigatorio("ano", &AlteracaoIn::ano),
                                          obrigatorio("mes", &AlteracaoIn::mes),
                                          obrigatorio("rubrica", &AlteracaoIn::rubrica),
                                          opcional("quantidade", &AlteracaoIn::quantidade),
                                          opcional("valor", &AlteracaoIn::valor),
                                          opcional("descricao", &AlteracaoIn::descricao),
                                      }};
  return r;
}

// The year comes before the month, so [2024, 3] gives `ano` 2024 and `mes` 3. Swapping the entries
// would still compile and would silently swap the two numbers in array calls.
const Registo<MesIn>& registo(tag<MesIn>) {
  static const Registo<MesIn> r{"MesIn", {obrigatorio("ano", &MesIn::ano), obrigatorio("mes", &MesIn::mes)}};
  return r;
}

// Several payroll methods share this record, so a new required entry would have to be sent by the
// callers of all of them.
const Registo<IdIn>& registo(tag<IdIn>) {
  static const Registo<IdIn> r{"IdIn", {obrigatorio("id", &IdIn::id)}};
  return r;
}

// `ate` is here the function that bounds the search text by `kPesquisaMaxima`; it has nothing to
// do with the `ate` members of other records. `inativos` has three states, empty, false and true,
// so "not given" can be told from false.
const Registo<FiltroIn>& registo(tag<FiltroIn>) {
  static const Registo<FiltroIn> r{
      "FiltroIn", {ate(opcional("q", &FiltroIn::q), kPesquisaMaxima), opcional("inativos", &FiltroIn::inativos)}};
  return r;
}

// `ate` may be null, which leaves a bracket without a stated upper end; a given value must lie
// within `kMontante` like the other amounts. `taxa` is the one entry held to `kPercentagem`
// instead.
const Registo<EscalaoIn>& registo(tag<EscalaoIn>) {
  static const Registo<EscalaoIn> r{"EscalaoIn",
                                    {
                                        entre(obrigatorio("de", &EscalaoIn::de), kMontante),
                                        entre(opcional("ate", &EscalaoIn::ate), kMontante),
                                        entre(obrigatorio("parcela_fixa", &EscalaoIn::parcela_fixa), kMontante),
                                        entre(obrigatorio("taxa", &EscalaoIn::taxa), kPercentagem),
                                        entre(obrigatorio("excesso", &EscalaoIn::excesso), kMontante),
                                    }};
  return r;
}

// Both flags are required, so a rubric sent without one is refused and does not quietly take the
// member's false. The exempt amount must be given too, even when it is 0.
const Registo<RubricaIn>& registo(tag<RubricaIn>) {
  static const Registo<RubricaIn> r{"RubricaIn",
                                    {
                                        obrigatorio("codigo", &RubricaIn::codigo),
                                        obrigatorio("incide_inss", &RubricaIn::incide_inss),
                                        obrigatorio("incide_irt", &RubricaIn::incide_irt),
                                        entre(obrigatorio("isento_irt_ate", &RubricaIn::isento_irt_ate), kMontante),
                                    }};
  return r;
}

// The elements of `escaloes` and `rubricas` have their own tables above, so limits on a bracket or
// a rubric belong there. `escaloes` must be sent, while a left-out `rubricas` gives an empty
// vector. A left-out `irt_independentes` stays nullopt, which is not a rate of 0.
const Registo<ConfigIn>& registo(tag<ConfigIn>) {
  static const Registo<ConfigIn> r{"ConfigIn",
                                   {
                                       entre(obrigatorio("inss_trabalhador", &ConfigIn::inss_trabalhador), kPercentagem),
                                       entre(obrigatorio("inss_empregador", &ConfigIn::inss_empregador), kPercentagem),
                                       entre(obrigatorio("dias_uteis", &ConfigIn::dias_uteis), kContagem),
                                       entre(obrigatorio("horas_dia", &ConfigIn::horas_dia), kContagem),
                                       entre(obrigatorio("acrescimo_horas_extra", &ConfigIn::acrescimo_horas_extra), kContagem),
                                       obrigatorio("tabela_confirmada", &ConfigIn::tabela_confirmada),
                                       omissao("irt_independentes", &ConfigIn::irt_independentes),
                                       obrigatorio("escaloes", &ConfigIn::escaloes),
                                       omissao("rubricas", &ConfigIn::rubricas),
                                   }};
  return r;
}

// `id` stands between two required entries, so an array call without an id is written ["x", null,
// "y"], giving `tabela` x and `descricao` y.
const Registo<TabelaIn>& registo(tag<TabelaIn>) {
  static const Registo<TabelaIn> r{"TabelaIn",
                                   {
                                       obrigatorio("tabela", &TabelaIn::tabela),
                                       opcional("id", &TabelaIn::id),
                                       obrigatorio("descricao", &TabelaIn::descricao),
                                   }};
  return r;
}

}  // namespace mercalo::rpc::rh

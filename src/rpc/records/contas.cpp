/*
 * Holds the field tables that turn the params of the current-account calls into typed records. The
 * tag type picks the registo overload, which returns a reference to a static table built on its
 * first call and shared by later ones. Each row pairs a JSON name with the member it fills, and
 * the order of the rows is the position of the fields when the params come as an array, so moving
 * a row changes the meaning of such arrays. A field under opcional may be missing from an object
 * but still holds a place in an array.
 */
#include "rpc/records/contas.h"

namespace mercalo::rpc::contas {

// None of the four fields is required, so an empty object decodes with all of them unset; an array
// still needs four positions.
const Registo<VencidosIn>& registo(tag<VencidosIn>) {
  static const Registo<VencidosIn> r{"VencidosIn",
                                     {
                                         opcional("tipo", &VencidosIn::tipo),
                                         opcional("de", &VencidosIn::de),
                                         opcional("ate", &VencidosIn::ate),
                                         opcional("entidade_id", &VencidosIn::entidade_id),
                                     }};
  return r;
}

// Both fields are required, so params with an `id` but no `motivo` do not decode.
const Registo<AnularRegIn>& registo(tag<AnularRegIn>) {
  static const Registo<AnularRegIn> r{"AnularRegIn",
                                      {
                                          obrigatorio("id", &AnularRegIn::id),
                                          obrigatorio("motivo", &AnularRegIn::motivo),
                                      }};
  return r;
}

// `grupo` is the one optional field and sits second, so in an array `tipo`, `valor` and
// `justificacao` are the third to fifth positions whether or not there is a group. entre puts the
// kMontante bound on `valor`.
const Registo<RegularizarIn>& registo(tag<RegularizarIn>) {
  static const Registo<RegularizarIn> r{"RegularizarIn",
                                        {
                                            obrigatorio("entidade_id", &RegularizarIn::entidade_id),
                                            opcional("grupo", &RegularizarIn::grupo),
                                            obrigatorio("tipo", &RegularizarIn::tipo),
                                            entre(obrigatorio("valor", &RegularizarIn::valor), kMontante),
                                            obrigatorio("justificacao", &RegularizarIn::justificacao),
                                        }};
  return r;
}

// The optional fields come last, yet they use opcional and not omissao, so an array must still
// have five positions. `valor` has the same kMontante bound as in RegularizarIn.
const Registo<DevolverIn>& registo(tag<DevolverIn>) {
  static const Registo<DevolverIn> r{"DevolverIn",
                                     {
                                         obrigatorio("credito_id", &DevolverIn::credito_id),
                                         entre(obrigatorio("valor", &DevolverIn::valor), kMontante),
                                         obrigatorio("conta_id", &DevolverIn::conta_id),
                                         opcional("descricao", &DevolverIn::descricao),
                                         opcional("centro_custo_id", &DevolverIn::centro_custo_id),
                                     }};
  return r;
}

// The object {"entidade_id": 7} decodes with `grupo` unset, while the array [7] fails for want of
// its second position.
const Registo<EntidadeIn>& registo(tag<EntidadeIn>) {
  static const Registo<EntidadeIn> r{"EntidadeIn",
                                     {
                                         obrigatorio("entidade_id", &EntidadeIn::entidade_id),
                                         opcional("grupo", &EntidadeIn::grupo),
                                     }};
  return r;
}

// `grupo` is fourth here, after `de` and `ate`, but second in EntidadeIn and RegularizarIn: array
// positions do not carry over from one record to another.
const Registo<ExtratoIn>& registo(tag<ExtratoIn>) {
  static const Registo<ExtratoIn> r{"ExtratoIn",
                                    {
                                        obrigatorio("entidade_id", &ExtratoIn::entidade_id),
                                        opcional("de", &ExtratoIn::de),
                                        opcional("ate", &ExtratoIn::ate),
                                        opcional("grupo", &ExtratoIn::grupo),
                                    }};
  return r;
}

// `tipo` is required here, unlike in VencidosIn, where it may be left out.
const Registo<PendentesIn>& registo(tag<PendentesIn>) {
  static const Registo<PendentesIn> r{"PendentesIn",
                                      {
                                          obrigatorio("tipo", &PendentesIn::tipo),
                                          opcional("vencidos", &PendentesIn::vencidos),
                                          opcional("entidade_id", &PendentesIn::entidade_id),
                                      }};
  return r;
}

}  // namespace mercalo::rpc::contas

/*
 * Describes how the workshop arguments for vehicles and service orders are decoded, pairing each
 * key with a struct member. Every table is a function-local static behind a registo overload; C++
 * builds it once even when threads race on the first call, and callers share the reference. The
 * two save records take an optional id, so one shape serves both creating and editing. An OrdemIn
 * carries its LinhaIn lines inside it, and these have a table of their own.
 */
#include "rpc/records/oficina.h"

namespace mercalo::rpc::oficina {

const Registo<FiltroIn>& registo(tag<FiltroIn>) {
  // The kPesquisaMaxima limit applies to q alone. Keys left out stay nullopt, which lets one
  // record serve both ordens and viaturas.
  static const Registo<FiltroIn> r{"FiltroIn",
                                   {
                                       ate(opcional("q", &FiltroIn::q), kPesquisaMaxima),
                                       opcional("entidade_id", &FiltroIn::entidade_id),
                                       opcional("estado", &FiltroIn::estado),
                                   }};
  return r;
}

const Registo<ViaturaIn>& registo(tag<ViaturaIn>) {
  // marca is the only required key. The rest are optionals, so a field that was not sent can be
  // told from one sent empty, zero or false; leaving out ativo, for example, is not the same as
  // sending false.
  static const Registo<ViaturaIn> r{"ViaturaIn",
                                    {
                                        opcional("id", &ViaturaIn::id),
                                        opcional("entidade_id", &ViaturaIn::entidade_id),
                                        opcional("matricula", &ViaturaIn::matricula),
                                        obrigatorio("marca", &ViaturaIn::marca),
                                        opcional("modelo", &ViaturaIn::modelo),
                                        opcional("cor", &ViaturaIn::cor),
                                        opcional("ano", &ViaturaIn::ano),
                                        opcional("chassi", &ViaturaIn::chassi),
                                        opcional("motor", &ViaturaIn::motor),
                                        opcional("combustivel", &ViaturaIn::combustivel),
                                        opcional("categoria", &ViaturaIn::categoria),
                                        opcional("km", &ViaturaIn::km),
                                        opcional("observacoes", &ViaturaIn::observacoes),
                                        opcional("ativo", &ViaturaIn::ativo),
                                    }};
  return r;
}

const Registo<IdIn>& registo(tag<IdIn>) {
  static const Registo<IdIn> r{"IdIn", {obrigatorio("id", &IdIn::id)}};
  return r;
}

const Registo<LinhaIn>& registo(tag<LinhaIn>) {
  // entre wraps the optional quantidade, so the kQuantidade range concerns a value that was sent;
  // one left out remains nullopt and does not become 0.
  static const Registo<LinhaIn> r{"LinhaIn",
                                  {
                                      opcional("artigo_id", &LinhaIn::artigo_id),
                                      obrigatorio("descricao", &LinhaIn::descricao),
                                      entre(opcional("quantidade", &LinhaIn::quantidade), kQuantidade),
                                      opcional("mecanico", &LinhaIn::mecanico),
                                  }};
  return r;
}

const Registo<OrdemIn>& registo(tag<OrdemIn>) {
  // linhas is omissao on a plain vector, so an order sent without the key arrives with an empty
  // list, just as if linhas had been []. The struct cannot show which of the two happened, unlike
  // the optional fields around it.
  static const Registo<OrdemIn> r{"OrdemIn",
                                  {
                                      opcional("id", &OrdemIn::id),
                                      obrigatorio("viatura_id", &OrdemIn::viatura_id),
                                      opcional("entidade_id", &OrdemIn::entidade_id),
                                      opcional("km_entrada", &OrdemIn::km_entrada),
                                      opcional("km_saida", &OrdemIn::km_saida),
                                      opcional("referencia", &OrdemIn::referencia),
                                      opcional("avaria", &OrdemIn::avaria),
                                      opcional("diagnostico", &OrdemIn::diagnostico),
                                      opcional("tecnico", &OrdemIn::tecnico),
                                      opcional("estado", &OrdemIn::estado),
                                      opcional("observacoes", &OrdemIn::observacoes),
                                      omissao("linhas", &OrdemIn::linhas),
                                  }};
  return r;
}

const Registo<EstadoIn>& registo(tag<EstadoIn>) {
  static const Registo<EstadoIn> r{"EstadoIn", {obrigatorio("id", &EstadoIn::id), obrigatorio("estado", &EstadoIn::estado)}};
  return r;
}

const Registo<AssociarIn>& registo(tag<AssociarIn>) {
  // The link needs both ends, so neither id may be left out, and the 0 initializers in the struct
  // do not act as defaults for a caller.
  static const Registo<AssociarIn> r{"AssociarIn",
                                     {
                                         obrigatorio("ordem_id", &AssociarIn::ordem_id),
                                         obrigatorio("documento_id", &AssociarIn::documento_id),
                                     }};
  return r;
}

}  // namespace mercalo::rpc::oficina

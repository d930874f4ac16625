/*
 * Builds, for each argument record of the document calls, the table that ties its JSON keys to its
 * members. The `tag` parameter selects the overload by type, and a function-local static creates
 * the table on the first call, so later calls return the same read-only object. Filtro carries a
 * ChaveDocumento in `apos`, so the list filter relies on that record's table as well as its own.
 */
#include "rpc/records/documentos_lista.h"

namespace mercalo::rpc::documentos {

const Registo<QuadroIn>& registo(tag<QuadroIn>) {
  static const Registo<QuadroIn> r{"QuadroIn",
                                   {obrigatorio("grupo", &QuadroIn::grupo), opcional("desde", &QuadroIn::desde)}};
  return r;
}

const Registo<AnularIn>& registo(tag<AnularIn>) {
  static const Registo<AnularIn> r{"AnularIn",
                                   {obrigatorio("id", &AnularIn::id), obrigatorio("motivo", &AnularIn::motivo)}};
  return r;
}

const Registo<EnviarIn>& registo(tag<EnviarIn>) {
  static const Registo<EnviarIn> r{"EnviarIn", {obrigatorio("id", &EnviarIn::id), obrigatorio("para", &EnviarIn::para)}};
  return r;
}

const Registo<MensagemIn>& registo(tag<MensagemIn>) {
  static const Registo<MensagemIn> r{"MensagemIn",
                                     {obrigatorio("id", &MensagemIn::id), opcional("telefone", &MensagemIn::telefone)}};
  return r;
}

const Registo<ChaveDocumento>& registo(tag<ChaveDocumento>) {
  // The entries keep the list's sort order, time before id, so the array form reads as [data_hora,
  // id].
  static const Registo<ChaveDocumento> r{
      "ChaveDocumento",
      {obrigatorio("data_hora", &ChaveDocumento::data_hora), obrigatorio("id", &ChaveDocumento::id)}};
  return r;
}

const Registo<Filtro>& registo(tag<Filtro>) {
  // Entry order is also the element order of the array form. `limite`, the last `opcional`, is
  // ninth and two `omissao` entries follow it, so an array holds 9 to 11 elements. The key `ate`
  // is a filter field, unrelated to the `ate(...)` wrapper that bounds `q`.
  static const Registo<Filtro> r{"Filtro",
                                 {
                                     opcional("tipo", &Filtro::tipo),
                                     opcional("classe", &Filtro::classe),
                                     opcional("grupo", &Filtro::grupo),
                                     opcional("de", &Filtro::de),
                                     opcional("ate", &Filtro::ate),
                                     ate(opcional("q", &Filtro::q), kPesquisaMaxima),
                                     opcional("entidade_id", &Filtro::entidade_id),
                                     opcional("estado", &Filtro::estado),
                                     opcional("limite", &Filtro::limite),
                                     omissao("apos", &Filtro::apos),
                                     omissao("resumo", &Filtro::resumo),
                                 }};
  return r;
}

}  // namespace mercalo::rpc::documentos

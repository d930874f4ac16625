/*
 * Describes how the JSON arguments of the customer and supplier calls map onto their records, with
 * the limits that some fields must meet. Each table is a static built on the first call of its
 * `registo` overload and shared afterwards. The order of entries matters as much as their names,
 * because the array form is read by position. Filtro nests a ChaveEntidade in `apos`, so paging
 * the list uses two of these tables.
 */
#include "rpc/records/entidades.h"

namespace mercalo::rpc::entidades {

const Registo<EnderecoIn>& registo(tag<EnderecoIn>) {
  // No entry is `omissao`, so the array form holds all 8 elements, with the optional ones still in
  // their places. Making `ativo`, the last entry, an `omissao` would let an array stop at 7.
  static const Registo<EnderecoIn> r{"EnderecoIn",
                                     {
                                         opcional("id", &EnderecoIn::id),
                                         obrigatorio("entidade_id", &EnderecoIn::entidade_id),
                                         obrigatorio("descricao", &EnderecoIn::descricao),
                                         obrigatorio("endereco", &EnderecoIn::endereco),
                                         opcional("localidade", &EnderecoIn::localidade),
                                         opcional("provincia", &EnderecoIn::provincia),
                                         opcional("pais", &EnderecoIn::pais),
                                         opcional("ativo", &EnderecoIn::ativo),
                                     }};
  return r;
}

const Registo<NifIn>& registo(tag<NifIn>) {
  // `id` is `omissao` and comes last, so an array may hold the tax number alone or the number
  // followed by the id.
  static const Registo<NifIn> r{"NifIn", {obrigatorio("nif", &NifIn::nif), omissao("id", &NifIn::id)}};
  return r;
}

const Registo<LoteIn>& registo(tag<LoteIn>) {
  static const Registo<LoteIn> r{"LoteIn", {obrigatorio("ids", &LoteIn::ids), obrigatorio("accao", &LoteIn::accao)}};
  return r;
}

// In the array form `estado` and the fields from `retencao` on may be left
// out; the fields between them may not, so an array holds 15 to 24 elements.
const Registo<EntidadeIn>& registo(tag<EntidadeIn>) {
  // The lower count comes from `nivel_preco`, the fifteenth entry and the last that is not
  // `omissao`; the nine after it bring the total to 24. A new field belongs at the end as
  // `omissao`: an `opcional` there would raise the minimum to 25, and an entry placed earlier
  // would shift the meaning of every later element. The wrappers `ate` and `entre` add a limit to
  // a field and leave its presence rule as it was.
  static const Registo<EntidadeIn> r{"EntidadeIn",
                                     {
                                         opcional("id", &EntidadeIn::id),
                                         opcional("tipo", &EntidadeIn::tipo),
                                         ate(obrigatorio("nome", &EntidadeIn::nome), kNomeMaximo),
                                         opcional("nif", &EntidadeIn::nif),
                                         opcional("endereco", &EntidadeIn::endereco),
                                         opcional("localidade", &EntidadeIn::localidade),
                                         opcional("provincia", &EntidadeIn::provincia),
                                         opcional("pais", &EntidadeIn::pais),
                                         omissao("estado", &EntidadeIn::estado),
                                         ate(opcional("observacoes", &EntidadeIn::observacoes), kTextoLivreMaximo),
                                         opcional("telefone", &EntidadeIn::telefone),
                                         opcional("email", &EntidadeIn::email),
                                         entre(opcional("limite_credito", &EntidadeIn::limite_credito), kMontante),
                                         entre(opcional("desconto", &EntidadeIn::desconto), kPercentagem),
                                         opcional("nivel_preco", &EntidadeIn::nivel_preco),
                                         omissao("retencao", &EntidadeIn::retencao),
                                         omissao("vendedor_id", &EntidadeIn::vendedor_id),
                                         omissao("pessoa_contacto", &EntidadeIn::pessoa_contacto),
                                         omissao("telefone2", &EntidadeIn::telefone2),
                                         omissao("data_nascimento", &EntidadeIn::data_nascimento),
                                         omissao("sexo", &EntidadeIn::sexo),
                                         omissao("documento_identificacao", &EntidadeIn::documento_identificacao),
                                         omissao("nacionalidade", &EntidadeIn::nacionalidade),
                                         omissao("profissao", &EntidadeIn::profissao),
                                     }};
  return r;
}

const Registo<ChaveEntidade>& registo(tag<ChaveEntidade>) {
  // The entries follow the list's sort order after the final consumer: active state, name, id. All
  // three are required, so the member default of 1 for `ativo` never stands in for a missing
  // value.
  static const Registo<ChaveEntidade> r{"ChaveEntidade",
                                        {obrigatorio("ativo", &ChaveEntidade::ativo),
                                         obrigatorio("nome", &ChaveEntidade::nome), obrigatorio("id", &ChaveEntidade::id)}};
  return r;
}

const Registo<Filtro>& registo(tag<Filtro>) {
  // Only `tipo` and `q` must keep their places in an array, which therefore holds 2 to 6 elements.
  // `limite` has no range here: 5000 is read as it stands, and the page maximum kPaginaEntidades
  // is not applied by this table.
  static const Registo<Filtro> r{"Filtro",
                                 {
                                     opcional("tipo", &Filtro::tipo),
                                     ate(opcional("q", &Filtro::q), kPesquisaMaxima),
                                     omissao("inativos", &Filtro::inativos),
                                     omissao("inicio", &Filtro::inicio),
                                     omissao("limite", &Filtro::limite),
                                     omissao("apos", &Filtro::apos),
                                 }};
  return r;
}

}  // namespace mercalo::rpc::entidades

/*
 * Binds the arguments of first-run setup and of restore to their records. The tables build on each
 * other: `InicializarIn` holds the company, the administrator, the currencies and the starting
 * catalogue, and `BaseIn` in turn holds articles, each part having its own `registo` overload. A
 * change to an inner table therefore changes what the outer call accepts.
 */
#include "rpc/records/setup.h"

namespace mercalo::rpc::setup {

const Registo<AdminIn>& registo(tag<AdminIn>) {
  static const Registo<AdminIn> r{"AdminIn",
                                  {
                                      obrigatorio("nome", &AdminIn::nome),
                                      obrigatorio("login", &AdminIn::login),
                                      obrigatorio("senha", &AdminIn::senha),
                                  }};
  return r;
}

// `cambio` is required, so a currency sent without a rate is refused and does not take the
// member's 0.
const Registo<MoedaPosIn>& registo(tag<MoedaPosIn>) {
  static const Registo<MoedaPosIn> r{"MoedaPosIn",
                                     {obrigatorio("codigo", &MoedaPosIn::codigo), obrigatorio("cambio", &MoedaPosIn::cambio)}};
  return r;
}

// A left-out `preco` becomes 0, while the other left-out entries stay nullopt, so only for the
// price is "not given" lost.
const Registo<ArtigoBaseIn>& registo(tag<ArtigoBaseIn>) {
  static const Registo<ArtigoBaseIn> r{"ArtigoBaseIn",
                                       {
                                           obrigatorio("referencia", &ArtigoBaseIn::referencia),
                                           obrigatorio("descricao", &ArtigoBaseIn::descricao),
                                           omissao("familia", &ArtigoBaseIn::familia),
                                           entre(omissao("preco", &ArtigoBaseIn::preco), kMontante),
                                           omissao("tipo", &ArtigoBaseIn::tipo),
                                           omissao("unidade", &ArtigoBaseIn::unidade),
                                           omissao("motivo_isencao", &ArtigoBaseIn::motivo_isencao),
                                       }};
  return r;
}

const Registo<BaseIn>& registo(tag<BaseIn>) {
  static const Registo<BaseIn> r{"BaseIn",
                                 {obrigatorio("familias", &BaseIn::familias), obrigatorio("artigos", &BaseIn::artigos)},
                                 todos_com_omissao};
  return r;
}

// A left-out `base` stays nullopt, which is distinct from a catalogue sent with both lists empty.
// A left-out `moedas_pos` is just an empty vector.
const Registo<InicializarIn>& registo(tag<InicializarIn>) {
  static const Registo<InicializarIn> r{"InicializarIn",
                                        {
                                            obrigatorio("empresa", &InicializarIn::empresa),
                                            obrigatorio("admin", &InicializarIn::admin),
                                            omissao("ramo", &InicializarIn::ramo),
                                            omissao("cores", &InicializarIn::cores),
                                            omissao("moedas_pos", &InicializarIn::moedas_pos),
                                            omissao("modo", &InicializarIn::modo),
                                            omissao("base", &InicializarIn::base),
                                        }};
  return r;
}

// A left-out `senha` stays nullopt, so it can be told from an empty text.
const Registo<RestaurarIn>& registo(tag<RestaurarIn>) {
  static const Registo<RestaurarIn> r{"RestaurarIn",
                                      {obrigatorio("ficheiro", &RestaurarIn::ficheiro), omissao("senha", &RestaurarIn::senha)}};
  return r;
}

}  // namespace mercalo::rpc::setup

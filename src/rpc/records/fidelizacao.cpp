/*
 * Builds the decoding tables for the loyalty arguments, each tying argument keys to the struct
 * members they fill. A table is a function-local static, made on the first call and shared by
 * reference from then on.
 */
#include "rpc/records/fidelizacao.h"

namespace mercalo::rpc::fidelizacao {

const Registo<AjusteIn>& registo(tag<AjusteIn>) {
  static const Registo<AjusteIn> r{"AjusteIn",
                                   {
                                       obrigatorio("entidade_id", &AjusteIn::entidade_id),
                                       entre(obrigatorio("pontos", &AjusteIn::pontos), kContagem),
                                       obrigatorio("motivo", &AjusteIn::motivo),
                                   }};
  return r;
}

const Registo<ClientesIn>& registo(tag<ClientesIn>) {
  static const Registo<ClientesIn> r{"ClientesIn", {ate(opcional("q", &ClientesIn::q), kPesquisaMaxima)}};
  return r;
}

const Registo<EntidadeIn>& registo(tag<EntidadeIn>) {
  static const Registo<EntidadeIn> r{"EntidadeIn", {obrigatorio("entidade_id", &EntidadeIn::entidade_id)}};
  return r;
}

const Registo<Cfg>& registo(tag<Cfg>) {
  // The same keys name the stored settings, so renaming one affects saved data as well as callers.
  // With only valor_ponto = 500 given, ativa stays false, compra_por_ponto 100000 and
  // minimo_resgate 50.
  static const Registo<Cfg> r{"Cfg",
                              {
                                  omissao("ativa", &Cfg::ativa),
                                  omissao("compra_por_ponto", &Cfg::compra_por_ponto),
                                  omissao("valor_ponto", &Cfg::valor_ponto),
                                  entre(omissao("minimo_resgate", &Cfg::minimo_resgate), kContagem),
                              },
                              todos_com_omissao};
  return r;
}

}  // namespace mercalo::rpc::fidelizacao

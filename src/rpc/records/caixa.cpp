#include "rpc/records/caixa.h"

namespace mercalo::rpc::caixa {

const Registo<AbrirIn>& registo(tag<AbrirIn>) {
  static const Registo<AbrirIn> r{"AbrirIn", {obrigatorio("valor_inicial", &AbrirIn::valor_inicial)}};
  return r;
}

const Registo<MovLinhaIn>& registo(tag<MovLinhaIn>) {
  static const Registo<MovLinhaIn> r{"MovLinhaIn",
                                     {
                                         obrigatorio("descricao", &MovLinhaIn::descricao),
                                         omissao("rubrica", &MovLinhaIn::rubrica),
                                         obrigatorio("valor", &MovLinhaIn::valor),
                                     }};
  return r;
}

const Registo<MovIn>& registo(tag<MovIn>) {
  static const Registo<MovIn> r{"MovIn",
                                {
                                    obrigatorio("tipo", &MovIn::tipo),
                                    omissao("valor", &MovIn::valor),
                                    omissao("descricao", &MovIn::descricao),
                                    opcional("rubrica", &MovIn::rubrica),
                                    opcional("modo", &MovIn::modo),
                                    omissao("beneficiario", &MovIn::beneficiario),
                                    omissao("linhas", &MovIn::linhas),
                                }};
  return r;
}

const Registo<FecharIn>& registo(tag<FecharIn>) {
  static const Registo<FecharIn> r{"FecharIn",
                                   {
                                       omissao("valor_contado", &FecharIn::valor_contado),
                                       omissao("contagem", &FecharIn::contagem),
                                       omissao("contado_modos", &FecharIn::contado_modos),
                                       omissao("observacoes", &FecharIn::observacoes),
                                   }};
  return r;
}

}  // namespace mercalo::rpc::caixa

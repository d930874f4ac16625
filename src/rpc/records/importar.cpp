/*
 * Describes how the arguments of an import are decoded, whether the data comes from a database
 * connection or from a file. ExecutarIn and ExecutarFicheiroIn both nest Opcoes, so a change to
 * the Opcoes table reaches both ways of running an import. ConexaoIn likewise serves alone, for
 * the analysis, and as the conexao part of ExecutarIn.
 */
#include "rpc/records/importar.h"

namespace mercalo::rpc::importar {

const Registo<ConexaoIn>& registo(tag<ConexaoIn>) {
  // instancia and porta stay nullopt when left out, so an absent port is distinct from port 0. The
  // uint16_t member can hold 0 to 65535.
  static const Registo<ConexaoIn> r{"ConexaoIn",
                                    {
                                        obrigatorio("servidor", &ConexaoIn::servidor),
                                        opcional("instancia", &ConexaoIn::instancia),
                                        opcional("porta", &ConexaoIn::porta),
                                        obrigatorio("base", &ConexaoIn::base),
                                        obrigatorio("utilizador", &ConexaoIn::utilizador),
                                        obrigatorio("senha", &ConexaoIn::senha),
                                    }};
  return r;
}

const Registo<Opcoes>& registo(tag<Opcoes>) {
  static const Registo<Opcoes> r{"Opcoes",
                                 {
                                     omissao("empresa", &Opcoes::empresa),
                                     omissao("artigos", &Opcoes::artigos),
                                     omissao("stock", &Opcoes::stock),
                                     omissao("clientes", &Opcoes::clientes),
                                     omissao("fornecedores", &Opcoes::fornecedores),
                                     omissao("utilizadores", &Opcoes::utilizadores),
                                     omissao("documentos", &Opcoes::documentos),
                                     omissao("rh", &Opcoes::rh),
                                     omissao("lotes", &Opcoes::lotes),
                                     omissao("oficina", &Opcoes::oficina),
                                     omissao("tesouraria", &Opcoes::tesouraria),
                                     omissao("simular", &Opcoes::simular),
                                 },
                                 todos_com_omissao};
  return r;
}

const Registo<ExecutarIn>& registo(tag<ExecutarIn>) {
  // opcoes must be present even though its own keys may all be missing: an empty object asks for
  // everything, while leaving opcoes out breaks the required rule.
  static const Registo<ExecutarIn> r{"ExecutarIn",
                                     {
                                         obrigatorio("conexao", &ExecutarIn::conexao),
                                         obrigatorio("opcoes", &ExecutarIn::opcoes),
                                     }};
  return r;
}

const Registo<FicheiroIn>& registo(tag<FicheiroIn>) {
  static const Registo<FicheiroIn> r{"FicheiroIn", {obrigatorio("caminho", &FicheiroIn::caminho)}};
  return r;
}

const Registo<ExecutarFicheiroIn>& registo(tag<ExecutarFicheiroIn>) {
  static const Registo<ExecutarFicheiroIn> r{"ExecutarFicheiroIn",
                                             {
                                                 obrigatorio("caminho", &ExecutarFicheiroIn::caminho),
                                                 obrigatorio("opcoes", &ExecutarFicheiroIn::opcoes),
                                             }};
  return r;
}

}  // namespace mercalo::rpc::importar

/*
 * Describes how the JSON params of the user, profile, security policy and access log methods map
 * onto their records. Each registo overload pairs JSON names with member pointers, and the tag
 * type in its signature selects the overload. Decoding goes through these lists, so a member added
 * to a struct also needs an entry here, and the quoted name is the one callers send. The binder
 * chosen for an entry has to suit the member: here opcional is used on std::optional members,
 * while omissao is also used on a plain bool.
 */
#include "rpc/records/utilizadores.h"

namespace mercalo::rpc::utilizadores {

const Registo<UtilizadorIn>& registo(tag<UtilizadorIn>) {
  // Built on the first call; the language runs a local static's initialisation once even when
  // threads arrive together. The returned reference therefore stays valid until the program ends.
  static const Registo<UtilizadorIn> r{"UtilizadorIn",
                                       {
                                           opcional("id", &UtilizadorIn::id),
                                           obrigatorio("nome", &UtilizadorIn::nome),
                                           obrigatorio("login", &UtilizadorIn::login),
                                           obrigatorio("perfil", &UtilizadorIn::perfil),
                                           opcional("ativo", &UtilizadorIn::ativo),
                                           opcional("senha", &UtilizadorIn::senha),
                                           opcional("pin", &UtilizadorIn::pin),
                                           opcional("permissoes", &UtilizadorIn::permissoes),
                                           opcional("limite_desconto", &UtilizadorIn::limite_desconto),
                                           opcional("mudar_senha", &UtilizadorIn::mudar_senha),
                                           omissao("armazem_id", &UtilizadorIn::armazem_id),
                                       }};
  return r;
}

const Registo<IdUtilizadorIn>& registo(tag<IdUtilizadorIn>) {
  // Only id is bound as obrigatorio. The member senha stays a std::optional, so a service that
  // needs it has to check that it holds a value.
  static const Registo<IdUtilizadorIn> r{
      "IdUtilizadorIn", {obrigatorio("id", &IdUtilizadorIn::id), omissao("senha", &IdUtilizadorIn::senha)}};
  return r;
}

const Registo<ReporIn>& registo(tag<ReporIn>) {
  static const Registo<ReporIn> r{"ReporIn", {obrigatorio("id", &ReporIn::id)}};
  return r;
}

}  // namespace mercalo::rpc::utilizadores

namespace mercalo::rpc::perfis {

const Registo<PerfilIn>& registo(tag<PerfilIn>) {
  // The profile's codigo is bound as opcional here, while CodigoIn below binds the same name as
  // obrigatorio: saving can go without a code, deleting cannot.
  static const Registo<PerfilIn> r{"PerfilIn",
                                   {
                                       opcional("codigo", &PerfilIn::codigo),
                                       obrigatorio("descricao", &PerfilIn::descricao),
                                       obrigatorio("nivel", &PerfilIn::nivel),
                                       opcional("permissoes", &PerfilIn::permissoes),
                                   }};
  return r;
}

const Registo<CodigoIn>& registo(tag<CodigoIn>) {
  static const Registo<CodigoIn> r{"CodigoIn", {obrigatorio("codigo", &CodigoIn::codigo)}};
  return r;
}

}  // namespace mercalo::rpc::perfis

namespace mercalo::rpc::seguranca {

const Registo<PoliticaIn>& registo(tag<PoliticaIn>) {
  // Every entry but the last is obrigatorio, so a policy is sent as a whole and not as a partial
  // change. The last one is bound with omissao to a plain bool whose initial value is false.
  static const Registo<PoliticaIn> r{"PoliticaIn",
                                     {
                                         obrigatorio("senha_min", &PoliticaIn::senha_min),
                                         obrigatorio("tentativas", &PoliticaIn::tentativas),
                                         obrigatorio("bloqueio_min", &PoliticaIn::bloqueio_min),
                                         obrigatorio("inatividade_min", &PoliticaIn::inatividade_min),
                                         obrigatorio("login_pin", &PoliticaIn::login_pin),
                                         omissao("dois_passos_internet", &PoliticaIn::dois_passos_internet),
                                     }};
  return r;
}

}  // namespace mercalo::rpc::seguranca

namespace mercalo::rpc::acessos {

const Registo<RegistoIn>& registo(tag<RegistoIn>) {
  // The two ends of the period are obrigatorio, the two filters are not; acessos_listar reads an
  // empty filter as no restriction.
  static const Registo<RegistoIn> r{"RegistoIn",
                                    {
                                        obrigatorio("de", &RegistoIn::de),
                                        obrigatorio("ate", &RegistoIn::ate),
                                        omissao("utilizador_id", &RegistoIn::utilizador_id),
                                        omissao("evento", &RegistoIn::evento),
                                    }};
  return r;
}

}  // namespace mercalo::rpc::acessos

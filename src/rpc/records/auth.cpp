/*
 * Describes the arguments of sign-in, password recovery, session and account calls, one table per
 * struct, chosen by the type of the tag. The tables say which arguments must be present and where
 * they land; they compare no password, PIN or code. Some of these records belong to public
 * methods, which the dispatcher lets through even when the session is locked or waits for a
 * password change, so their values can come from a caller with no usable session.
 */
#include "rpc/records/auth.h"

namespace mercalo::rpc::auth {

// codigo and humano are optional members, so a sign-in without them is told apart from one that
// sends empty text. trocar is a plain bool and reads as false when left out.
const Registo<LoginIn>& registo(tag<LoginIn>) {
  static const Registo<LoginIn> r{"LoginIn",
                                  {
                                      obrigatorio("login", &LoginIn::login),
                                      obrigatorio("senha", &LoginIn::senha),
                                      omissao("codigo", &LoginIn::codigo),
                                      omissao("trocar", &LoginIn::trocar),
                                      omissao("humano", &LoginIn::humano),
                                  }};
  return r;
}

const Registo<PinIn>& registo(tag<PinIn>) {
  static const Registo<PinIn> r{"PinIn", {obrigatorio("pin", &PinIn::pin), omissao("trocar", &PinIn::trocar)}};
  return r;
}

// Neither field is required, so both can arrive unset; the table does not demand that one of them
// is present. auth.desbloquear is public, which is how this record gets through while the session
// is locked.
const Registo<RetomarIn>& registo(tag<RetomarIn>) {
  static const Registo<RetomarIn> r{"RetomarIn", {omissao("senha", &RetomarIn::senha), omissao("pin", &RetomarIn::pin)}};
  return r;
}

// auth.alterarSenha is public too: a session with mudar_senha set is refused everywhere else, so
// this call must stay reachable for the user to get out of that state.
const Registo<SenhaIn>& registo(tag<SenhaIn>) {
  static const Registo<SenhaIn> r{"SenhaIn", {obrigatorio("atual", &SenhaIn::atual), obrigatorio("nova", &SenhaIn::nova)}};
  return r;
}

const Registo<RecuperarVerificarIn>& registo(tag<RecuperarVerificarIn>) {
  static const Registo<RecuperarVerificarIn> r{
      "RecuperarVerificarIn",
      {obrigatorio("login", &RecuperarVerificarIn::login), obrigatorio("codigo", &RecuperarVerificarIn::codigo)}};
  return r;
}

// Takes a token in place of the login and code of the verifying step, so the two recovery calls
// share no argument but are both public.
const Registo<RecuperarConcluirIn>& registo(tag<RecuperarConcluirIn>) {
  static const Registo<RecuperarConcluirIn> r{
      "RecuperarConcluirIn",
      {obrigatorio("token", &RecuperarConcluirIn::token), obrigatorio("nova", &RecuperarConcluirIn::nova)}};
  return r;
}

// email and telefone are plain strings: leaving one out gives the same empty text as sending it
// empty. foto is a std::optional and keeps the difference.
const Registo<MeuPerfilIn>& registo(tag<MeuPerfilIn>) {
  static const Registo<MeuPerfilIn> r{"MeuPerfilIn",
                                      {
                                          obrigatorio("nome", &MeuPerfilIn::nome),
                                          omissao("email", &MeuPerfilIn::email),
                                          omissao("telefone", &MeuPerfilIn::telefone),
                                          omissao("foto", &MeuPerfilIn::foto),
                                      }};
  return r;
}

// desconto is a plain double that starts at 0, so a request without a discount and one for a
// discount of 0 look alike.
const Registo<AutorizarIn>& registo(tag<AutorizarIn>) {
  static const Registo<AutorizarIn> r{"AutorizarIn",
                                      {
                                          obrigatorio("pin", &AutorizarIn::pin),
                                          obrigatorio("permissao", &AutorizarIn::permissao),
                                          omissao("desconto", &AutorizarIn::desconto),
                                      }};
  return r;
}

const Registo<SessoesIn>& registo(tag<SessoesIn>) {
  static const Registo<SessoesIn> r{"SessoesIn", {omissao("todos", &SessoesIn::todos)}};
  return r;
}

const Registo<TerminarSessaoIn>& registo(tag<TerminarSessaoIn>) {
  static const Registo<TerminarSessaoIn> r{"TerminarSessaoIn", {obrigatorio("id", &TerminarSessaoIn::id)}};
  return r;
}

// The order here is segredo, codigo, senha, while DesligarIn puts senha before codigo; keep each
// order, since it sets the positions when arguments come as an array.
const Registo<LigarIn>& registo(tag<LigarIn>) {
  static const Registo<LigarIn> r{"LigarIn",
                                  {
                                      obrigatorio("segredo", &LigarIn::segredo),
                                      obrigatorio("codigo", &LigarIn::codigo),
                                      obrigatorio("senha", &LigarIn::senha),
                                  }};
  return r;
}

const Registo<DesligarIn>& registo(tag<DesligarIn>) {
  static const Registo<DesligarIn> r{"DesligarIn",
                                     {obrigatorio("senha", &DesligarIn::senha), obrigatorio("codigo", &DesligarIn::codigo)}};
  return r;
}

}  // namespace mercalo::rpc::auth

/*
 * Ties the JSON keys of the electronic invoicing calls to their records, covering series requests,
 * corrections, resending, the queue filter and the settings. Each table is created on the first
 * call of the `registo` overload its tag type selects, and is then shared unchanged. Entry order
 * sets the positions of the array form.
 */
#include "rpc/records/fe.h"

namespace mercalo::rpc::fe {

const Registo<SerieIn>& registo(tag<SerieIn>) {
  // `contingencia` comes last and falls back to false, so an array holds 2 or 3 elements.
  static const Registo<SerieIn> r{"SerieIn",
                                  {
                                      obrigatorio("tipo", &SerieIn::tipo),
                                      obrigatorio("ano", &SerieIn::ano),
                                      omissao("contingencia", &SerieIn::contingencia),
                                  }};
  return r;
}

const Registo<CorrigirIn>& registo(tag<CorrigirIn>) {
  static const Registo<CorrigirIn> r{"CorrigirIn",
                                     {
                                         obrigatorio("rejeitado_id", &CorrigirIn::rejeitado_id),
                                         obrigatorio("numero_novo", &CorrigirIn::numero_novo),
                                     }};
  return r;
}

const Registo<IdIn>& registo(tag<IdIn>) {
  static const Registo<IdIn> r{"IdIn", {obrigatorio("documento_id", &IdIn::documento_id)}};
  return r;
}

const Registo<EnviosIn>& registo(tag<EnviosIn>) {
  // The only entry is `omissao`, so an empty object is accepted and `estado` stays unset.
  static const Registo<EnviosIn> r{"EnviosIn", {omissao("estado", &EnviosIn::estado)}};
  return r;
}

const Registo<GuardarIn>& registo(tag<GuardarIn>) {
  // `ativo` must be given, so leaving it out fails instead of reading as false. A missing
  // `utilizador` or `numero_validacao` becomes empty text, while a missing `senha`, `produto` or
  // key stays unset and can be told apart from an empty one.
  static const Registo<GuardarIn> r{"GuardarIn",
                                    {
                                        obrigatorio("ativo", &GuardarIn::ativo),
                                        obrigatorio("ambiente", &GuardarIn::ambiente),
                                        omissao("utilizador", &GuardarIn::utilizador),
                                        omissao("senha", &GuardarIn::senha),
                                        omissao("numero_validacao", &GuardarIn::numero_validacao),
                                        omissao("produto", &GuardarIn::produto),
                                        obrigatorio("estabelecimento", &GuardarIn::estabelecimento),
                                        omissao("chave_software", &GuardarIn::chave_software),
                                        omissao("chave_contribuinte", &GuardarIn::chave_contribuinte),
                                    }};
  return r;
}

}  // namespace mercalo::rpc::fe

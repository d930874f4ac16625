/*
 * Ties the keys of the question call and of the summary settings to their structs.
 */
#include "rpc/records/inteligencia.h"

namespace mercalo::rpc::inteligencia {

const Registo<PerguntaIn>& registo(tag<PerguntaIn>) {
  static const Registo<PerguntaIn> r{"PerguntaIn", {obrigatorio("texto", &PerguntaIn::texto)}};
  return r;
}

const Registo<GuardarIn>& registo(tag<GuardarIn>) {
  // ativo has to be sent. Without the other keys para is empty and hora is nullopt, so an hour
  // that was not given differs from hour 0.
  static const Registo<GuardarIn> r{"GuardarIn",
                                    {
                                        obrigatorio("ativo", &GuardarIn::ativo),
                                        omissao("para", &GuardarIn::para),
                                        omissao("hora", &GuardarIn::hora),
                                    }};
  return r;
}

}  // namespace mercalo::rpc::inteligencia

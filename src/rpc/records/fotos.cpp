/*
 * Ties the argument keys of the article photo calls to struct members, with one shared table per
 * record.
 */
#include "rpc/records/fotos.h"

namespace mercalo::rpc::fotos {

const Registo<IdIn>& registo(tag<IdIn>) {
  static const Registo<IdIn> r{"IdIn", {obrigatorio("artigo_id", &IdIn::artigo_id)}};
  return r;
}

const Registo<IdsIn>& registo(tag<IdsIn>) {
  static const Registo<IdsIn> r{"IdsIn", {obrigatorio("ids", &IdsIn::ids)}};
  return r;
}

const Registo<GuardarIn>& registo(tag<GuardarIn>) {
  // All three keys are required, so a photo is saved with both sizes at once; a call that sends
  // only one of them does not make a valid GuardarIn.
  static const Registo<GuardarIn> r{"GuardarIn",
                                    {
                                        obrigatorio("artigo_id", &GuardarIn::artigo_id),
                                        obrigatorio("miniatura", &GuardarIn::miniatura),
                                        obrigatorio("imagem", &GuardarIn::imagem),
                                    }};
  return r;
}

}  // namespace mercalo::rpc::fotos

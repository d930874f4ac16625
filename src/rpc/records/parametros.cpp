/*
 * Describes which keys a caller must send and which fall back to the struct's initializers, for
 * the two save calls of the parametros area.
 */
#include "rpc/records/parametros.h"

namespace mercalo::rpc::parametros {

const Registo<TipoIn>& registo(tag<TipoIn>) {
  // With only codigo, descricao and vias = 2 sent, validade_dias is 0, repetir_linhas true,
  // formato "A4" and the two optional texts nullopt. For the members that are not optionals, the
  // struct does not show whether the value was sent or filled in.
  static const Registo<TipoIn> r{"TipoIn",
                                 {
                                     obrigatorio("codigo", &TipoIn::codigo),
                                     obrigatorio("descricao", &TipoIn::descricao),
                                     obrigatorio("vias", &TipoIn::vias),
                                     omissao("validade_dias", &TipoIn::validade_dias),
                                     omissao("repetir_linhas", &TipoIn::repetir_linhas),
                                     omissao("prefixo_extenso", &TipoIn::prefixo_extenso),
                                     omissao("texto_rodape", &TipoIn::texto_rodape),
                                     omissao("formato", &TipoIn::formato),
                                 }};
  return r;
}

const Registo<ModoIn>& registo(tag<ModoIn>) {
  // Leaving out ativo gives the same result as sending true; turning a mode off takes an explicit
  // false.
  static const Registo<ModoIn> r{"ModoIn",
                                 {
                                     obrigatorio("codigo", &ModoIn::codigo),
                                     obrigatorio("conta_id", &ModoIn::conta_id),
                                     omissao("ativo", &ModoIn::ativo),
                                 }};
  return r;
}

}  // namespace mercalo::rpc::parametros

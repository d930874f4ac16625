/*
 * Binds the argument names of the document series calls to their records. Each table is built
 * once, on the first `registo` call for its tag, and shared by reference afterwards. Entry order
 * matters for calls that pass an array.
 */
#include "rpc/records/series.h"

namespace mercalo::rpc::series {

const Registo<FiltroIn>& registo(tag<FiltroIn>) {
  static const Registo<FiltroIn> r{"FiltroIn", {opcional("tipo", &FiltroIn::tipo)}};
  return r;
}

// `padrao` and `manual` fall back to false when left out, but `ativa` is `opcional` and stays
// empty, so the record still shows that no state was given.
const Registo<SerieIn>& registo(tag<SerieIn>) {
  static const Registo<SerieIn> r{"SerieIn",
                                  {
                                      opcional("id", &SerieIn::id),
                                      obrigatorio("tipo_codigo", &SerieIn::tipo_codigo),
                                      obrigatorio("serie", &SerieIn::serie),
                                      opcional("descricao", &SerieIn::descricao),
                                      opcional("data_inicio", &SerieIn::data_inicio),
                                      opcional("data_fim", &SerieIn::data_fim),
                                      omissao("padrao", &SerieIn::padrao),
                                      omissao("manual", &SerieIn::manual),
                                      opcional("posto_id", &SerieIn::posto_id),
                                      opcional("ativa", &SerieIn::ativa),
                                  }};
  return r;
}

// Only `id` is required, so a call can carry one flag and leave the other empty.
const Registo<EstadoIn>& registo(tag<EstadoIn>) {
  static const Registo<EstadoIn> r{"EstadoIn",
                                   {
                                       obrigatorio("id", &EstadoIn::id),
                                       opcional("ativa", &EstadoIn::ativa),
                                       opcional("padrao", &EstadoIn::padrao),
                                   }};
  return r;
}

const Registo<IdIn>& registo(tag<IdIn>) {
  static const Registo<IdIn> r{"IdIn", {obrigatorio("id", &IdIn::id)}};
  return r;
}

}  // namespace mercalo::rpc::series

/*
 * Maps the arguments of the audit log queries onto their structs; each table is built on first use
 * and shared by later calls.
 */
#include "rpc/records/auditoria.h"

namespace mercalo::rpc::auditoria {

// Both ends of the period are required, and they stay text: no format is attached to them here.
// The filters after them are std::optional, so one left out differs from one given as empty text.
const Registo<ListarIn>& registo(tag<ListarIn>) {
  static const Registo<ListarIn> r{"ListarIn",
                                   {
                                       obrigatorio("de", &ListarIn::de),
                                       obrigatorio("ate", &ListarIn::ate),
                                       omissao("utilizador_id", &ListarIn::utilizador_id),
                                       omissao("evento", &ListarIn::evento),
                                       omissao("entidade", &ListarIn::entidade),
                                       omissao("registo_id", &ListarIn::registo_id),
                                       omissao("texto", &ListarIn::texto),
                                       omissao("origem", &ListarIn::origem),
                                   }};
  return r;
}

// registo_id is a Json value, so a record key may be a number or a text.
const Registo<HistoricoIn>& registo(tag<HistoricoIn>) {
  static const Registo<HistoricoIn> r{"HistoricoIn",
                                      {obrigatorio("entidade", &HistoricoIn::entidade),
                                       obrigatorio("registo_id", &HistoricoIn::registo_id)}};
  return r;
}

}  // namespace mercalo::rpc::auditoria

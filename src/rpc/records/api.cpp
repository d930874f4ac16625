/*
 * Ties each argument of the integration API's calls to the struct member that receives it. Every
 * registo overload takes an empty tag whose type picks the table, so decoding code can ask for the
 * table of a type without an instance of it. The tables are function-local statics: each is built
 * once, on first use, also when several threads arrive together, and the returned reference stays
 * valid until the program ends. A renamed member stops the build here, but a changed string
 * silently changes the argument name that callers must send.
 */
#include "rpc/records/api.h"

namespace mercalo::rpc::api {

// Only ativo must be given. The other members are std::optional, so a setting that was not sent
// can be told from one sent as false or as empty text.
const Registo<GuardarIn>& registo(tag<GuardarIn>) {
  static const Registo<GuardarIn> r{"GuardarIn",
                                    {
                                        obrigatorio("ativo", &GuardarIn::ativo),
                                        opcional("porta", &GuardarIn::porta),
                                        opcional("rede", &GuardarIn::rede),
                                        opcional("cf_equipa", &GuardarIn::cf_equipa),
                                        opcional("cf_aud", &GuardarIn::cf_aud),
                                    }};
  return r;
}

// Serves both creating and saving a key, so id may be absent. permissoes is a plain vector: once
// decoded, a list left out and an empty list look the same.
const Registo<ChaveIn>& registo(tag<ChaveIn>) {
  static const Registo<ChaveIn> r{"ChaveIn",
                                  {
                                      opcional("id", &ChaveIn::id),
                                      obrigatorio("nome", &ChaveIn::nome),
                                      obrigatorio("utilizador_id", &ChaveIn::utilizador_id),
                                      opcional("posto_id", &ChaveIn::posto_id),
                                      omissao("permissoes", &ChaveIn::permissoes),
                                      opcional("ips", &ChaveIn::ips),
                                      opcional("limite_minuto", &ChaveIn::limite_minuto),
                                      opcional("expira_em", &ChaveIn::expira_em),
                                      opcional("ativa", &ChaveIn::ativa),
                                  }};
  return r;
}

// Has the shape of IdIn but is a type of its own, so the tag finds this table and its own record
// name.
const Registo<IdChaveIn>& registo(tag<IdChaveIn>) {
  static const Registo<IdChaveIn> r{"IdChaveIn", {obrigatorio("id", &IdChaveIn::id)}};
  return r;
}

const Registo<WebhookIn>& registo(tag<WebhookIn>) {
  static const Registo<WebhookIn> r{"WebhookIn",
                                    {
                                        opcional("id", &WebhookIn::id),
                                        obrigatorio("nome", &WebhookIn::nome),
                                        obrigatorio("url", &WebhookIn::url),
                                        omissao("eventos", &WebhookIn::eventos),
                                        opcional("ativo", &WebhookIn::ativo),
                                    }};
  return r;
}

// Several webhook and delivery calls share this record; a required field added here would be
// demanded of all of them.
const Registo<IdIn>& registo(tag<IdIn>) {
  static const Registo<IdIn> r{"IdIn", {obrigatorio("id", &IdIn::id)}};
  return r;
}

// Nothing is required. erros is a plain bool, so leaving it out reads as false, while chave_id and
// limite keep an unset state.
const Registo<PedidosIn>& registo(tag<PedidosIn>) {
  static const Registo<PedidosIn> r{"PedidosIn",
                                    {
                                        opcional("chave_id", &PedidosIn::chave_id),
                                        omissao("erros", &PedidosIn::erros),
                                        opcional("limite", &PedidosIn::limite),
                                    }};
  return r;
}

}  // namespace mercalo::rpc::api

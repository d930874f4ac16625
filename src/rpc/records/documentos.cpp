/*
 * Holds the field tables that decode the issue of a document and the reading of one, from a JSON
 * object by name or from an array by position. EmitirIn is the root: its lists of lines, payments,
 * settlements, withholdings and costs, and its `manual` record, have their own tables here. Each
 * table is static, built on the first call of its registo and then shared. The order of the rows
 * is part of the contract with callers that send arrays. A field under obrigatorio must be there,
 * one under opcional may be missing from an object only, and one under omissao may also be left
 * off the end of an array.
 */
#include "rpc/records/documentos.h"

namespace mercalo::rpc::documentos {

// Only `quantidade` is required: {"quantidade": 2} decodes with no article, text or price, and
// nothing here stops both prices from being given, so those combinations are for the code that
// uses the line to settle. como_data treats `validade` as a date although the member holds text.
const Registo<LinhaIn>& registo(tag<LinhaIn>) {
  static const Registo<LinhaIn> r{"LinhaIn",
                                  {
                                      opcional("artigo_id", &LinhaIn::artigo_id),
                                      ate(opcional("descricao", &LinhaIn::descricao), kNomeMaximo),
                                      obrigatorio("quantidade", &LinhaIn::quantidade),
                                      opcional("preco_unitario", &LinhaIn::preco_unitario),
                                      opcional("pvp_unitario", &LinhaIn::pvp_unitario),
                                      opcional("desconto_pct", &LinhaIn::desconto_pct),
                                      opcional("lote", &LinhaIn::lote),
                                      como_data(opcional("validade", &LinhaIn::validade)),
                                  }};
  return r;
}

// An array of a mode and 1250 is complete: `valor` is 12.50 in cêntimos, and `moeda` and
// `valor_moeda` stay unset. The omissao rows must remain last, as only the tail of an array can be
// left off.
const Registo<PagamentoIn>& registo(tag<PagamentoIn>) {
  static const Registo<PagamentoIn> r{"PagamentoIn",
                                      {
                                          obrigatorio("modo", &PagamentoIn::modo),
                                          obrigatorio("valor", &PagamentoIn::valor),
                                          omissao("moeda", &PagamentoIn::moeda),
                                          omissao("valor_moeda", &PagamentoIn::valor_moeda),
                                      }};
  return r;
}

// Both fields are required; [31, 5000] puts 50.00 against the document with id 31.
const Registo<LiquidarIn>& registo(tag<LiquidarIn>) {
  static const Registo<LiquidarIn> r{
      "LiquidarIn", {obrigatorio("documento_id", &LiquidarIn::documento_id), obrigatorio("valor", &LiquidarIn::valor)}};
  return r;
}

// Uses all three kinds of field: an array needs positions for `codigo` and `percentagem` but may
// drop `valor`. An unset `valor` stays distinct from a withholding of 0.
const Registo<RetencaoIn>& registo(tag<RetencaoIn>) {
  static const Registo<RetencaoIn> r{"RetencaoIn",
                                     {
                                         obrigatorio("codigo", &RetencaoIn::codigo),
                                         opcional("percentagem", &RetencaoIn::percentagem),
                                         omissao("valor", &RetencaoIn::valor),
                                     }};
  return r;
}

// `descricao` sits between two required fields, so in an array `valor` is the third position even
// for a cost without a description.
const Registo<CustoIn>& registo(tag<CustoIn>) {
  static const Registo<CustoIn> r{"CustoIn",
                                  {
                                      obrigatorio("tipo", &CustoIn::tipo),
                                      ate(opcional("descricao", &CustoIn::descricao), kNomeMaximo),
                                      obrigatorio("valor", &CustoIn::valor),
                                  }};
  return r;
}

// `manual` itself is optional in EmitirIn, but once it is given it needs both the number and the
// date.
const Registo<ManualIn>& registo(tag<ManualIn>) {
  static const Registo<ManualIn> r{"ManualIn",
                                   {obrigatorio("numero", &ManualIn::numero), obrigatorio("data", &ManualIn::data)}};
  return r;
}

// An array needs the first 31 positions, up to `endereco_entrega`; only `idempotencia`, the 32nd,
// can really be dropped, because the earlier omissao rows have opcional rows after them. Add a new
// field at the end and under omissao: in any other place it shifts the later positions, and under
// another kind it makes arrays that decode today fail.
const Registo<EmitirIn>& registo(tag<EmitirIn>) {
  // The four free texts share the kTextoLivreMaximo limit, while the descriptions of lines and
  // costs use kNomeMaximo.
  static const Registo<EmitirIn> r{"EmitirIn",
                                   {
                                       obrigatorio("tipo", &EmitirIn::tipo),
                                       opcional("entidade_id", &EmitirIn::entidade_id),
                                       como_data(opcional("data_vencimento", &EmitirIn::data_vencimento)),
                                       opcional("armazem_id", &EmitirIn::armazem_id),
                                       opcional("armazem_destino_id", &EmitirIn::armazem_destino_id),
                                       omissao("linhas", &EmitirIn::linhas),
                                       omissao("pagamentos", &EmitirIn::pagamentos),
                                       omissao("liquidar", &EmitirIn::liquidar),
                                       omissao("retencoes", &EmitirIn::retencoes),
                                       opcional("desconto_global_pct", &EmitirIn::desconto_global_pct),
                                       opcional("desconto_global_valor", &EmitirIn::desconto_global_valor),
                                       opcional("doc_origem_id", &EmitirIn::doc_origem_id),
                                       ate(opcional("observacoes", &EmitirIn::observacoes), kTextoLivreMaximo),
                                       opcional("autorizacao_pin", &EmitirIn::autorizacao_pin),
                                       opcional("doc_externo", &EmitirIn::doc_externo),
                                       opcional("doc_externo_hash", &EmitirIn::doc_externo_hash),
                                       opcional("doc_externo_data", &EmitirIn::doc_externo_data),
                                       opcional("deducao_tipo", &EmitirIn::deducao_tipo),
                                       ate(opcional("motivo", &EmitirIn::motivo), kTextoLivreMaximo),
                                       ate(opcional("referencia", &EmitirIn::referencia), kTextoLivreMaximo),
                                       opcional("prazo", &EmitirIn::prazo),
                                       opcional("transporte", &EmitirIn::transporte),
                                       opcional("moeda", &EmitirIn::moeda),
                                       opcional("cambio", &EmitirIn::cambio),
                                       omissao("custos", &EmitirIn::custos),
                                       opcional("serie", &EmitirIn::serie),
                                       opcional("manual", &EmitirIn::manual),
                                       opcional("valor", &EmitirIn::valor),
                                       omissao("cupao", &EmitirIn::cupao),
                                       opcional("vendedor_id", &EmitirIn::vendedor_id),
                                       ate(opcional("endereco_entrega", &EmitirIn::endereco_entrega), kTextoLivreMaximo),
                                       omissao("idempotencia", &EmitirIn::idempotencia),
                                   }};
  return r;
}

// A separate type from mercalo::rpc::IdIn with the same shape: inside this namespace the plain
// name IdIn means this one, and the text name "IdIn" is the same for both.
const Registo<IdIn>& registo(tag<IdIn>) {
  static const Registo<IdIn> r{"IdIn", {obrigatorio("id", &IdIn::id)}};
  return r;
}

// The sole field is required, so an empty object fails to decode and does not yield an empty
// `chave`.
const Registo<ChaveIn>& registo(tag<ChaveIn>) {
  static const Registo<ChaveIn> r{"ChaveIn", {obrigatorio("chave", &ChaveIn::chave)}};
  return r;
}

}  // namespace mercalo::rpc::documentos

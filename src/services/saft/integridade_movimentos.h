// The settling rows against the program's sealed record of each: what
// settles a debt or spends a credit is what the program recorded, so the
// reconciliation of balances (integridade_saldos) counts a row only when the
// record exists and agrees with it (document, amount):
// - a receipt's or credit note's settlement, by the settling document's
//   EMITIR row ("liquidacoes");
// - a current-account adjustment in force, by its REGULARIZACAO row (its
//   number, type, amount and what it took from each document) and no
//   REGULARIZACAO_ANULAR row for it;
// - a credit use, by the using document's EMITIR row ("creditos"); and the
//   credit paid with (mode CS) in an EMITIR row must be what the counted uses
//   of that document add up to;
// - a refund through the treasury, by its DEVOLUCAO row ("<document>:
//   <amount>"); a credit note's refund from the till, by its EMITIR row
//   ("devolvido_em_caixa");
// - the loyalty points a credit note gave back, by its EMITIR row
//   ("pontos_devolvidos").
// A record of an earlier release that does not keep a list or amount (an
// EMITIR row before it kept the settlements, credits, refund or points, a
// REGULARIZACAO row before it named the documents) is judged as before: the
// rows it would hold count as they stand, so the files those releases wrote
// read clean. Each row without its record is reported by name and amount.
// One pass per table.
#pragma once
#include "core/json.h"
#include "db/conexao.h"
#include "services/saft/integridade_saldos.h"

namespace mercalo::saft {

// The settling rows left out of the reconciliation, by table, each a JSON
// array of ids for json_each (cc_regularizacao_docs by its rowid).
struct MovimentosSemRegisto {
  Json liquidacoes = Json::array();     // recibo_documentos
  Json regularizacoes = Json::array();  // cc_regularizacao_docs
  Json utilizacoes = Json::array();     // credito_utilizacoes
  Json devolucoes = Json::array();      // credito_devolucoes
  Json pontos = Json::array();          // fidelizacao_movimentos
};

// Reports in `r` each settling row without its record and each issue whose
// credit paid (CS) its counted credit uses do not match; gives the rows to
// leave out.
MovimentosSemRegisto verificar_movimentos(db::Executor& c, Saldos& r);

}  // namespace mercalo::saft

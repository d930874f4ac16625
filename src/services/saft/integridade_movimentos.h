// The settling rows against the program's sealed record of each: what
// settles a debt or spends a credit is what the program recorded, so the
// reconciliation of balances (integridade_saldos) counts a row only when the
// record exists and agrees with it (document, amount):
// - a receipt's or credit note's settlement, by the settling document's
//   EMITIR row ("liquidacoes");
// - a current-account adjustment in force, by its REGULARIZACAO row (its
//   number, type, amount and what it took from each document) and no
//   REGULARIZACAO_ANULAR row for it; one without any document's part moves
//   the customer's balance alone and is named by its customer;
// - a credit use, by the using document's EMITIR row ("creditos"); and the
//   credit paid with (mode CS) in an EMITIR row must be what the counted uses
//   of that document add up to;
// - a refund through the treasury, by its DEVOLUCAO row ("<document>:
//   <amount>"); a credit note's refund from the till, by its EMITIR row
//   ("devolvido_em_caixa");
// - every row of the loyalty points' journal, by the record of the call that
//   wrote it ("pontos": [{"entidade_id", "tipo", "pontos", "valor"}]): what
//   an issue earned, spent, took back or gave back by the document's EMITIR
//   row, a cancellation's by its ANULAR row, an adjustment by a PONTOS row;
//   one without is named with its points and their worth in Kz.
// A record of an earlier release that does not keep a list or amount (an
// EMITIR row before it kept the settlements, credits, refund or points, a
// REGULARIZACAO row before it named the documents, an ANULAR or PONTOS row
// before they listed the points) is judged as before: the rows it would hold
// count as they stand (a credit note's points given back by its
// "pontos_devolvidos"; an adjustment of points answered by the PONTOS row's
// sentence), so the files those releases wrote read clean. Each row without
// its record is reported by name and amount. One pass per table.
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

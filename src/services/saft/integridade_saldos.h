// The money still owed, reconciled with what the documents and their sealed
// audit rows say it must be. The amounts a document keeps (its open amount,
// the credit it has left, the cash session it sits in) change after it is
// signed, by the program's own settling rows, so none of them is wrong on
// its own; each is derived again from those rows, the way the issue, the
// settlements, the credit uses, refunds and adjustments and the
// cancellations update it, and compared. A settling row counts only when the
// program's sealed record of it exists and agrees (integridade_movimentos):
// one without is reported by name and amount.
// - a document's open amount: its total less the withholding when its type
//   goes to the current account, less what the receipts and credit notes in
//   force settled and the current-account adjustments in force took;
// - a credit note's or advance receipt's credit: what it gave (an advance
//   its total as issued; a credit note its total less what it settled and
//   the points it gave back) less what was used, refunded and adjusted;
// - an advance receipt, when it is not signed: its total and payments as its
//   EMITIR row keeps them, and its payments equal to its total less the
//   withholding (the payments are stored net of the change);
// - a document sits in the cash session its EMITIR row names (rows of
//   earlier releases do not name one, and their documents are not compared);
// - a closed session holds what its FECHO_CAIXA row recorded at the close
//   (services/caixa/figuras_do_fecho): counted cash, documents, entries and
//   exits; a row of an earlier release, with no figures, answers for the
//   counted cash in its sentence.
// Documents brought in by an import keep the earlier product's amounts and
// are left out, as are sessions an import brought. One pass per table.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "db/conexao.h"

namespace mercalo::saft {

struct ProblemaDeSaldo {
  std::string documento;          // "FT 2025/2", or empty for a session or a customer
  std::optional<int64_t> sessao;  // the session's id
  std::string problema;
  int64_t diferenca = 0;  // in cêntimos: what is there less what must be
  std::string cliente;    // a movement of a customer's balance without a document: the customer's name
};

struct Saldos {
  std::vector<ProblemaDeSaldo> problemas;  // the first ones found
  int64_t total = 0;                       // all of them

  // Counts a problem; keeps it while fewer than 50 are kept.
  void juntar(ProblemaDeSaldo p);
};

Saldos verificar_saldos(db::Executor& c);

// [{"documento", "sessao" or "cliente", "problema", "diferenca"}]
Json saldos_em_json(const Saldos& s);

}  // namespace mercalo::saft

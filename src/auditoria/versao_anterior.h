// What the releases before this one left in the audit log without a seal,
// read from each one's own code, for the opening to seal it as that release
// would have at its next start (auditoria/abertura.h). Any other row without
// a seal was not written by the program, and is named.
//
//  - A log without its seal (a file before migration 37, or a first start
//    stopped before it): no row had one, and nothing told one writer's from
//    another's. The migration that adds the seal seals every row.
//  - Without migration 94 in the ledger (schema 37 to 93: the release of
//    schema 91, 9e141e8; that of 92, 168546b; those of 93, from 7209023 to
//    0d76b07, with 92 from 5afe6b4 and FE_ESTADO rows from 0b42066): each
//    sealing pass sealed every row after the last sealed one, and a write
//    transaction sealed its rows before its commit (FE_ESTADO, AGT_CHAVE and
//    IMPORTAR among them). The rows of a few actions were written outside a
//    transaction and sealed as their connection went back to its pool: a
//    stop in between left those for the next start. An upgrade by a later
//    release stopped before migration 94 left, unsealed, the rows that
//    migration 93's script writes (AGT_CHAVE, IMPORTAR: a release of schema
//    93 sealed them at its pass after the migrations, the releases with the
//    barrier in migration 94's transaction) and the MIGRACAO rows of the
//    migrations before 94 (6713cfa until this release, which seals each in
//    its migration's transaction).
//  - With migration 94 and no MIGRACAO row (a4c9257 until 6713cfa, which
//    wrote none): a release that sealed only its own rows, and wrote the same
//    few actions outside a transaction, sealed as their connection went back
//    (until d52a79b gave each such write a transaction of its own).
//  - With migration 94 and its record: nothing; this release's rows are all
//    sealed before their commit.
#pragma once
#include <functional>

#include "auditoria/selo.h"
#include "db/registo_das_migracoes.h"

namespace mercalo::auditoria {

// Inside the opening's transaction, of a file whose ledger is `registo` and
// whose audit log had its seal (`log_com_selo`) when the opening found it:
// which rows without a seal, after the last sealed one, the release that
// last wrote the file left for its next start (for selar_na_transacao);
// none (an empty function) when it left none.
std::function<bool(const LinhaSelada&)> deixadas_por_selar(db::Executor& tx, const db::RegistoDasMigracoes& registo,
                                                           bool log_com_selo);

}  // namespace mercalo::auditoria

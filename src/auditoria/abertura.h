// The opening of doruna.db, in one place and in its order. Each step
// commits before the next, so a start stopped at any instant (a power cut,
// the window closed) leaves the file as one of them left it, and the next
// start goes on from there as if nothing had stopped it:
//  1. the ledger of migrations is read whole before anything is written: one
//     this program does not take (a newer Mercalo's, or edited) is refused,
//     the file untouched (db/registo_das_migracoes.h);
//  2. a file with a ledger, under one lock: its schema compared with what the
//     ledger's migrations make and mended (db/vigia_do_esquema.h); a ledger
//     that disagrees with its sealed record recorded once; the rows the
//     release that last wrote it left without a seal sealed as that release
//     would have (auditoria/versao_anterior.h); the ledger's record completed
//     and sealed;
//  3. each migration the ledger lacks, in its own transaction, compared under
//     its lock first, records itself and seals what it wrote (the first that
//     finds the seal in a log that had none, every row before it);
//  4. the guard on every write turned on;
//  5. the articles' search index looked at, and made again from the articles
//     when it is not sound (db/indice_de_pesquisa.h; its own transaction);
//  6. a last pass of the seal that names any row the program did not write
//     (a failure of it stops nothing).
#pragma once
#include <functional>
#include <string>

#include "db/pool.h"

namespace mercalo::auditoria {

// Opens doruna.db as the pool of the program's connections. Fails with
// Erro::Migracao when the ledger is refused or a migration fails.
// `depois_de_cada_passo`, when given, runs after each step that committed
// (for the tests that stop an opening there, as a power cut would).
db::Pool abrir_base_dados(const std::string& caminho, const std::function<void()>& depois_de_cada_passo = {});

}  // namespace mercalo::auditoria

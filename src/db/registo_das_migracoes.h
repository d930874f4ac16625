// The ledger `_migracoes` read against the scripts this program carries and
// against its sealed record in the audit log.
//
// Each migration the program applies leaves, in its own transaction, an
// audit row MIGRACAO (entidade 'esquema', registo_id its version, "depois"
// {"versao", "checksum": the ledger's checksum in hexadecimal}), sealed where
// the program seals; a ledger row without one gets it at the next opening,
// sealed. So an edit of the ledger cannot erase what the sealed rows say:
//  - a ledger row of a newer program, of a version this one does not carry,
//    marked as not concluded or with another checksum than the script's is
//    refused, at the start as for a copy to restore (recusa_do_registo);
//  - a version the record shows applied that is missing from the ledger, or
//    there with another checksum, and a ledger without migration 94 in a
//    database that the record shows was already opened by a release that
//    applied it, disagree with it (desacordo_do_registo): the opening then
//    seals nothing that another client wrote, and records the finding once
//    (MIGRACOES_ALTERADAS); a copy is refused.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace mercalo::db {

class Executor;

inline constexpr const char* kAcaoMigracao = "MIGRACAO";
inline constexpr const char* kAcaoMigracoesAlteradas = "MIGRACOES_ALTERADAS";

struct LinhaDoRegisto {
  int64_t versao = 0;
  bool concluida = false;
  std::string soma;  // the checksum's bytes
};

struct RegistoDasMigracoes {
  std::vector<LinhaDoRegisto> linhas;                   // the ledger, in version order
  std::vector<std::pair<int64_t, std::string>> selado;  // the sealed MIGRACAO rows: version, checksum in hex
  bool atualizada = false;  // a sealed row of a kind that only a release from migration 94 on writes
};

// Reads both on an open connection (a file without them reads as empty).
// Throws Erro::db when a read fails part-way.
RegistoDasMigracoes ler_registo_das_migracoes(sqlite3* base);

// Why this program does not take the ledger: its English cause (for the
// logs) and the sentence for the user, which names the ledger.
struct RecusaDoRegisto {
  std::string causa, frase;
};
std::optional<RecusaDoRegisto> recusa_do_registo(const RegistoDasMigracoes& registo);

// The sentence of the ledger's disagreement with its sealed record, or none.
std::optional<std::string> desacordo_do_registo(const RegistoDasMigracoes& registo);

// Inside a migration's transaction, after its script: its MIGRACAO row
// (none before the audit log has its seal, which migration 37 adds).
void registar_migracao(Executor& tx, int64_t versao, const std::string& soma);

// After the migrations at the opening: the ledger rows without a sealed
// MIGRACAO row get one, sealed, in a transaction of their own.
void registar_o_registo(Executor& c);

// Inside the opening's transaction, before the migrations: seals as the
// opening must. A database without migration 94 in its ledger, of the
// release before it, has its rows sealed as that release would have
// (auditoria/versao_anterior.h), unless the ledger disagrees with its sealed
// record; then, and in any database, only the program's own rows are sealed,
// with the finding recorded once.
void selar_ao_abrir(Executor& tx, const std::set<int64_t>& versoes);

}  // namespace mercalo::db

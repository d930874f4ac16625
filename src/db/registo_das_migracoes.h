// The ledger `_migracoes` read against the scripts this program carries and
// against its sealed record in the audit log.
//
// Each migration the program applies leaves, in its own transaction, an
// audit row MIGRACAO (entidade 'esquema', registo_id its version, "depois"
// {"versao", "checksum": the ledger's checksum in hexadecimal}), sealed with
// it; a ledger row without one gets it at the next opening, sealed
// (auditoria/abertura.h). So an edit of the ledger cannot erase what the
// sealed rows say:
//  - a ledger row of a newer program, of a version this one does not carry,
//    marked as not concluded or with another checksum than the script's is
//    refused, at the start as for a copy to restore (recusa_do_registo);
//  - a version the record shows applied that is missing from the ledger, or
//    there with another checksum, and a ledger without migration 94 in a
//    database that the record shows was already opened by a release that
//    applied it (RegistoDasMigracoes::atualizada), disagree with it
//    (desacordo_do_registo): the opening then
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
  // A sealed row of a kind that only a release with the write barrier writes,
  // in a log without any MIGRACAO row: one of the releases with the barrier
  // before the sealed record (which wrote no MIGRACAO row) opened the file.
  bool atualizada = false;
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

// Inside a write transaction (the opening's, a migration's, after its
// ledger row): the ledger rows without a sealed MIGRACAO row get one, which
// the transaction's seal seals; none before the audit log has its seal,
// which migration 37 adds.
void registar_o_registo(Executor& tx);

}  // namespace mercalo::db

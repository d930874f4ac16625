// Numbered schema migrations embedded in the executable, the ledger
// `_migracoes` that records them, and the opening of doruna.db.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "db/pool.h"

namespace mercalo::db {

struct MigracaoEmbutida {
  int64_t versao;
  const char* descricao;
  const char* sql;
};

// The built-in migrations in version order (generated from src/db/schema).
const std::vector<MigracaoEmbutida>& migracoes_embutidas();

// Highest built-in version (48).
int64_t versao_maxima();

// Whether a schema version was written by a Mercalo newer than this one
// (above the newest migration it carries): the one rule for the database
// at start-up and for a copy to restore.
bool de_um_mercalo_mais_recente(int64_t versao);
// How a refusal names the two: "esquema 89; este programa vai até 88".
std::string esquemas_comparados(int64_t versao);

// Checks the ledger against the built-in list and applies what is missing,
// each migration in its own transaction with its audit row (MIGRACAO).
// Failures are Erro::Migracao; a ledger this program does not take (written
// by a newer Mercalo, or edited: db/registo_das_migracoes.h) is refused,
// untouched, with a sentence that says so.
void aplicar_migracoes(Executor& conexao);

// Creates on an empty connection the schema that the listed built-in
// migrations make, in version order, with the ledger's table (no ledger
// rows); false, having created nothing, when a version is not built in.
// `depois_de_cada`, when given, runs after each migration.
bool criar_esquema_das_migracoes(Executor& conexao, const std::set<int64_t>& versoes,
                                 const std::function<void()>& depois_de_cada = {});

// Opens doruna.db as the pool, applies the migrations and seals the audit log.
Pool abrir_base_dados(const std::string& caminho);

}  // namespace mercalo::db

// Numbered schema migrations embedded in the executable and the ledger
// `_migracoes` that records them. The opening of doruna.db, which applies
// them, is auditoria/abertura.h.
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

// Creates the ledger's table where the file has none.
void criar_tabela_do_registo(Executor& conexao);

// Applies one built-in migration in a transaction of its own: under its
// lock, when `conferir`, the schema compared with what the ledger's
// migrations make and mended (db/vigia_do_esquema.h); the script; from
// migration 94 on, the write barrier (when `conferir`, what it made is then
// taken as the program's schema for the next migration's comparison,
// GuardaDaBase::esquema_aceite); its ledger row; then
// `antes_de_confirmar`, last before the commit (the opening records and
// seals there). Failures are Erro::Migracao, the file as it was.
void aplicar_migracao(Executor& conexao, const MigracaoEmbutida& migracao, bool conferir,
                      const std::function<void(Executor&)>& antes_de_confirmar);

// Creates on an empty connection the schema that the listed built-in
// migrations make, in version order, with the ledger's table (no ledger
// rows); false, having created nothing, when a version is not built in.
// `depois_de_cada`, when given, runs after each migration.
bool criar_esquema_das_migracoes(Executor& conexao, const std::set<int64_t>& versoes,
                                 const std::function<void()>& depois_de_cada = {});

}  // namespace mercalo::db

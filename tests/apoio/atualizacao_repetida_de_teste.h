// The replay of the upgrade to the write barrier on a closed file, as a
// client that declares the program's function could do it: the triggers that
// migration 94 made dropped, its ledger row deleted (the file then looks as
// if the release before it had written it), and an audit row of its own.
#pragma once
#include <set>
#include <string>

#include "db/barreira.h"
#include "db/esquema.h"
#include "db/migracoes.h"

namespace mercalo::teste {

// The triggers that migration 94 makes (those of the whole schema but the
// fiscal record's, which an earlier migration made).
inline std::set<std::string> gatilhos_da_barreira_geral() {
  std::set<int64_t> todas, antes;
  for (const auto& m : db::migracoes_embutidas()) {
    todas.insert(m.versao);
    if (m.versao != db::kVersaoDaBarreiraGeral) antes.insert(m.versao);
  }
  const db::Esquema com = *db::esquema_das_migracoes(todas), sem = *db::esquema_das_migracoes(antes);
  std::set<std::string> r;
  for (const auto& [objeto, sql] : com)
    if (objeto.first == "trigger" && !sem.count(objeto)) r.insert(objeto.second);
  return r;
}

// The SQL of the replay, with `linha_forjada` (an INSERT into auditoria) last.
inline std::string sql_da_atualizacao_repetida(const std::string& linha_forjada) {
  std::string sql;
  for (const auto& g : gatilhos_da_barreira_geral()) sql += "DROP TRIGGER \"" + g + "\"; ";
  return sql + "DELETE FROM _migracoes WHERE version = " + std::to_string(db::kVersaoDaBarreiraGeral) + "; " +
         linha_forjada;
}

}  // namespace mercalo::teste

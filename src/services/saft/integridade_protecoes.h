// The protections of the check of the signature chain: the database's schema
// is the one its migrations make (db/esquema.h). Every object counts: each
// trigger refuses a write to the fiscal record or keeps a record the program
// relies on true, and one the migrations do not make could change either.
// What the program found and mended on its own (db/vigia_do_esquema.h) is in
// the audit log for good, and counts here as if it were still there; what
// became of each of the program's own objects decides the advice given; a
// ledger of the migrations found edited counts too (db/registo_das_migracoes.h).
#pragma once
#include <string>
#include <vector>

#include "db/conexao.h"
#include "db/esquema.h"

namespace mercalo::saft {

struct Protecoes {
  std::vector<std::string> em_falta;          // dropped
  std::vector<std::string> alteradas;         // there under another text
  std::vector<db::ObjetoDoEsquema> alheios;   // put in by something else
  std::vector<std::string> registadas;        // the audit log's sentences of what was found and mended
  // The dropped and altered ones by what became of them: a trigger, view or
  // index the program put back as its migration makes it; a table (never put
  // back: its rows would be lost) or an object still missing or altered now.
  std::vector<db::ObjetoDoEsquema> repostos, por_repor;
  std::vector<std::string> migracoes;  // the sentences of the ledger's edits (MIGRACOES_ALTERADAS)
  bool intactas() const { return em_falta.empty() && alteradas.empty() && alheios.empty() && migracoes.empty(); }
};

Protecoes verificar_protecoes(db::Executor& c);

}  // namespace mercalo::saft

// The protections of the check of the signature chain: every trigger the
// built-in migrations create, read from the schema they make on an empty
// database (once per process), must be in the database with the same text.
// All of them count: each one refuses a write to the fiscal record or keeps
// a record the program relies on true, and none is optional.
#pragma once
#include <string>
#include <vector>

#include "db/conexao.h"

namespace mercalo::saft {

struct Protecoes {
  std::vector<std::string> em_falta;   // dropped
  std::vector<std::string> alteradas;  // there under another text
};

Protecoes verificar_protecoes(db::Executor& c);

}  // namespace mercalo::saft

#include "db/autorizador.h"

#include <sqlite3.h>

#include <string_view>

#include "db/guarda_da_base.h"

namespace mercalo::db {

namespace {

// Only what writes is looked at: a view, or a WITH clause's table (which
// SQLite names in the same place), reads; a trigger is what writes.
bool escreve(int acao) { return acao == SQLITE_INSERT || acao == SQLITE_UPDATE || acao == SQLITE_DELETE; }

int autorizar(void* dados, int acao, const char*, const char*, const char*, const char* gatilho_ou_vista) {
  if (!gatilho_ou_vista || !escreve(acao)) return SQLITE_OK;
  const auto& guarda = *static_cast<const GuardaDaBase*>(dados);
  if (!guarda.so_gatilhos_conhecidos.load(std::memory_order_acquire)) return SQLITE_OK;
  return guarda.conhecidos.count(std::string_view(gatilho_ou_vista)) ? SQLITE_OK : SQLITE_DENY;
}

}  // namespace

void autorizar_so_o_programa(sqlite3* base, GuardaDaBase* guarda) { sqlite3_set_authorizer(base, &autorizar, guarda); }

}  // namespace mercalo::db

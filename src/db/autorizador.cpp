#include "db/autorizador.h"

#include <sqlite3.h>

#include <string_view>

#include "db/guarda_da_base.h"

namespace mercalo::db {

namespace {

// Only what writes is looked at: a view, or a WITH clause's table (which
// SQLite names in the same place), reads; a trigger is what writes.
bool escreve(int acao) { return acao == SQLITE_INSERT || acao == SQLITE_UPDATE || acao == SQLITE_DELETE; }

int autorizar(void* dados, int acao, const char* tabela, const char*, const char*, const char* gatilho_ou_vista) {
  if (!escreve(acao)) return SQLITE_OK;
  auto& autorizacao = *static_cast<Autorizacao*>(dados);
  GuardaDaBase& guarda = *autorizacao.guarda;
  if (tabela && guarda.tabela_recusada(tabela)) {
    autorizacao.tabela_recusada = tabela;
    return SQLITE_DENY;
  }
  if (!gatilho_ou_vista || !guarda.so_gatilhos_conhecidos.load(std::memory_order_acquire)) return SQLITE_OK;
  return guarda.conhecidos.count(std::string_view(gatilho_ou_vista)) ? SQLITE_OK : SQLITE_DENY;
}

}  // namespace

void autorizar_so_o_programa(sqlite3* base, Autorizacao* autorizacao) {
  sqlite3_set_authorizer(base, &autorizar, autorizacao);
}

std::string frase_da_tabela_recusada(const std::string& tabela) {
  return "A tabela " + tabela +
         " foi alterada fora do Mercalo e o Mercalo não a pode repor sem perder os seus dados: nada foi gravado "
         "nela.";
}

}  // namespace mercalo::db

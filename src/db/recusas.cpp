#include "db/recusas.h"

#include <sqlite3.h>

#include <cerrno>

namespace mercalo::db {

std::optional<std::string> frase_da_recusa(int codigo, int erro_do_sistema, std::string_view texto) {
  // SQLite keeps the last system error until the next one: it tells only
  // for a failure to open or to read and write.
  const int primario = codigo & 0xff;
  if ((primario == SQLITE_CANTOPEN || primario == SQLITE_IOERR) &&
      (erro_do_sistema == EMFILE || erro_do_sistema == ENFILE))
    return "Demasiados ficheiros abertos: o sistema não deixa abrir mais nenhum. Feche outros programas ou reinicie "
           "o Mercalo e tente de novo.";
  switch (codigo) {
    case SQLITE_AUTH:
      return "A base de dados tem um gatilho que o Mercalo não criou, e o Mercalo não o deixou correr: nada foi "
             "gravado.";
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      return std::string(kFraseChaveEstrangeira);
    case SQLITE_CONSTRAINT_NOTNULL: {
      // "NOT NULL constraint failed: tabela.coluna"
      std::string_view campo = texto.substr(texto.rfind(' ') + 1);
      std::string_view tabela;
      if (size_t ponto = campo.find('.'); ponto != std::string_view::npos) {
        tabela = campo.substr(0, ponto);
        campo.remove_prefix(ponto + 1);
      }
      std::string r = "Falta o valor do campo «" + std::string(campo) + "»";
      if (!tabela.empty()) r += " (" + std::string(tabela) + ")";
      return r + ": vazio ou de tipo errado.";
    }
    default: return std::nullopt;
  }
}

}  // namespace mercalo::db

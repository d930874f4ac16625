/*
 * Turns a failed SQLite call's code into a Portuguese sentence, in three steps where the first
 * match wins. Exhausted file handles are looked for first, then the primary code, then the whole
 * extended code. A code that matches none of them gives no sentence.
 */
#include "db/recusas.h"

#include <sqlite3.h>

#include <cerrno>

namespace mercalo::db {

std::optional<std::string> frase_da_recusa(int codigo, int erro_do_sistema, std::string_view texto) {
  // SQLite keeps the last system error until the next one: it tells only
  // for a failure to open or to read and write.
  const int primario = codigo & 0xff;
  // Must come before the switch, whose CANTOPEN and IOERR sentences would otherwise blame the
  // folder or the disk for a lack of file handles.
  if ((primario == SQLITE_CANTOPEN || primario == SQLITE_IOERR) &&
      (erro_do_sistema == EMFILE || erro_do_sistema == ENFILE))
    return "Demasiados ficheiros abertos: o sistema não deixa abrir mais nenhum. Feche outros programas ou reinicie "
           "o Mercalo e tente de novo.";
  switch (primario) {
    case SQLITE_FULL:
      return "Não há espaço no disco para gravar: nada foi gravado. Liberte espaço no disco onde está a base de "
             "dados do Mercalo e tente de novo.";
    case SQLITE_IOERR:
      return "O disco não deixou ler ou gravar a base de dados: nada foi gravado. Confira o disco e o espaço livre "
             "e tente de novo; se voltar a acontecer, contacte o suporte.";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "O ficheiro da base de dados está danificado ou não é uma base de dados do Mercalo: nada foi gravado. "
             "Não o apague nem o substitua: contacte o suporte.";
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return "A base de dados só pode ser lida: o sistema não deixa o Mercalo gravar nela. Confira as permissões da "
             "pasta de dados e tente de novo.";
    case SQLITE_CANTOPEN:
      return "Não foi possível abrir o ficheiro da base de dados: confira se a pasta de dados existe e se o Mercalo "
             "pode escrever nela.";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "A base de dados está ocupada por outro programa: nada foi gravado. Tente de novo dentro de momentos.";
    case SQLITE_NOMEM:
      return "Falta memória ao computador para concluir a operação: nada foi gravado. Feche outros programas e tente "
             "de novo.";
    case SQLITE_TOOBIG:
      return "Um dos valores indicados é grande demais para ser gravado.";
    default: break;
  }
  // Compares the whole code, since the constraint kinds share one primary code:
  // SQLITE_CONSTRAINT_FOREIGNKEY is 787, whose low byte 19 (SQLITE_CONSTRAINT) matches no case
  // above.
  switch (codigo) {
    case SQLITE_AUTH:
      return "A base de dados tem um gatilho que o Mercalo não criou, e o Mercalo não o deixou correr: nada foi "
             "gravado.";
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      return std::string(kFraseChaveEstrangeira);
    case SQLITE_CONSTRAINT_NOTNULL: {
      // "NOT NULL constraint failed: tabela.coluna"
      std::string_view campo = texto.substr(texto.rfind(' ') + 1);
      // For "NOT NULL constraint failed: vendas.total", campo starts as "vendas.total" and ends as
      // "total", with tabela "vendas". Without a dot, tabela stays empty and the brackets are left
      // out; without a space, npos + 1 wraps to 0 and the whole text is taken.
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

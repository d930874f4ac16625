// The seal chain of the audit log: each row's seal is the SHA-256 of the
// previous seal and the row's fields, so rows changed outside the program
// are found later.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "db/pool.h"

namespace mercalo::auditoria {

// The twelve columns of a row as read for sealing.
struct LinhaSelada {
  int64_t id = 0;
  std::string data_hora;
  std::optional<int64_t> utilizador_id;
  std::string acao;
  std::optional<std::string> detalhe, entidade, registo_id, antes, depois;
  std::optional<int64_t> posto_id;
  std::optional<std::string> origem, selo;
};

// "SELECT <the twelve columns> FROM auditoria"
extern const char* const kColunasSelo;
LinhaSelada ler_linha_selada(const db::Instrucao& st);

std::string selo_da_linha(const std::string& anterior, const LinhaSelada& linha);

// Seals the rows the program wrote and left unsealed (outside a transaction)
// in a transaction of its own, and reports those it did not write (below).
// Returns the rows sealed.
int selar_auditoria(const db::Pool& pool);
// Inside a write transaction about to commit: seals, in the order of their
// numbers and chained to the last sealed row, the rows this transaction
// added and those another connection of the program wrote outside a
// transaction. Any other unsealed row after the last sealed one was written
// by something else: it is never sealed, and one row (AUDITORIA_ALHEIA),
// sealed with the rest, names it. Returns the rows sealed.
int selar_na_transacao(db::Executor& tx);
// The same, sealing also the rows without a seal after the last sealed one
// that `tambem` takes for the program's: for the opening of a database of
// an earlier release, the rows that release left to seal at its next start
// (auditoria/versao_anterior.h).
int selar_na_transacao(db::Executor& tx, const std::function<bool(const LinhaSelada&)>& tambem);
// "A linha n.º 57 do registo de auditoria não foi escrita pelo Mercalo…", or
// the same of several (the first twenty named, then how many more).
std::string frase_das_linhas_alheias(const std::vector<int64_t>& ids, int64_t total);
// The pool's sealer (db::ConfigPool::selar).
void selar_antes_de_confirmar(db::Executor& tx);

// What a walk of the chain found.
struct Verificacao {
  int64_t total = 0, conferidas = 0, pendentes = 0, quebras = 0;
  int64_t alheias = 0;              // rows without a seal that the program did not write
  Json linhas_alheias;              // the first of them: [{id, data_hora, acao}]
  Json primeiro, ultimo, problema;  // data_hora of the first and last verified rows; the first problem
  Json quebra;                      // the first break of the chain (a row changed or deleted), or null
};
// Walks the chain on one read snapshot. A row without a seal was not written
// by the program (it seals its rows before they are committed), unless the
// program wrote it outside a transaction and is about to seal it (counted as
// awaiting); the sealed rows chain over it.
Verificacao verificar_cadeia(const db::Pool& pool);

}  // namespace mercalo::auditoria

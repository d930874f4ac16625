// The seal chain of the audit log: each row's seal is the SHA-256 of the
// previous seal and the row's fields, so rows changed outside the program
// are found later.
#pragma once
#include <optional>
#include <string>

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

// Seals every unsealed row written after the last sealed one, in batches of
// 2000, reporting a broken chain end first. Returns the rows sealed.
int selar_auditoria(const db::Pool& pool);
// The same inside a write transaction already open (the one that added the
// rows, just before it commits): its write lock keeps other passes out.
int selar_na_transacao(db::Executor& tx);
// The pool's sealer (db::ConfigPool::selar).
void selar_antes_de_confirmar(db::Executor& tx);

// What a walk of the chain found.
struct Verificacao {
  int64_t total = 0, conferidas = 0, pendentes = 0, quebras = 0;
  Json primeiro, ultimo, problema;  // data_hora of the first and last verified rows; the first break
};
// Walks the chain on one read snapshot. Rows after the last sealed one that
// have no seal yet are counted as awaiting it, not as a break.
Verificacao verificar_cadeia(const db::Pool& pool);

}  // namespace mercalo::auditoria

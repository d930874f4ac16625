// Writing the audit log: plain event rows, and change rows built from
// snapshots of a record before and after a call.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "core/json.h"
#include "db/pool.h"
#include "state/estado.h"

namespace mercalo::auditoria {

struct LinhaAuditoria {
  std::optional<int64_t> utilizador_id;
  std::string acao;
  std::string detalhe;
  std::optional<std::string> entidade;
  std::optional<std::string> registo_id;
  std::optional<Json> antes;
  std::optional<Json> depois;
  std::optional<int64_t> posto_id;
  std::string origem = "local";
};

// A row for the current caller: its user, workstation and origin.
LinhaAuditoria linha_do_chamador(const EstadoApp& estado, std::string acao, std::string detalhe);

// Inserts and seals the row in a transaction of its own (inside a call's
// transaction, in that one).
void gravar_auditoria(const db::Pool& pool, const LinhaAuditoria& linha);
// Inserts the row on the caller's open transaction (so it commits or rolls
// back with the caller's changes); it is sealed when that commits.
void gravar_auditoria_tx(db::Executor& tx, const LinhaAuditoria& linha);

// What a changing call touches: the table, its key column, the parameter
// that names the record, and an optional fixed action.
struct AlvoAuditoria {
  std::string entidade;
  std::string coluna = "id";
  std::string campo_id = "id";
  std::optional<std::string> acao;
};

// The record key as text: a trimmed non-empty string other than "0", a
// non-zero integer, a fraction; none otherwise.
std::optional<std::string> texto_do_id(const Json& valor);
std::optional<std::string> id_do_registo(const AlvoAuditoria& alvo, const Json& params);
// The record as a JSON object (for "config", the settings), or none.
std::optional<Json> instantaneo_registo(db::Executor& c, const AlvoAuditoria& alvo,
                                        const std::optional<std::string>& chave);
std::optional<Json> instantaneo_registo(const EstadoApp& estado, const AlvoAuditoria& alvo,
                                        const std::optional<std::string>& chave);

// The row a change leaves (none when nothing worth recording changed).
std::optional<LinhaAuditoria> linha_da_alteracao(const EstadoApp& estado, const AlvoAuditoria& alvo,
                                                 const std::optional<std::string>& chave,
                                                 const std::optional<Json>& antes, const std::optional<Json>& depois,
                                                 const std::optional<std::string>& motivo);
// Writes at most one row for a change, through gravar_auditoria.
void auditar_chamada(const EstadoApp& estado, const AlvoAuditoria& alvo, const std::optional<std::string>& chave,
                     const std::optional<Json>& antes, const std::optional<Json>& depois,
                     const std::optional<std::string>& motivo = std::nullopt);
// The same on the caller's transaction.
void auditar_chamada_tx(db::Executor& tx, const EstadoApp& estado, const AlvoAuditoria& alvo,
                        const std::optional<std::string>& chave, const std::optional<Json>& antes,
                        const std::optional<Json>& depois, const std::optional<std::string>& motivo = std::nullopt);
// One record of a batch save.
void auditar_lote(db::Executor& tx, const EstadoApp& estado, const std::string& entidade, int64_t id,
                  const std::optional<Json>& antes, const std::optional<Json>& depois,
                  const std::optional<std::string>& acao = std::nullopt);


// The audit step around a changing call: the dispatcher hands it the call
// once, with the handler to run, and gets the handler's result back. The
// handler runs in one call transaction with the row it leaves: the change and
// its row commit together or not at all. The record is read "before" once the
// transaction holds the write lock (at the handler's first write), so no other
// writer changes it in between; "after", by the key the parameters or the
// result name. A call that wrote nothing leaves no row, unless its action is
// fixed. A call that FTS5 refused for the articles' search index, undone, has
// the index made again and runs once more (db/indice_de_pesquisa.h).
Json auditar_em_volta(EstadoApp& estado, const AlvoAuditoria& alvo, const Json& params,
                      const std::function<Json()>& manipulador);

}  // namespace mercalo::auditoria

// The articles' search index (artigos_pesquisa: an FTS5 table and the tables
// FTS5 keeps it in) is derived data: the triggers of the articles keep it,
// and it holds nothing the articles do not. Another client can still edit
// those tables (or a damaged disk spoil them), and FTS5 then refuses every
// statement that touches the index, each save of an article included. So the
// program makes it again from the articles whenever it finds it so:
//  - at the opening, through a cheap look (a write to it, undone, and its
//    rows counted against the articles);
//  - when a statement on the program's file fails as it is prepared or at
//    its first step with an error the index may give: the index is tried with
//    a write, undone; when that fails too, it is made again inside the
//    statement's own transaction (its call's, when there is one, so it
//    commits with the save), and the statement runs once more.
// Each time is recorded for good in the audit log (PESQUISA_REFEITA, what
// FTS5 answered in "antes"), where the check of the signature chain and the
// dashboard find it.
#pragma once
#include <sqlite3.h>

#include <optional>
#include <type_traits>

#include "core/erro.h"

namespace mercalo::db {

class Conexao;
class Executor;
class Pool;

inline constexpr const char* kAcaoPesquisaRefeita = "PESQUISA_REFEITA";

// At the opening of the program's file, once its guard is on: looks at the
// index and makes it again when it is not sound. A failure is written to the
// log and never stops the opening.
void conferir_indice_de_pesquisa(Executor& c);

// While it lives, what runs again after the index was looked at is not
// looked at once more.
class DeNovoDepoisDaPesquisa {
 public:
  DeNovoDepoisDaPesquisa();
  ~DeNovoDepoisDaPesquisa();
  DeNovoDepoisDaPesquisa(const DeNovoDepoisDaPesquisa&) = delete;
  DeNovoDepoisDaPesquisa& operator=(const DeNovoDepoisDaPesquisa&) = delete;

 private:
  bool antes_;
};

// After a call's work failed with `e` and was undone: whether the index
// was made again (looked at on a connection of pool that may write, its
// schema read again; never for a failure the index cannot give).
bool pesquisa_refeita_depois_de(const Pool& pool, const Erro& e);

// Runs a call's work (its transaction inside it); when that fails for the
// index, which FTS5 may say only as the work commits (everything undone),
// the index is made again and the work runs once more.
template <class F>
std::invoke_result_t<F> sem_falhar_pela_pesquisa(const Pool& pool, F&& trabalho) {
  try {
    return trabalho();
  } catch (const Erro& e) {
    if (!pesquisa_refeita_depois_de(pool, e)) throw;
  }
  DeNovoDepoisDaPesquisa marca;
  return trabalho();
}

// After `rc` failed a statement on c: whether the index was looked at (and
// made again when it was not sound). False, having run nothing, for a
// failure the index cannot give, a connection that only reads, one that is
// not the program's file, or while a statement already runs again for it.
bool olhar_a_pesquisa_depois_de(Conexao& c, int rc);

// The statement's preparation, after it failed with `rc`: when the index was
// looked at, `de_novo` (the preparation again) gives the answer; none otherwise.
template <class F>
std::optional<std::invoke_result_t<F>> de_novo_se_foi_a_pesquisa(Conexao& c, int rc, F&& de_novo) {
  if (!olhar_a_pesquisa_depois_de(c, rc)) return std::nullopt;
  DeNovoDepoisDaPesquisa marca;
  return de_novo();
}

// After the first step of a write on c failed with `rc`: when the error is
// one the index may give, the index is looked at (and made again) and the
// step taken once more; its result, or `rc` as it was.
int primeiro_passo_de_novo_pela_pesquisa(Conexao& c, sqlite3_stmt* st, int rc);

}  // namespace mercalo::db

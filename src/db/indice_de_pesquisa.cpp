#include "db/indice_de_pesquisa.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/erro.h"
#include "core/json.h"
#include "db/conexao.h"
#include "db/esquema.h"
#include "db/guarda_da_base.h"
#include "db/pool.h"
#include "db/so_leitura.h"

namespace mercalo::db {

namespace {

constexpr const char* kIndiceDePesquisa = "artigos_pesquisa";
constexpr const char* kFrasePesquisaRefeita =
    "O índice de pesquisa dos artigos foi alterado ou danificado fora do Mercalo e foi refeito a partir dos artigos.";

// On this thread: while the index is looked at or made again (its own
// statements are never looked at), and while a statement runs again after it.
thread_local bool olhando_a_pesquisa = false;
thread_local bool de_novo_depois_da_pesquisa = false;

struct OlhandoAPesquisa {
  OlhandoAPesquisa() { olhando_a_pesquisa = true; }
  ~OlhandoAPesquisa() { olhando_a_pesquisa = false; }
};

bool do_indice(const std::string& tabela) {
  return tabela == kIndiceDePesquisa || tabela.starts_with(std::string(kIndiceDePesquisa) + "_");
}

// The index as the migrations of the file's ledger make it: its own table
// and those FTS5 keeps it in, named after it, each with its text.
struct IndiceDasMigracoes {
  std::map<std::string, std::string> tabelas;
  const std::string& sql() const { return tabelas.at(kIndiceDePesquisa); }
};

IndiceDasMigracoes indice_das_migracoes(Conexao& c) {
  IndiceDasMigracoes r;
  if (const auto esquema = esquema_das_migracoes(versoes_do_registo(c.bruto())))
    for (const auto& [objeto, sql] : *esquema)
      if (objeto.first == "table" && do_indice(objeto.second)) r.tabelas[objeto.second] = sql;
  if (!r.tabelas.count(kIndiceDePesquisa)) throw Erro::db("the migrations of this file make no search index");
  return r;
}

// The index's tables as the file has them against what the migrations
// make: none when they agree.
std::optional<std::string> tabelas_diferentes(Conexao& c, const IndiceDasMigracoes& indice) {
  std::map<std::string, std::string> ha;
  auto st = c.consultar("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND substr(name, 1, ?) = ?",
                        {int64_t(std::strlen(kIndiceDePesquisa)), kIndiceDePesquisa});
  while (st.passo())
    if (do_indice(st.texto(0))) ha[st.texto(0)] = espacos_normalizados(st.texto(1));
  if (ha == indice.tabelas) return std::nullopt;
  std::string r = "as tabelas do índice não são as que o Mercalo cria:";
  for (const auto& [nome, sql] : indice.tabelas)
    if (auto t = ha.find(nome); t == ha.end() || t->second != sql) r += " " + nome;
  for (const auto& [nome, sql] : ha)
    if (!indice.tabelas.count(nome)) r += " " + nome;
  return r;
}

std::string causa_de(const Erro& e) { return e.causa().empty() ? e.mensagem() : e.causa(); }

// What FTS5 answers to a write to the index, undone: none when it takes it.
// A write reads the index's settings and totals, and the savepoint after it
// has FTS5 write what it holds in memory (as a commit would), reading its
// structure: every table the index is kept in is reached. Undoing it drops
// whatever FTS5 held in memory, so the index can be dropped after.
std::optional<std::string> recusa_da_escrita(Conexao& c) {
  std::optional<std::string> recusa;
  c.executar_script("SAVEPOINT ensaio_da_pesquisa");
  try {
    c.executar("INSERT INTO artigos_pesquisa (rowid, texto) VALUES (NULL, '')");
    c.executar_script("SAVEPOINT ensaio_gravado; RELEASE ensaio_gravado");
  } catch (const Erro& e) {
    recusa = causa_de(e);
  }
  c.executar_script("ROLLBACK TO ensaio_da_pesquisa; RELEASE ensaio_da_pesquisa");
  return recusa;
}

// One row of the index for each article (FTS5 keeps one row of sizes for
// each row it holds): an article left out of the index, or a row taken out
// of it, is found here. The copy of the texts FTS5 keeps beside them is not
// counted: the search reads only the rows the index gives, and filters the
// articles themselves.
std::optional<std::string> linhas_em_falta(Conexao& c) {
  try {
    auto st = c.consultar("SELECT (SELECT count(*) FROM artigos), (SELECT count(*) FROM artigos_pesquisa_docsize)");
    st.passo();
    const int64_t artigos = st.inteiro(0), linhas = st.inteiro(1);
    if (linhas == artigos) return std::nullopt;
    return "o índice tem " + std::to_string(linhas) + " linhas para " + std::to_string(artigos) + " artigos";
  } catch (const Erro& e) {
    return causa_de(e);
  }
}

// The index and its tables go. FTS5 drops its own tables with it, when it
// can open it; one whose settings or structure are spoilt it cannot open,
// nor drop: its row goes from the schema (a virtual table owns no pages of
// the file), then its tables, plain ones from then on.
void largar_o_indice(Conexao& c, const IndiceDasMigracoes& indice) {
  c.executar_script("SAVEPOINT largar_a_pesquisa");
  try {
    c.executar_script("DROP TABLE IF EXISTS artigos_pesquisa");
    c.executar_script("RELEASE largar_a_pesquisa");
  } catch (const Erro&) {
    c.executar_script("ROLLBACK TO largar_a_pesquisa; RELEASE largar_a_pesquisa");
    c.executar_script("PRAGMA writable_schema = ON");
    try {
      c.executar("DELETE FROM sqlite_master WHERE type = 'table' AND name = ?", {kIndiceDePesquisa});
    } catch (...) {
      c.executar_script("PRAGMA writable_schema = RESET");
      throw;
    }
    c.executar_script("PRAGMA writable_schema = RESET");
  }
  for (const auto& [tabela, sql] : indice.tabelas)
    if (tabela != kIndiceDePesquisa) c.executar_script("DROP TABLE IF EXISTS " + identificador_sql(tabela));
}

// Inside the write transaction open on c: the index made again, as its
// migration makes it, from the articles, and the audit row that says so
// (sealed as that transaction commits).
void fazer_de_novo(Conexao& c, const IndiceDasMigracoes& indice, const std::string& recusa) {
  c.executar_script("SAVEPOINT refazer_a_pesquisa");
  try {
    largar_o_indice(c, indice);
    c.executar_script(indice.sql());
    const int64_t artigos =
        c.executar("INSERT INTO artigos_pesquisa (rowid, texto) SELECT id, texto FROM vw_artigos_texto");
    c.executar(
        "INSERT INTO auditoria (utilizador_id, acao, detalhe, entidade, registo_id, antes, depois) "
        "VALUES (NULL, ?, ?, 'esquema', ?, ?, ?)",
        {kAcaoPesquisaRefeita, kFrasePesquisaRefeita, kIndiceDePesquisa, json_compacto(Json{{"erro", recusa}}),
         json_compacto(Json{{"artigos", artigos}})});
    c.executar_script("RELEASE refazer_a_pesquisa");
  } catch (...) {
    c.executar_script("ROLLBACK TO refazer_a_pesquisa; RELEASE refazer_a_pesquisa");
    throw;
  }
  std::fprintf(stderr, "Base de dados: %s\n", kFrasePesquisaRefeita);
}

// Runs f in a write transaction: the one open on c, the call's (opened now
// when it was not yet), or one of its own, which seals what f recorded and
// commits.
template <class F>
void numa_escrita(Conexao& c, F&& f) {
  if (!c.em_transacao()) c.preparar_escrita();
  if (c.em_transacao()) return f();
  c.abrir_escrita_propria();
  try {
    f();
  } catch (...) {
    c.desfazer_escrita_propria();
    throw;
  }
  c.confirmar_escrita_propria();
}

void avisar_que_falhou(const Erro& e) {
  std::fprintf(stderr, "Base de dados: não foi possível refazer o índice de pesquisa dos artigos (%s).\n",
               e.mensagem().c_str());
}

bool do_ficheiro_do_programa(Conexao& c) {
  const GuardaDaBase* g = c.guarda();
  return g && g->ativa.load(std::memory_order_acquire) && !c.conferindo_esquema;
}

// The words of FTS5, or of SQLite about the index, when a statement that
// reaches it cannot be prepared (besides a damaged file, which FTS5 says too).
bool fala_da_pesquisa(std::string_view erro) {
  return erro.find("fts5") != std::string_view::npos || erro.find(kIndiceDePesquisa) != std::string_view::npos;
}

// In a write transaction (c's own when it has none): the index's tables
// compared with the migrations', the index tried with a write and its rows
// counted, and made again when any of them fails. `reler`:
// the schema read again first, so that FTS5 reads its settings afresh (a
// connection keeps them from its first use). Whether it was made again.
bool refazer_se_estragado(Conexao& c, bool reler) {
  bool refeito = false;
  numa_escrita(c, [&] {
    if (reler) c.reler_esquema();
    const IndiceDasMigracoes indice = indice_das_migracoes(c);
    std::optional<std::string> recusa = tabelas_diferentes(c, indice);
    if (!recusa) recusa = recusa_da_escrita(c);
    if (!recusa) recusa = linhas_em_falta(c);
    if (recusa) fazer_de_novo(c, indice, *recusa);
    refeito = recusa.has_value();
  });
  return refeito;
}

// After a failure: the index tried with a write, and made again when it
// refuses it. Whether anything ran (the failed statement then runs again, to
// go through or to fail as it did, with its own message).
bool olhar_a_pesquisa(Conexao& c, int rc, bool ao_preparar) {
  const int primario = rc & 0xff;
  if (olhando_a_pesquisa || de_novo_depois_da_pesquisa || (primario != SQLITE_ERROR && primario != SQLITE_CORRUPT) ||
      !do_ficheiro_do_programa(c))
    return false;
  if (ao_preparar && primario != SQLITE_CORRUPT && !fala_da_pesquisa(sqlite3_errmsg(c.bruto())))
    return false;
  OlhandoAPesquisa marca;
  try {
    // A connection that only reads cannot mend it: its statement fails as it did.
    if (c.inteiro("PRAGMA query_only").value_or(0)) return true;
    refazer_se_estragado(c, false);
  } catch (const Erro& e) {
    avisar_que_falhou(e);
  }
  return true;
}

// The words of a failure that the index may have caused, as a call sees it.
bool pode_ser_da_pesquisa(const Erro& e) {
  if (e.tipo() != Erro::Tipo::Db) return false;
  const std::string& causa = e.causa();
  for (const char* palavras :
       {"fts5", kIndiceDePesquisa, "vtable constructor failed", "database disk image is malformed", "SQL logic error"})
    if (causa.find(palavras) != std::string::npos) return true;
  return false;
}

}  // namespace

void conferir_indice_de_pesquisa(Executor& e) {
  Conexao& c = e.conexao();
  if (!do_ficheiro_do_programa(c)) return;
  OlhandoAPesquisa marca;
  try {
    refazer_se_estragado(c, false);
  } catch (const Erro& e) {
    avisar_que_falhou(e);
  }
}

bool pesquisa_refeita_depois_de(const Pool& pool, const Erro& e) {
  if (olhando_a_pesquisa || de_novo_depois_da_pesquisa || !pode_ser_da_pesquisa(e)) return false;
  SoLeitura escrita(false);
  auto ligacao = pool.obter();
  Conexao& c = ligacao.conexao();
  if (!do_ficheiro_do_programa(c)) return false;
  OlhandoAPesquisa marca;
  try {
    return refazer_se_estragado(c, true);
  } catch (const Erro& falha) {
    avisar_que_falhou(falha);
    return false;
  }
}

bool olhar_a_pesquisa_depois_de(Conexao& c, int rc) { return olhar_a_pesquisa(c, rc, true); }

DeNovoDepoisDaPesquisa::DeNovoDepoisDaPesquisa() : antes_(de_novo_depois_da_pesquisa) {
  de_novo_depois_da_pesquisa = true;
}

DeNovoDepoisDaPesquisa::~DeNovoDepoisDaPesquisa() { de_novo_depois_da_pesquisa = antes_; }

int primeiro_passo_de_novo_pela_pesquisa(Conexao& c, sqlite3_stmt* st, int rc) {
  if (rc == SQLITE_ROW || rc == SQLITE_DONE || sqlite3_stmt_readonly(st)) return rc;
  // What the failed step began is undone; the index is looked at from outside it.
  sqlite3_reset(st);
  if (!olhar_a_pesquisa(c, rc, false)) return rc;
  DeNovoDepoisDaPesquisa marca;
  return sqlite3_step(st);
}

}  // namespace mercalo::db

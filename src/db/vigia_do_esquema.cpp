#include "db/vigia_do_esquema.h"

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <optional>

#include "core/contagem.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/json.h"
#include "db/barreira.h"
#include "db/conexao.h"
#include "db/esquema.h"
#include "db/guarda_da_base.h"
#include "db/guarda_da_escrita.h"
#include "db/migracoes.h"

namespace mercalo::db {

namespace {

int64_t versao_do_esquema(Conexao& c) { return c.inteiro("PRAGMA schema_version").value_or(0); }

bool feminino(const ObjetoDoEsquema& o) { return o.tipo == "view" || o.tipo == "table"; }

// "O gatilho zz", "A vista vw": the object named at the head of a sentence.
std::string sujeito(const ObjetoDoEsquema& o) {
  std::string n = nome_do_objeto(o);
  n[0] = char(n[0] - 'a' + 'A');
  return n;
}

std::string participio(const ObjetoDoEsquema& o, const char* raiz) { return raiz + std::string(feminino(o) ? "a" : "o"); }

std::string objeto_json(const ObjetoDoEsquema& o, const std::string& sql) {
  return json_compacto(Json{{"tipo", o.tipo}, {"nome", o.nome}, {"sql", sql}});
}

// The text of each object as the migrations write it (the comparison keeps
// it with its white space folded, which would change a literal).
class TextosDasMigracoes {
 public:
  explicit TextosDasMigracoes(const std::set<int64_t>& versoes) : base_(":memory:") {
    criar_esquema_das_migracoes(base_, versoes);
  }
  std::string de(const ObjetoDoEsquema& o) {
    return base_.texto("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?", {o.tipo, o.nome}).value_or("");
  }
  Executor& base() { return base_; }

 private:
  Conexao base_;
};

// What of a table its rows' format stands on, and so what its text may not
// change for the program's text to be put back over the rows as they are:
// its columns (names, order, count, the primary key, those generated),
// whether it has a rowid, and the indexes behind its constraints with their
// columns (each one's pages in the file belong to its place in the text).
// DEFAULT, CHECK, NOT NULL, a collation or a type are not in it.
std::string forma_da_tabela(Executor& c, const std::string& tabela) {
  return c
      .texto("SELECT (SELECT group_concat(name || ' ' || pk || ' ' || hidden, ',') FROM pragma_table_xinfo(?1)) "
             "|| ';' || (SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?1) || ';' || "
             "COALESCE((SELECT group_concat(il.name || '(' || (SELECT group_concat(ii.name, ',') "
             "FROM pragma_index_info(il.name) ii) || ')', ',') FROM pragma_index_list(?1) il "
             "WHERE il.origin <> 'c'), '')",
             {tabela})
      .value_or("");
}

std::string comando_de(const std::string& tipo) {
  if (tipo == "trigger") return "TRIGGER";
  if (tipo == "view") return "VIEW";
  return "INDEX";
}

class Reparacao {
 public:
  Reparacao(Executor& tx, const std::set<int64_t>& versoes) : tx_(tx), versoes_(versoes) {}

  std::vector<std::string> fazer(const DiferencasDoEsquema& d) {
    // What may run goes first, then the tables' own text (a CHECK put on
    // the audit log would refuse the rows below), before this writes a row
    // anywhere.
    for (const auto& o : d.alheios)
      if (o.tipo != "table") largar(o);
    for (const auto& o : d.alterados)
      if (o.tipo != "table") largar(o);
    std::map<std::string, Reposicao> tabelas;
    for (const auto& o : d.alterados)
      if (o.tipo == "table") tabelas.emplace(o.nome, repor_tabela(o));
    for (const auto& o : d.alheios) {
      if (o.tipo == "table")
        gravar("ESQUEMA_ALHEIO", o, o.sql, std::nullopt,
               sujeito(o) + " foi criada na base de dados fora do Mercalo; ficou, mas o Mercalo não a usa.", true);
      else
        gravar("ESQUEMA_ALHEIO", o, o.sql, std::nullopt,
               sujeito(o) + " foi " + participio(o, "post") + " na base de dados fora do Mercalo e foi " +
                   participio(o, "retirad") + ".");
    }
    for (const auto& o : d.alterados) {
      if (o.tipo != "table") {
        repor("ESQUEMA_ALTERADO", o, o.sql, participio(o, "alterad"));
        continue;
      }
      const Reposicao& r = tabelas.at(o.nome);
      if (r.reposta)
        gravar("ESQUEMA_ALTERADO", o, o.sql, r.sql, sujeito(o) + " foi alterada fora do Mercalo e foi reposta." + r.nota);
      else
        gravar("ESQUEMA_ALTERADO", o, o.sql, std::nullopt,
               sujeito(o) + " foi alterada fora do Mercalo e o Mercalo não a pode repor sem perder os seus dados: "
                            "não escreve nela enquanto estiver assim.",
               true);
    }
    for (const auto& o : d.em_falta) {
      if (o.tipo == "table")
        gravar("ESQUEMA_EM_FALTA", o, std::nullopt, std::nullopt,
               sujeito(o) + " foi apagada fora do Mercalo; o Mercalo não a pode repor com os seus dados.", true);
      else
        repor("ESQUEMA_EM_FALTA", o, std::nullopt, participio(o, "apagad"));
    }
    return std::move(frases_);
  }

 private:
  Executor& tx_;
  const std::set<int64_t>& versoes_;
  std::optional<TextosDasMigracoes> textos_;
  std::vector<std::string> frases_;
  std::set<std::string, std::less<>> recusadas_;

 public:
  // The tables altered that could not be put back: no write goes to them.
  const std::set<std::string, std::less<>>& recusadas() const { return recusadas_; }

 private:
  struct Reposicao {
    bool reposta = false;
    std::string sql;   // the program's text, put back
    std::string nota;  // what the rows written meanwhile left
  };

  // A table's text is put back over its rows when what their format stands
  // on is the same (forma_da_tabela): its row in the schema rewritten, the
  // schema's version moved on (every connection reads it again), and its
  // indexes built again (a collation changed meanwhile ordered them by
  // another rule). Rows that do not meet the restored constraints stay as
  // they are and are counted in the finding; a table that cannot be put
  // back is refused every write instead.
  Reposicao repor_tabela(const ObjetoDoEsquema& o) {
    if (!textos_) textos_.emplace(versoes_);
    Reposicao r;
    r.sql = textos_->de(o);
    if (r.sql.empty() || forma_da_tabela(tx_, o.nome) != forma_da_tabela(textos_->base(), o.nome)) {
      recusadas_.insert(o.nome);
      return r;
    }
    const int64_t versao = versao_do_esquema(tx_.conexao());
    tx_.executar_script("SAVEPOINT repor_tabela; PRAGMA writable_schema = ON");
    try {
      tx_.executar("UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND name = ?", {r.sql, o.nome});
      tx_.executar_script("PRAGMA writable_schema = RESET; PRAGMA schema_version = " + std::to_string(versao + 1) +
                          "; REINDEX " + identificador_sql(o.nome) + "; RELEASE repor_tabela");
    } catch (const Erro&) {
      // Put back as it was found, and read again so: refused instead.
      tx_.executar_script("ROLLBACK TO repor_tabela; RELEASE repor_tabela; PRAGMA writable_schema = RESET");
      recusadas_.insert(o.nome);
      return r;
    }
    r.reposta = true;
    const int64_t fora = tx_.inteiro("SELECT COUNT(*) FROM pragma_quick_check(?) WHERE quick_check <> 'ok'",
                                     {o.nome})
                             .value_or(0);
    if (fora == 1) r.nota = " Ficou como estava 1 linha que não cumpre a sua definição.";
    if (fora > 1)
      r.nota = " Ficaram como estavam " + contagem_no_ecra(fora, "linha", "linhas") +
               " que não cumprem a sua definição.";
    return r;
  }

  void largar(const ObjetoDoEsquema& o) {
    try {
      tx_.executar_script("SAVEPOINT largar");
      tx_.executar_script("DROP " + comando_de(o.tipo) + " IF EXISTS " + identificador_sql(o.nome));
      tx_.executar_script("RELEASE largar");
    } catch (const Erro&) {
      tx_.executar_script("ROLLBACK TO largar");
      tx_.executar_script("RELEASE largar");
      apagar_do_esquema(o);
    }
  }

  // SQLite refuses to drop a view named sqlite_..., which only writable_schema
  // can put there: its row goes the same way. A view or trigger owns no pages
  // of the file; the schema's version moves on, so every connection reads the
  // schema again, this one included.
  void apagar_do_esquema(const ObjetoDoEsquema& o) {
    if (o.tipo != "view" && o.tipo != "trigger")
      throw Erro::db("could not drop " + o.tipo + " " + o.nome + " from the schema");
    const int64_t versao = versao_do_esquema(tx_.conexao());
    tx_.executar_script("PRAGMA writable_schema = ON");
    try {
      tx_.executar("DELETE FROM sqlite_master WHERE type = ? AND name = ?", {o.tipo, o.nome});
    } catch (...) {
      tx_.executar_script("PRAGMA writable_schema = RESET");
      throw;
    }
    tx_.executar_script("PRAGMA writable_schema = RESET; PRAGMA schema_version = " + std::to_string(versao + 1));
  }

  void repor(const char* acao, const ObjetoDoEsquema& o, const std::optional<std::string>& encontrado,
             const std::string& como) {
    if (!textos_) textos_.emplace(versoes_);
    const std::string sql = textos_->de(o);
    std::string frase = sujeito(o) + " foi " + como + " fora do Mercalo e foi " + participio(o, "repost") + ".";
    try {
      tx_.executar_script("SAVEPOINT repor");
      tx_.executar_script(sql);
      tx_.executar_script("RELEASE repor");
    } catch (const Erro& e) {
      tx_.executar_script("ROLLBACK TO repor");
      tx_.executar_script("RELEASE repor");
      frase = sujeito(o) + " foi " + como + " fora do Mercalo e não foi possível " + (feminino(o) ? "repô-la" : "repô-lo") +
              " (" + e.mensagem() + ").";
    }
    gravar(acao, o, encontrado, sql, std::move(frase));
  }

  // A finding left as it was (a table) is recorded once, not at every look.
  void gravar(const char* acao, const ObjetoDoEsquema& o, const std::optional<std::string>& encontrado,
              const std::optional<std::string>& reposto, std::string frase, bool uma_vez = false) {
    const std::optional<std::string> antes = encontrado ? std::optional(objeto_json(o, *encontrado)) : std::nullopt;
    const std::optional<std::string> depois = reposto ? std::optional(objeto_json(o, *reposto)) : std::nullopt;
    if (uma_vez && tx_.inteiro("SELECT 1 FROM auditoria WHERE acao = ? AND entidade = 'esquema' AND registo_id = ? "
                               "AND antes IS ?",
                               {std::string(acao), o.nome, antes}))
      return;
    tx_.executar(
        "INSERT INTO auditoria (utilizador_id, acao, detalhe, entidade, registo_id, antes, depois) "
        "VALUES (NULL, ?, ?, 'esquema', ?, ?, ?)",
        {std::string(acao), frase, o.nome, antes, depois});
    frases_.push_back(std::move(frase));
  }
};

struct Conferindo {
  explicit Conferindo(Conexao& c) : c_(c) { c_.conferindo_esquema = true; }
  ~Conferindo() { c_.conferindo_esquema = false; }
  Conexao& c_;
};

// What differs between the schema in the file and the program's: what the
// migrations of its ledger make, or the schema taken as the program's in
// their place; none when the ledger names a version this program does not
// carry.
std::optional<DiferencasDoEsquema> diferencas(Conexao& c) {
  std::shared_ptr<const Esquema> aceite;
  if (GuardaDaBase* g = c.guarda()) {
    std::lock_guard trava(g->m);
    aceite = g->esquema_aceite;
  }
  if (aceite) {
    // Taken as the program's while it stands as it was taken.
    DiferencasDoEsquema d = comparar_esquemas(ler_esquema(c.bruto()), *aceite);
    if (d.vazio()) return d;
    std::lock_guard trava(c.guarda()->m);
    if (c.guarda()->esquema_aceite == aceite) c.guarda()->esquema_aceite.reset();
  }
  return diferencas_das_migracoes(c.bruto());
}

// Inside a write transaction, under its lock: the connection reads its
// schema again from the file as it stands (no other client can change it
// until the transaction ends), and what differs from the program's is
// mended. So the schema the connection runs on is the one just compared.
std::vector<std::string> conferir_sob_a_trava(Conexao& c) {
  c.reler_esquema();
  std::vector<std::string> frases;
  const auto d = diferencas(c);
  if (!d) return frases;
  const std::set<int64_t> versoes = versoes_do_registo(c.bruto());
  Reparacao r(c, versoes);
  if (!d->vazio()) frases = r.fazer(*d);
  if (GuardaDaBase* g = c.guarda()) g->recusar_tabelas(r.recusadas());
  return frases;
}

void avisar(const std::vector<std::string>& frases) {
  for (const auto& frase : frases) std::fprintf(stderr, "Base de dados: %s\n", frase.c_str());
}

}  // namespace

void vigiar_esquema(Conexao& c) {
  GuardaDaBase* g = c.guarda();
  if (!g || c.conferindo_esquema || !g->ativa.load(std::memory_order_acquire) || !c.em_transacao()) return;
  Conferindo marca(c);
  // Nothing to do while SQLite has not read the schema again since it was
  // last compared on this connection: the triggers it runs are those. After
  // a mend the lock is let go, so the schema is compared once more under the
  // next; what could not be mended the first time is not tried again.
  for (int volta = 0; c.esquema_relido(); ++volta) {
    const auto frases = conferir_sob_a_trava(c);
    if (frases.empty() || volta > 0) {
      c.esquema_conferido();
      return;
    }
    avisar(frases);
    // What was mended stays, whatever becomes of the write that found it.
    confirmar_escrita(c, c);
    // The lock was let go between the two: compared again under the new one.
    c.controlar("BEGIN IMMEDIATE");
  }
}

namespace {

// Whether a difference changes what a read goes through: a view or an
// index, or a table's text the writes put back. A trigger never runs on a
// connection that cannot write; a table added is left, one missing only
// reported, one refused every write left as it is: the writes answer for
// those.
bool muda_a_leitura(const DiferencasDoEsquema& d, GuardaDaBase& g) {
  const auto le = [](const ObjetoDoEsquema& o) { return o.tipo == "view" || o.tipo == "index"; };
  for (const auto& o : d.alheios)
    if (le(o)) return true;
  for (const auto& o : d.em_falta)
    if (le(o)) return true;
  for (const auto& o : d.alterados)
    if (le(o) || (o.tipo == "table" && !g.tabela_recusada(o.nome))) return true;
  return false;
}

}  // namespace

void conferir_na_leitura(Conexao& c) {
  GuardaDaBase& g = *c.guarda();
  Conferindo marca(c);
  const bool propria = !c.em_transacao();
  for (int volta = 0;; ++volta) {
    if (propria) c.controlar("BEGIN");
    try {
      c.reler_esquema();
      const auto d = diferencas(c);
      const bool conferido = !d || !muda_a_leitura(*d, g);
      // Marked inside the snapshot it was read from: a change after it
      // makes SQLite read the schema again, and the sentinel tells.
      if (conferido) c.esquema_conferido();
      if (propria) c.controlar("COMMIT");
      if (conferido) return;
    } catch (...) {
      if (propria && c.em_transacao()) c.controlar("ROLLBACK");
      throw;
    }
    if (!propria || volta > 0 || !g.reparar_por_escrita) break;
    g.reparar_por_escrita();
  }
  throw Erro::db("the schema a reading connection read differs from the program's", std::string(kFraseDoEsquemaMudado));
}

std::vector<std::string> conferir_na_transacao(Executor& e) {
  Conexao& c = e.conexao();
  if (!c.esquema_relido()) return {};
  Conferindo marca(c);
  auto frases = conferir_sob_a_trava(c);
  c.esquema_conferido();
  return frases;
}

void conhecer_gatilhos(GuardaDaBase& g) {
  if (g.so_gatilhos_conhecidos.load()) return;
  g.conhecidos = gatilhos_das_migracoes();
  g.so_gatilhos_conhecidos.store(true, std::memory_order_release);
}

void ligar_guarda(Executor& e) {
  GuardaDaBase* g = e.conexao().guarda();
  if (!g) return;
  conhecer_gatilhos(*g);
  g->ativa.store(true, std::memory_order_release);
}

void aceitar_esquema_atual(Executor& e) {
  Conexao& c = e.conexao();
  GuardaDaBase* g = c.guarda();
  if (!g) return;
  auto aceite = std::make_shared<const Esquema>(ler_esquema(c.bruto()));
  {
    std::lock_guard trava(g->m);
    g->esquema_aceite = std::move(aceite);
  }
  ligar_guarda(e);
}

}  // namespace mercalo::db

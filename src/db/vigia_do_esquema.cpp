#include "db/vigia_do_esquema.h"

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <optional>

#include "core/cripto.h"
#include "core/erro.h"
#include "core/json.h"
#include "db/barreira.h"
#include "db/conexao.h"
#include "db/esquema.h"
#include "db/guarda_da_base.h"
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

 private:
  Conexao base_;
};

std::string comando_de(const std::string& tipo) {
  if (tipo == "trigger") return "TRIGGER";
  if (tipo == "view") return "VIEW";
  return "INDEX";
}

class Reparacao {
 public:
  Reparacao(Executor& tx, const std::set<int64_t>& versoes) : tx_(tx), versoes_(versoes) {}

  std::vector<std::string> fazer(const DiferencasDoEsquema& d) {
    // What may run goes first, before this writes a row anywhere.
    for (const auto& o : d.alheios)
      if (o.tipo != "table") largar(o);
    for (const auto& o : d.alterados)
      if (o.tipo != "table") largar(o);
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
      if (o.tipo == "table")
        gravar("ESQUEMA_ALTERADO", o, o.sql, std::nullopt,
               sujeito(o) + " foi alterada fora do Mercalo; o Mercalo não a pode repor sem perder os seus dados.",
               true);
      else
        repor("ESQUEMA_ALTERADO", o, o.sql, participio(o, "alterad"));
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
  if (d && !d->vazio()) frases = Reparacao(c, versoes_do_registo(c.bruto())).fazer(*d);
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
    try {
      if (c.auditoria_por_selar() && g->selar) g->selar(c);
      // What was mended stays, whatever becomes of the write that found it.
      c.controlar("COMMIT");
      c.auditoria_selada();
    } catch (...) {
      c.auditoria_selada();
      throw;
    }
    // The lock was let go between the two: compared again under the new one.
    c.controlar("BEGIN IMMEDIATE");
  }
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

#include "db/vigia_do_esquema.h"

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <optional>

#include "auditoria/selo.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/json.h"
#include "db/barreira.h"
#include "db/conexao.h"
#include "db/esquema.h"
#include "db/guarda_da_base.h"
#include "db/migracoes.h"
#include "db/registo_das_migracoes.h"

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
    tx_.executar_script("DROP " + comando_de(o.tipo) + " IF EXISTS " + identificador_sql(o.nome));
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

}  // namespace

void vigiar_esquema(Conexao& c) {
  GuardaDaBase* g = c.guarda();
  if (!g || c.conferindo_esquema || !g->ativa.load(std::memory_order_acquire)) return;
  Conferindo marca(c);
  if (versao_do_esquema(c) == g->versao_conferida.load()) return;
  // Under the write lock, the schema stays as it is read until this ends.
  const bool dentro = c.em_transacao();
  if (!dentro) c.controlar("BEGIN IMMEDIATE");
  try {
    const std::set<int64_t> versoes = versoes_do_registo(c.bruto());
    const auto d = diferencas_das_migracoes(c.bruto());
    if (d && !d->vazio()) {
      for (const auto& frase : Reparacao(c, versoes).fazer(*d))
        std::fprintf(stderr, "Base de dados: %s\n", frase.c_str());
      if (c.auditoria_por_selar()) auditoria::selar_na_transacao(c);
      // What was mended stays, whatever becomes of the write that found it.
      c.controlar("COMMIT");
      c.auditoria_selada();
      if (dentro) c.controlar("BEGIN IMMEDIATE");
    } else if (!dentro) {
      c.controlar("COMMIT");
    }
    g->versao_conferida.store(versao_do_esquema(c));
  } catch (...) {
    if (!dentro && c.em_transacao()) {
      try {
        c.controlar("ROLLBACK");
      } catch (...) {
      }
    }
    throw;
  }
}

std::vector<std::string> conferir_esquema(Executor& e) {
  Conexao& c = e.conexao();
  if (!c.inteiro("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_migracoes'")) return {};
  const std::set<int64_t> versoes = versoes_do_registo(c.bruto());
  if (!versoes.empty() && de_um_mercalo_mais_recente(*versoes.rbegin())) return {};
  // A ledger the migrations will refuse leaves the file as it is.
  if (recusa_do_registo(ler_registo_das_migracoes(c.bruto()))) return {};
  Conferindo marca(c);
  c.controlar("BEGIN IMMEDIATE");
  try {
    const auto d = diferencas_das_migracoes(c.bruto());
    std::vector<std::string> frases;
    if (d && !d->vazio()) frases = Reparacao(c, versoes).fazer(*d);
    // A database of the release before this one may hold audit rows that
    // release left to be sealed at its next start: sealed as it would have,
    // unless the ledger disagrees with the sealed record.
    selar_ao_abrir(c, versoes);
    c.controlar("COMMIT");
    c.auditoria_selada();
    return frases;
  } catch (...) {
    try {
      c.controlar("ROLLBACK");
    } catch (...) {
    }
    c.auditoria_selada();
    throw;
  }
}

void ligar_guarda(Executor& e) {
  Conexao& c = e.conexao();
  GuardaDaBase* g = c.guarda();
  if (!g) return;
  if (!g->ativa.load()) {
    std::set<int64_t> todas;
    for (const auto& m : migracoes_embutidas()) todas.insert(m.versao);
    if (auto esquema = esquema_das_migracoes(todas))
      for (const auto& [objeto, sql] : *esquema)
        if (objeto.first == "trigger") g->conhecidos.insert(objeto.second);
  }
  g->versao_conferida.store(versao_do_esquema(c));
  g->ativa.store(true, std::memory_order_release);
}

}  // namespace mercalo::db

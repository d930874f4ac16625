/*
 * Opens the database and brings its schema and audit log up to date before the pool is handed out.
 * abrir does the central work on one connection: it reads the migration ledger and may refuse it,
 * checks and seals what it found, then applies the missing migrations, with the sealing handed to
 * each. The existing log is dealt with first because migrations change the database it describes.
 * Errors up to that point stop the opening; an Erro in the final sealing pass is only reported.
 */
#include "auditoria/abertura.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "auditoria/selo.h"
#include "auditoria/versao_anterior.h"
#include "core/erro.h"
#include "core/ficheiros_privados.h"
#include "db/conexao.h"
#include "db/guarda_da_base.h"
#include "db/indice_de_pesquisa.h"
#include "db/migracoes.h"
#include "db/registo_das_migracoes.h"
#include "db/vigia_do_esquema.h"

namespace mercalo::auditoria {

namespace {

// A missing table has no columns to list, so it gives false instead of an error.
bool log_com_selo(db::Executor& c) {
  return c.inteiro("SELECT 1 FROM pragma_table_info('auditoria') WHERE name = 'selo'").has_value();
}

void avisar(const std::vector<std::string>& frases) {
  for (const auto& frase : frases) std::fprintf(stderr, "Base de dados: %s\n", frase.c_str());
}

// Any failure of the ledger or of a migration reaches the caller as one.
Erro de_migracao(const Erro& e) {
  if (e.tipo() == Erro::Tipo::Migracao) return e;
  return Erro::migracao(e.causa().empty() ? e.mensagem() : e.causa());
}

// The ledger's disagreement with its sealed record, recorded once.
void registar_desacordo(db::Executor& tx, const std::string& frase) {
  // The same sentence is written and printed only once, however often the database is opened; a
  // different disagreement gets a row of its own.
  if (tx.inteiro("SELECT 1 FROM auditoria WHERE acao = ? AND detalhe = ?",
                 {std::string(db::kAcaoMigracoesAlteradas), frase}))
    return;
  tx.executar(
      "INSERT INTO auditoria (utilizador_id, acao, detalhe, entidade, registo_id) "
      "VALUES (NULL, ?, ?, 'esquema', '_migracoes')",
      {std::string(db::kAcaoMigracoesAlteradas), frase});
  std::fprintf(stderr, "Base de dados: %s\n", frase.c_str());
}

// Step 2, in a write transaction of its own.
void conferir_e_selar(db::Conexao& c, const db::RegistoDasMigracoes& registo) {
  // IMMEDIATE takes SQLite's write lock at the start, so no other connection can write between the
  // checks and the sealing.
  c.controlar("BEGIN IMMEDIATE");
  try {
    avisar(db::conferir_na_transacao(c));
    if (log_com_selo(c)) {
      const auto desacordo = db::desacordo_do_registo(registo);
      if (desacordo) registar_desacordo(c, *desacordo);
      // A ledger at odds with its record says nothing of who wrote what.
      const auto deixadas = desacordo ? nullptr : deixadas_por_selar(c, registo, true);
      if (deixadas || c.auditoria_por_selar()) selar_na_transacao(c, deixadas);
      db::registar_o_registo(c);
      // Asked again because registar_o_registo runs after the first sealing; entries left pending
      // by then are sealed in this same transaction.
      if (c.auditoria_por_selar()) selar_na_transacao(c);
    }
    c.controlar("COMMIT");
  } catch (...) {
    // A failed ROLLBACK is swallowed so that the `throw` below still passes on the error that
    // caused it.
    try {
      c.controlar("ROLLBACK");
    } catch (...) {
    }
    c.auditoria_selada();
    throw;
  }
  c.auditoria_selada();
}

void abrir(db::Conexao& c, const std::function<void()>& depois_de_cada_passo) {
  // The callback is optional, and calling an empty std::function would throw.
  const auto passo_feito = [&] {
    if (depois_de_cada_passo) depois_de_cada_passo();
  };
  // 1.
  const bool com_registo = c.inteiro("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_migracoes'")
                               .has_value();
  db::RegistoDasMigracoes registo;
  try {
    registo = db::ler_registo_das_migracoes(c.bruto());
  } catch (const Erro& e) {
    throw de_migracao(e);
  }
  // Refused before the steps below write anything to the database.
  if (auto recusa = db::recusa_do_registo(registo)) throw Erro::migracao(recusa->causa, recusa->frase);
  // 2.
  bool com_selo = com_registo && log_com_selo(c);
  // A database without a ledger, such as a new one, has nothing to check yet and goes straight to
  // the migrations.
  if (com_registo) {
    conferir_e_selar(c, registo);
    passo_feito();
  }
  // 3.
  std::set<int64_t> aplicadas;
  for (const auto& l : registo.linhas) aplicadas.insert(l.versao);
  // Does nothing until the log has its `selo` column. If a migration adds that column, com_selo is
  // still false on that call, so the rows written before it are gathered by deixadas_por_selar;
  // the calls after it pass nullptr.
  const auto registar_e_selar = [&](db::Executor& tx) {
    if (!log_com_selo(tx)) return;
    db::registar_o_registo(tx);
    selar_na_transacao(tx, com_selo ? nullptr : deixadas_por_selar(tx, registo, false));
    com_selo = true;
  };
  try {
    db::criar_tabela_do_registo(c);
    // Chosen by absence from the ledger, not by the highest version, and applied in the order of
    // the embedded list.
    for (const auto& m : db::migracoes_embutidas())
      if (!aplicadas.count(m.versao)) {
        db::aplicar_migracao(c, m, com_registo, registar_e_selar);
        passo_feito();
      }
  } catch (const Erro& e) {
    throw de_migracao(e);
  }
  // From now on the schema is compared with what the migrations make.
  if (db::GuardaDaBase* g = c.guarda()) {
    std::lock_guard trava(g->m);
    g->esquema_aceite.reset();
  }
}

}  // namespace

db::Pool abrir_base_dados(const std::string& caminho, const std::function<void()>& depois_de_cada_passo) {
  // An empty name or one like ":memory:" is a temporary SQLite database, with no file of the
  // user's to prepare.
  if (!caminho.empty() && caminho.front() != ':') preparar_base_privada(caminho);
  db::ConfigPool config;
  config.selar = &selar_antes_de_confirmar;
  config.guarda = std::make_shared<db::GuardaDaBase>();
  config.guarda->selar = config.selar;
  // From before the first statement: no trigger but the program's writes in here.
  db::conhecer_gatilhos(*config.guarda);
  db::Pool pool(caminho, config);
  {
    // The inner block gives this connection up before selar_auditoria turns to the pool.
    db::Ligacao c = pool.obter();
    abrir(c.conexao(), depois_de_cada_passo);
    // 4.
    db::ligar_guarda(c);
    // 5.
    db::conferir_indice_de_pesquisa(c);
  }
  // 6. A failed pass never stops the opening: the rows wait for the next one.
  try {
    selar_auditoria(pool);
  } catch (const Erro& e) {
    std::fprintf(stderr, "Auditoria: não foi possível conferir o registo ao abrir (%s).\n", e.mensagem().c_str());
  }
  return pool;
}

}  // namespace mercalo::auditoria

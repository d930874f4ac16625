#include "db/migracoes.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "core/cripto.h"
#include "core/erro.h"
#include "db/barreira.h"
#include "db/conexao.h"
#include "db/esquema.h"
#include "db/guarda_da_base.h"
#include "db/vigia_do_esquema.h"

namespace mercalo::db {

int64_t versao_maxima() { return migracoes_embutidas().back().versao; }

bool de_um_mercalo_mais_recente(int64_t versao) { return versao > versao_maxima(); }

std::string esquemas_comparados(int64_t versao) {
  return "esquema " + std::to_string(versao) + "; este programa vai até " + std::to_string(versao_maxima());
}

namespace {

constexpr const char* kCriarLedger =
    "CREATE TABLE IF NOT EXISTS _migracoes ("
    " version BIGINT PRIMARY KEY,"
    " description TEXT NOT NULL,"
    " installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,"
    " success BOOLEAN NOT NULL,"
    " checksum BLOB NOT NULL,"
    " execution_time BIGINT NOT NULL)";

void aceitar_o_que_fez(Conexao& c) {
  GuardaDaBase* g = c.guarda();
  if (!g) return;
  auto feito = std::make_shared<const Esquema>(ler_esquema(c.bruto()));
  std::lock_guard trava(g->m);
  g->esquema_aceite = std::move(feito);
}

}  // namespace

void criar_tabela_do_registo(Executor& c) { c.executar_script(kCriarLedger); }

void aplicar_migracao(Executor& c, const MigracaoEmbutida& m, bool conferir,
                      const std::function<void(Executor&)>& antes_de_confirmar) {
  auto inicio = std::chrono::steady_clock::now();
  c.executar_script("BEGIN IMMEDIATE");
  try {
    // Under the migration's own lock, the schema it changes is the program's.
    if (conferir)
      for (const auto& frase : conferir_na_transacao(c)) std::fprintf(stderr, "Base de dados: %s\n", frase.c_str());
    c.executar_script(m.sql);
    if (m.versao >= kVersaoDaBarreiraGeral) erguer_barreira(c);
    // What it made, from the program's schema, is the program's: the next
    // migration's comparison reads against it, not against a schema built
    // again from every script before it.
    if (conferir) aceitar_o_que_fez(c.conexao());
    c.executar(
        "INSERT INTO _migracoes (version, description, success, checksum, execution_time) "
        "VALUES (?, ?, TRUE, ?, -1)",
        {m.versao, m.descricao, Blob{sha384(m.sql)}});
    if (antes_de_confirmar) antes_de_confirmar(c);
    c.executar_script("COMMIT");
  } catch (const Erro& e) {
    try {
      c.executar_script("ROLLBACK");
    } catch (...) {
    }
    c.conexao().auditoria_selada();
    throw Erro::migracao("while executing migration " + std::to_string(m.versao) + ": " + e.causa());
  }
  c.conexao().auditoria_selada();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - inicio).count();
  c.executar("UPDATE _migracoes SET execution_time = ? WHERE version = ?", {int64_t(ns), m.versao});
}

bool criar_esquema_das_migracoes(Executor& c, const std::set<int64_t>& versoes,
                                 const std::function<void()>& depois_de_cada) {
  std::set<int64_t> embutidas;
  for (const auto& m : migracoes_embutidas()) embutidas.insert(m.versao);
  for (int64_t v : versoes)
    if (!embutidas.count(v)) return false;
  c.executar_script(kCriarLedger);
  for (const auto& m : migracoes_embutidas())
    if (versoes.count(m.versao)) {
      c.executar_script(m.sql);
      if (m.versao >= kVersaoDaBarreiraGeral) erguer_barreira(c);
      if (depois_de_cada) depois_de_cada();
    }
  return true;
}

}  // namespace mercalo::db

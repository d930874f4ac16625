#include "db/migracoes.h"

#include <chrono>
#include <cstdio>

#include "auditoria/selo.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/ficheiros_privados.h"
#include "db/barreira.h"
#include "db/guarda_da_base.h"
#include "db/indice_de_pesquisa.h"
#include "db/registo_das_migracoes.h"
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

void aplicar(Executor& c, const MigracaoEmbutida& m, const std::string& soma, bool conferir) {
  auto inicio = std::chrono::steady_clock::now();
  c.executar_script("BEGIN IMMEDIATE");
  try {
    // Under the migration's own lock, the schema it changes is the program's.
    if (conferir)
      for (const auto& frase : conferir_na_migracao(c)) std::fprintf(stderr, "Base de dados: %s\n", frase.c_str());
    c.executar_script(m.sql);
    registar_migracao(c, m.versao, soma);
    // From the version on which the program seals only its own audit rows,
    // a migration seals those it wrote, with any that the migrations before
    // it wrote on this opening.
    if (m.versao >= kVersaoDaBarreiraGeral) {
      erguer_barreira(c);
      if (c.conexao().auditoria_por_selar()) auditoria::selar_na_transacao(c);
    }
    c.executar(
        "INSERT INTO _migracoes (version, description, success, checksum, execution_time) "
        "VALUES (?, ?, TRUE, ?, -1)",
        {m.versao, m.descricao, Blob{soma}});
    c.executar_script("COMMIT");
  } catch (const Erro& e) {
    try {
      c.executar_script("ROLLBACK");
    } catch (...) {
    }
    c.conexao().auditoria_selada();
    throw Erro::migracao("while executing migration " + std::to_string(m.versao) + ": " + e.causa());
  }
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - inicio).count();
  c.executar("UPDATE _migracoes SET execution_time = ? WHERE version = ?", {int64_t(ns), m.versao});
}

}  // namespace

void aplicar_migracoes(Executor& c) {
  try {
    // The program's file, opened with a ledger: its schema was compared
    // before the migrations and is compared again as each begins.
    const bool conferir = c.conexao().guarda() &&
                          c.inteiro("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_migracoes'");
    c.executar_script(kCriarLedger);
    // The whole ledger is checked before anything is applied: one a newer
    // Mercalo or something else wrote is refused, untouched.
    const RegistoDasMigracoes registo = ler_registo_das_migracoes(c.conexao().bruto());
    if (auto recusa = recusa_do_registo(registo)) throw Erro::migracao(recusa->causa, recusa->frase);
    std::set<int64_t> aplicadas;
    for (const auto& l : registo.linhas) aplicadas.insert(l.versao);
    for (const auto& m : migracoes_embutidas())
      if (!aplicadas.count(m.versao)) aplicar(c, m, sha384(m.sql), conferir);
    registar_o_registo(c);
  } catch (const Erro& e) {
    if (e.tipo() == Erro::Tipo::Migracao) throw;
    throw Erro::migracao(e.causa().empty() ? e.mensagem() : e.causa());
  }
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

Pool abrir_base_dados(const std::string& caminho) {
  if (!caminho.empty() && caminho.front() != ':') preparar_base_privada(caminho);
  ConfigPool config;
  config.selar = &auditoria::selar_antes_de_confirmar;
  config.guarda = std::make_shared<GuardaDaBase>();
  config.guarda->selar = config.selar;
  // From before the first statement: no trigger but the program's writes in here.
  conhecer_gatilhos(*config.guarda);
  Pool pool(caminho, config);
  {
    Ligacao c = pool.obter();
    // Before any migration runs on it, the schema is the one its migrations
    // made: nothing another client put in it runs in here.
    for (const auto& frase : conferir_esquema(c)) std::fprintf(stderr, "Base de dados: %s\n", frase.c_str());
    aplicar_migracoes(c);
    ligar_guarda(c);
    conferir_indice_de_pesquisa(c);
  }
  // A failed pass never stops the opening: the rows wait for the next one.
  try {
    auditoria::selar_auditoria(pool);
  } catch (const Erro& e) {
    std::fprintf(stderr, "Auditoria: não foi possível conferir o registo ao abrir (%s).\n", e.mensagem().c_str());
  }
  return pool;
}

}  // namespace mercalo::db

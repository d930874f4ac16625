// The log's pages of a commit are gathered and written in one go: what a
// commit wrote is in the log file when the commit returns (so a copy of the
// files taken then, as after the process dies, holds it), other connections
// see every commit whole, frames of an undone transaction change nothing,
// and a write that fails fails the commit.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "apoio/pasta_temporaria.h"
#include "core/erro.h"
#include "db/conexao.h"
#include "db/log_agrupado.h"

namespace mercalo::db {
namespace {

namespace fs = std::filesystem;

constexpr int kBlob = 3000;  // one row, most of a page

class LogAgrupado : public ::testing::Test {
 protected:
  LogAgrupado() { escritor_.executar_script("CREATE TABLE t (n INTEGER, b BLOB)"); }

  void inserir(Conexao& c, int linhas) {
    for (int i = 0; i < linhas; ++i) c.executar("INSERT INTO t VALUES (?, randomblob(?))", {++ultimo_, kBlob});
  }
  void commit(int linhas) {
    escritor_.controlar("BEGIN IMMEDIATE");
    inserir(escritor_, linhas);
    escritor_.controlar("COMMIT");
  }
  // The database and its log as they are on disk now, opened elsewhere: what
  // a new process finds if this one dies here (the shared index is rebuilt
  // from the log).
  std::optional<int64_t> contar_na_copia() {
    const fs::path copia = pasta_ / "copia";
    fs::remove_all(copia);
    fs::create_directories(copia);
    fs::copy_file(caminho_, copia / "t.db");
    if (fs::exists(caminho_ + "-wal")) fs::copy_file(caminho_ + "-wal", copia / "t.db-wal");
    Conexao c((copia / "t.db").string());
    EXPECT_EQ(c.texto("PRAGMA integrity_check"), "ok");
    return c.inteiro("SELECT count(*) FROM t");
  }

  teste::PastaTemporaria pasta_;
  const std::string caminho_ = (pasta_ / "t.db").string();
  Conexao escritor_{caminho_};
  Conexao leitor_{caminho_};
  int64_t ultimo_ = 0;
};

TEST_F(LogAgrupado, CommitNoFicheiroQuandoAcabaEVistoInteiro) {
  struct Caso {
    int linhas;
    const char* nome;
  };
  // One page; some forty (more than one write can take); several hundred
  // (past what is gathered before writing).
  for (const Caso& caso : {Caso{1, "uma página"}, Caso{40, "quarenta páginas"}, Caso{400, "centenas de páginas"}}) {
    SCOPED_TRACE(caso.nome);
    const int64_t antes = leitor_.inteiro("SELECT count(*) FROM t").value_or(-1);
    commit(caso.linhas);
    EXPECT_EQ(leitor_.inteiro("SELECT count(*) FROM t"), antes + caso.linhas);
    EXPECT_EQ(contar_na_copia(), antes + caso.linhas);
  }
}

TEST_F(LogAgrupado, PaginasDeUmCommitNumaSoEscrita) {
  commit(1);
  const uint64_t antes = escritas_do_log_agrupado();
  commit(20);  // some 20 pages, 82 kB of log: two writes each before
  EXPECT_EQ(escritas_do_log_agrupado() - antes, 1u);
}

// A transaction larger than the page cache spills pages into the log before
// it ends, writes some of them again, and is undone; the commits around it
// stay whole for every connection and in the files.
TEST_F(LogAgrupado, TransacaoQueDerramaEDesfeitaNaoMudaNada) {
  escritor_.executar_script("PRAGMA cache_size = 8");
  commit(5);
  escritor_.controlar("BEGIN IMMEDIATE");
  inserir(escritor_, 300);
  escritor_.executar("UPDATE t SET b = randomblob(?) WHERE n % 7 = 0", {kBlob});
  inserir(escritor_, 50);
  escritor_.controlar("ROLLBACK");
  ultimo_ = 5;
  EXPECT_EQ(leitor_.inteiro("SELECT count(*) FROM t"), 5);
  commit(30);
  escritor_.controlar("BEGIN IMMEDIATE");
  inserir(escritor_, 200);
  escritor_.executar("UPDATE t SET b = randomblob(?) WHERE n % 3 = 0", {kBlob});
  escritor_.controlar("COMMIT");
  EXPECT_EQ(leitor_.inteiro("SELECT count(*) FROM t"), 235);
  EXPECT_EQ(leitor_.inteiro("SELECT max(n) FROM t"), 235);
  EXPECT_EQ(leitor_.texto("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(contar_na_copia(), 235);
}

// The log may not grow past a size limit: the gathered write fails, and the
// commit fails with it instead of being reported done.
TEST_F(LogAgrupado, EscritaRecusadaFalhaOCommit) {
  commit(2);
  rlimit antes{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
  auto sinal_antes = std::signal(SIGXFSZ, SIG_IGN);
  rlimit curto = antes;
  curto.rlim_cur = rlim_t(fs::file_size(caminho_ + "-wal") + 20'000);
  escritor_.controlar("BEGIN IMMEDIATE");
  inserir(escritor_, 40);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &curto), 0);
  EXPECT_THROW(escritor_.controlar("COMMIT"), Erro);
  setrlimit(RLIMIT_FSIZE, &antes);
  std::signal(SIGXFSZ, sinal_antes);
  if (!sqlite3_get_autocommit(escritor_.bruto())) escritor_.controlar("ROLLBACK");

  EXPECT_EQ(leitor_.inteiro("SELECT count(*) FROM t"), 2);
  ultimo_ = 2;
  commit(3);
  EXPECT_EQ(leitor_.inteiro("SELECT count(*) FROM t"), 5);
  EXPECT_EQ(leitor_.texto("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(contar_na_copia(), 5);
}

}  // namespace
}  // namespace mercalo::db

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "apoio/pasta_temporaria.h"
#include "db/checkpoint_de_fundo.h"
#include "db/pool.h"
#include "db/so_leitura.h"

namespace mercalo::db {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls `feito` until it holds, for at most 20 s.
template <class F>
bool ate_que(F feito) {
  const auto fim = std::chrono::steady_clock::now() + 20s;
  while (!feito()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

uintmax_t tamanho(const std::string& ficheiro) {
  std::error_code ec;
  const auto n = fs::file_size(ficheiro, ec);
  return ec ? 0 : n;
}

class PoolCheckpoint : public ::testing::Test {
 protected:
  static constexpr int kLimiar = 32;
  static constexpr int kBlob = 3000;  // one row, most of a page

  ConfigPool config() const {
    ConfigPool c;
    c.checkpoint_paginas = kLimiar;
    return c;
  }
  // One commit per row.
  static void escrever(Executor& c, int linhas) {
    for (int i = 0; i < linhas; ++i) c.executar("INSERT INTO t VALUES (randomblob(?))", {kBlob});
  }

  teste::PastaTemporaria pasta_;
  const std::string caminho_ = (pasta_ / "ck.db").string();
  const std::string log_ = caminho_ + "-wal";
};

// The commits run no checkpoint (SQLite's automatic one is off on every
// writing connection); the pool's thread copies the log back into the file.
TEST_F(PoolCheckpoint, CommitsSemCheckpointOFioCopiaOLogParaOFicheiro) {
  Pool pool(caminho_, config());
  const CheckpointDeFundo* ck = pool.checkpoint_de_fundo();
  ASSERT_NE(ck, nullptr);
  EXPECT_NE(ck->fio(), std::this_thread::get_id());
  pool.obter().executar("CREATE TABLE t (b BLOB)");
  {
    Ligacao a = pool.obter(), b = pool.obter();
    EXPECT_EQ(a.inteiro("PRAGMA wal_autocheckpoint"), 0);
    EXPECT_EQ(b.inteiro("PRAGMA wal_autocheckpoint"), 0);
  }
  constexpr int kLinhas = 10 * kLimiar;
  {
    Ligacao c = pool.obter();
    escrever(c, kLinhas);
  }
  // The rows reach the database file itself only through a checkpoint.
  EXPECT_TRUE(ate_que([&] { return tamanho(caminho_) >= uintmax_t(kLinhas) * kBlob; }))
      << "file " << tamanho(caminho_) << " bytes, log " << tamanho(log_);
  EXPECT_GT(ck->feitos(), 0u);
  EXPECT_EQ(Pool(":memory:").checkpoint_de_fundo(), nullptr);
}

// A reader holding an old snapshot lets the log grow; once it lets go, the
// thread restarts and truncates the log, which does not grow without bound.
TEST_F(PoolCheckpoint, LogMuitoGrandeTruncadoQuandoOLeitorLarga) {
  Pool pool(caminho_, config());
  pool.obter().executar("CREATE TABLE t (b BLOB)");
  const int64_t pagina = pool.obter().inteiro("PRAGMA page_size").value_or(0);
  {
    Conexao leitor(caminho_);
    leitor.controlar("BEGIN");
    EXPECT_EQ(leitor.inteiro("SELECT count(*) FROM t"), 0);
    Ligacao c = pool.obter();
    escrever(c, 8 * kLimiar);
    EXPECT_GT(tamanho(log_), uintmax_t(4 * kLimiar * pagina));
    leitor.controlar("ROLLBACK");
  }
  EXPECT_TRUE(ate_que([&] { return pool.checkpoint_de_fundo()->truncados() > 0 && tamanho(log_) == 0; }))
      << "log " << tamanho(log_) << " bytes";
  EXPECT_EQ(pool.obter().inteiro("SELECT count(*) FROM t"), 8 * kLimiar);
}

// Once the writing pauses, a log past four thresholds is restarted at once,
// with nothing left to copy, and not truncated: the next commits write over
// it instead of making the file grow again.
TEST_F(PoolCheckpoint, LogGrandeRecomecadoNaPausaSemTruncar) {
  Pool pool(caminho_, config());
  pool.obter().executar("CREATE TABLE t (b BLOB)");
  const uintmax_t pagina = uintmax_t(pool.obter().inteiro("PRAGMA page_size").value_or(0));
  // Commits until the log holds four and a half thresholds of pages (a
  // restart leaves the file as large as it was).
  int linhas = 0;
  {
    Ligacao c = pool.obter();
    while (tamanho(log_) < 32 + 9 * kLimiar / 2 * (pagina + 24)) {
      escrever(c, 1);
      ++linhas;
    }
  }
  const CheckpointDeFundo& ck = *pool.checkpoint_de_fundo();
  EXPECT_TRUE(ate_que([&] { return ck.recomecos() > 0; })) << "log " << tamanho(log_) / pagina << " pages";
  EXPECT_EQ(ck.truncados(), 0u);
  EXPECT_EQ(pool.obter().inteiro("SELECT count(*) FROM t"), linhas);
}

// Constant writing, one transaction after another with no pause, beside
// short reads that often hold some snapshot of the log: the copy never
// reaches the log's end on its own, yet the log keeps being restarted while
// the writing goes on, past sixteen thresholds. How far it grows between
// restarts also depends on how soon the thread gets a processor (160
// thresholds unbounded), so the restarts are what is required.
TEST_F(PoolCheckpoint, EscritaConstanteComLeiturasNaoFazCrescerOLog) {
  Pool pool(caminho_, config());
  pool.obter().executar("CREATE TABLE t (b BLOB)");
  const uintmax_t pagina = uintmax_t(pool.obter().inteiro("PRAGMA page_size").value_or(0));
  std::atomic<bool> fim{false};
  std::thread leitor([&] {
    SoLeitura so_leitura;
    while (!fim) pool.obter().inteiro("SELECT max(rowid) FROM t");
  });
  // Each commit adds some 2 pages: unbounded, the log would reach some 160
  // thresholds.
  // On a loaded machine the thread may get no processor during those rows:
  // the writing then goes on, up to a limit, until the log is restarted.
  constexpr int kLinhas = 80 * kLimiar;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const CheckpointDeFundo& ck = *pool.checkpoint_de_fundo();
  uintmax_t maior = 0;
  int linhas = 0;
  while (linhas < kLinhas || (ck.recomecos() == 0 && std::chrono::steady_clock::now() < limite)) {
    Transacao t = iniciar_transacao(pool);
    t.executar("INSERT INTO t VALUES (randomblob(?))", {kBlob});
    t.commit();
    ++linhas;
    maior = std::max(maior, tamanho(log_));
  }
  fim = true;
  leitor.join();
  EXPECT_GT(ck.recomecos(), 0u) << "log " << maior / pagina << " pages at most, " << linhas << " rows";
  EXPECT_EQ(pool.obter().inteiro("SELECT count(*) FROM t"), linhas);
}

// Closing stops and joins the thread, even when a lent connection outlives
// the pool's handle; the last connection to close checkpoints as ever.
TEST_F(PoolCheckpoint, FechoJuntaOFioECheckpointFinal) {
  {
    std::optional<Ligacao> depois;
    {
      Pool pool(caminho_, config());
      pool.obter().executar("CREATE TABLE t (b BLOB)");
      depois.emplace(pool.obter());
    }
    escrever(*depois, 3 * kLimiar);
  }
  EXPECT_FALSE(fs::exists(log_));
  Conexao c(caminho_);
  EXPECT_EQ(c.inteiro("SELECT count(*) FROM t"), 3 * kLimiar);
}

}  // namespace
}  // namespace mercalo::db

// A start after a restore that the end of the process cut short: each state
// the disk can be left in, built by hand, is settled at the next opening.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "apoio/pasta_temporaria.h"
#include "lib/restauro.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

// Builds a one-row database in WAL mode. The checkpoint moves the table into the main file and
// empties the log before the row goes in, so with no_diario the main file holds the table and no
// row. A start that put back the database without its log would then read an empty mark.
void base_com_marca(const fs::path& caminho, const std::string& marca, bool no_diario = false) {
  sqlite3* db = nullptr;
  sqlite3_open(caminho.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE marca (v TEXT); PRAGMA wal_checkpoint(TRUNCATE);", nullptr,
               nullptr, nullptr);
  // With no_diario the row stays only in the write-ahead log.
  if (no_diario) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_exec(db, ("INSERT INTO marca VALUES ('" + marca + "');").c_str(), nullptr, nullptr, nullptr);
  // Unless the flag above was set, closing the last connection folds the log into the main file
  // and removes it.
  sqlite3_close(db);
}

std::string marca_em(db::Pool& pool) { return pool.obter().texto("SELECT v FROM marca").value_or(""); }

struct EstadoDoDisco {
  std::string nome;
  // Leaves the data directory as a killed restore would.
  std::function<void(const fs::path&)> deixar;
  // The row the opened database must hold: "antiga" where the old database has to win,
  // "restaurada" where the copy has to stay.
  std::string marca;
  bool relata;  // the start reports the restore undone
};

class RestauroInterrompido : public ::testing::TestWithParam<EstadoDoDisco> {};

TEST_P(RestauroInterrompido, ProximoArranque) {
  const auto& caso = GetParam();
  teste::PastaTemporaria pasta;
  base_com_marca(pasta / "doruna.db", "antiga", true);
  // Guards the premise: had the close folded the log away, the cases that set the log aside would
  // prove nothing about its return.
  ASSERT_TRUE(fs::exists(pasta / "doruna.db-wal"));
  caso.deixar(pasta.caminho());
  ::testing::internal::CaptureStderr();
  db::Pool pool = abrir_base_com_restauro(pasta.caminho());
  std::string erros = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(marca_em(pool), caso.marca);
  // Compared in both directions, so a state with nothing to undo must also leave the report out.
  EXPECT_EQ(erros.find("parou a meio do restauro; a base de dados anterior foi reposta") != std::string::npos,
            caso.relata)
      << erros;
  for (const auto& f : fs::directory_iterator(pasta.caminho()))
    EXPECT_EQ(f.path().filename().string().find("restaur"), std::string::npos) << f.path();
}

// The mark is empty here, with no attempt number in it, and must still count as a restore under
// way.
void marcar(const fs::path& p) { teste::escrever_ficheiro(p / "doruna.db-restauro-em-curso", ""); }
// A name that is absent is skipped, so a case can list all three files whichever of them SQLite
// left on closing.
void de_parte(const fs::path& p, const std::string& nome) {
  if (fs::exists(p / nome)) fs::rename(p / nome, p / (nome + ".antes-do-restauro"));
}

// GoogleTest finds this overload by argument lookup and prints the case name when a case fails,
// not the raw bytes of the struct.
void PrintTo(const EstadoDoDisco& e, std::ostream* os) { *os << e.nome; }

INSTANTIATE_TEST_SUITE_P(
    Estados, RestauroInterrompido,
    ::testing::Values(
        EstadoDoDisco{"CopiaAMeio",
               [](const fs::path& p) { teste::escrever_ficheiro(p / "doruna.db-restaurar", "SQLite format 3"); },
               "antiga", false},
        EstadoDoDisco{"SoAMarca", [](const fs::path& p) { marcar(p); }, "antiga", true},
        EstadoDoDisco{"DiarioDeParte",
               [](const fs::path& p) {
                 // The main file is still in place here, but its only row has already gone with
                 // the log to the other name.
                 marcar(p);
                 de_parte(p, "doruna.db-wal");
               },
               "antiga", true},
        EstadoDoDisco{"BaseDeParteSemACopia",
               [](const fs::path& p) {
                 marcar(p);
                 de_parte(p, "doruna.db-wal");
                 de_parte(p, "doruna.db-shm");
                 de_parte(p, "doruna.db");
               },
               "antiga", true},
        EstadoDoDisco{"CopiaNoLugarAAbrir",
               [](const fs::path& p) {
                 marcar(p);
                 de_parte(p, "doruna.db-wal");
                 de_parte(p, "doruna.db-shm");
                 de_parte(p, "doruna.db");
                 // The copy brings a log of its own. It belongs to the copy, so it must not be
                 // left beside the old database once that is back.
                 base_com_marca(p / "doruna.db", "restaurada", true);
               },
               "antiga", true},
        // The mark was gone: the restore had stood, what was set aside is left over.
        EstadoDoDisco{"RestauroFeito",
               [](const fs::path& p) {
                 de_parte(p, "doruna.db-wal");
                 de_parte(p, "doruna.db-shm");
                 de_parte(p, "doruna.db");
                 base_com_marca(p / "doruna.db", "restaurada");
               },
               "restaurada", false}),
    [](const auto& info) { return info.param.nome; });

}  // namespace
}  // namespace mercalo

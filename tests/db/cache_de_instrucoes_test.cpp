// The connection's prepared statements: a text used now stays prepared
// however many other texts the process ran before it, and the cache keeps
// its size.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "db/conexao.h"

namespace mercalo::db {
namespace {

int preparadas(Conexao& c) {
  int n = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(c.bruto(), nullptr); s; s = sqlite3_next_stmt(c.bruto(), s)) ++n;
  return n;
}

bool preparada(Conexao& c, const std::string& sql) {
  for (sqlite3_stmt* s = sqlite3_next_stmt(c.bruto(), nullptr); s; s = sqlite3_next_stmt(c.bruto(), s))
    if (sql == sqlite3_sql(s)) return true;
  return false;
}

TEST(CacheDeInstrucoes, TextoUsadoAgoraFicaPreparadoDepoisDeMuitosOutros) {
  Conexao c(":memory:");
  for (int i = 0; i < 1000; ++i) c.inteiro("SELECT " + std::to_string(i));
  const int cheia = preparadas(c);
  EXPECT_LE(cheia, 300);

  const std::string agora = "SELECT 'usado agora'";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.texto(agora), "usado agora");
  EXPECT_TRUE(preparada(c, agora));
  EXPECT_EQ(preparadas(c), cheia);
  // The oldest made room; the one used just before the last stays.
  EXPECT_FALSE(preparada(c, "SELECT 0"));
  EXPECT_TRUE(preparada(c, "SELECT 999"));
}

// A statement still running is never the one let go, and a nested use of the
// same text gets a statement of its own.
TEST(CacheDeInstrucoes, InstrucaoEmUsoNaoELargada) {
  Conexao c(":memory:");
  c.executar_script("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2), (3)");
  auto q = c.consultar("SELECT n FROM t ORDER BY n");
  ASSERT_TRUE(q.passo());
  auto dentro = c.consultar("SELECT n FROM t ORDER BY n");
  ASSERT_TRUE(dentro.passo());
  for (int i = 0; i < 1000; ++i) c.inteiro("SELECT " + std::to_string(i));
  ASSERT_TRUE(q.passo());
  EXPECT_EQ(q.inteiro(0), 2);
  ASSERT_TRUE(dentro.passo());
  EXPECT_EQ(dentro.inteiro(0), 2);
}

}  // namespace
}  // namespace mercalo::db

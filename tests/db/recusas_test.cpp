// SQLite's refusals reach the user as sentences of ours; SQLite's own text
// stays as the cause.
#include "db/recusas.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "apoio/pasta_temporaria.h"
#include "core/erro.h"
#include "db/conexao.h"

namespace mercalo {
namespace {

// Hands back the error the statement raised, copied out of the handler, so a test can look at its
// type, sentence and cause separately. A statement that goes through gives erro_msg("") instead,
// and the comparisons in the test then report it.
Erro erro_de_sql(db::Conexao& c, const std::string& sql) {
  try {
    c.executar(sql);
  } catch (const Erro& e) {
    return e;
  }
  return erro_msg("");
}

TEST(RecusasDaBase, FrasesEmPortuguesComACausaGuardada) {
  teste::PastaTemporaria pasta;
  db::Conexao c((pasta / "r.db").string());
  // One mode, 'NU', and a payment column that must name a mode: 'ZZ' breaks the reference, NULL
  // breaks NOT NULL, and 'NU' is accepted.
  c.executar_script(
      "CREATE TABLE modos (codigo TEXT PRIMARY KEY);"
      "CREATE TABLE pagamentos (id INTEGER PRIMARY KEY, modo TEXT NOT NULL REFERENCES modos(codigo), valor INTEGER);"
      "INSERT INTO modos VALUES ('NU');");
  struct Caso {
    const char* sql;
    std::string frase, causa;
  } casos[] = {
      {"INSERT INTO pagamentos (modo, valor) VALUES ('ZZ', 1)", std::string(db::kFraseChaveEstrangeira),
       "FOREIGN KEY constraint failed"},
      {"INSERT INTO pagamentos (modo, valor) VALUES (NULL, 1)",
       "Falta o valor do campo «modo» (pagamentos): vazio ou de tipo errado.",
       "NOT NULL constraint failed: pagamentos.modo"},
      {"INSERT INTO pagamentos (id, modo) VALUES (1, 'NU'), (1, 'NU')",
       "Erro de base de dados: UNIQUE constraint failed: pagamentos.id", "UNIQUE constraint failed: pagamentos.id"},
  };
  // All cases share the connection. SQLite undoes a refused statement whole, so the third case,
  // whose first tuple is valid, leaves no row behind either.
  for (const auto& caso : casos) {
    Erro e = erro_de_sql(c, caso.sql);
    EXPECT_EQ(e.tipo(), Erro::Tipo::Db) << caso.sql;
    EXPECT_EQ(e.mensagem(), caso.frase) << caso.sql;
    EXPECT_EQ(e.causa(), caso.causa) << caso.sql;
  }
  // Gives 'NU' a row that depends on it; without one the DELETE below would succeed.
  c.executar("INSERT INTO pagamentos (modo, valor) VALUES ('NU', 1)");
  // The same constraint broken from the parent's side gives the same sentence.
  Erro apagar = erro_de_sql(c, "DELETE FROM modos");
  EXPECT_EQ(apagar.mensagem(), db::kFraseChaveEstrangeira);

  // A system error number left behind by an earlier failure does not colour a later refusal.
  EXPECT_EQ(db::frase_da_recusa(SQLITE_CONSTRAINT_FOREIGNKEY, EMFILE, "FOREIGN KEY constraint failed"),
            std::string(db::kFraseChaveEstrangeira));
  // No sentence exists for UNIQUE, hence nullopt; the third case above shows SQLite's text used
  // after a general prefix.
  EXPECT_EQ(db::frase_da_recusa(SQLITE_CONSTRAINT_UNIQUE, EMFILE, "UNIQUE constraint failed: pagamentos.id"),
            std::nullopt);
}

TEST(RecusasDaBase, TabelaDeDescritoresCheia) {
  teste::PastaTemporaria pasta;
  rlimit antes{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &antes), 0);
  // The table filled up to a low limit: no descriptor is left for the database file.
  rlimit baixo = antes;
  // Only the soft limit drops. The hard one stays, so the process may raise it again without
  // privileges.
  baixo.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &baixo), 0);
  std::vector<int> ocupados;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) ocupados.push_back(fd);
  // Copied at once, because later calls may overwrite errno; checked below to prove that a full
  // table ended the loop.
  const int erro_ao_encher = errno;
  std::string frase;
  try {
    db::Conexao c((pasta / "nova.db").string());
  } catch (const Erro& e) {
    frase = e.mensagem();
  }
  // Descriptors and limit are given back before the checks, so neither they nor later tests run
  // short.
  for (int fd : ocupados) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &antes);
  EXPECT_EQ(erro_ao_encher, EMFILE);
  EXPECT_TRUE(frase.starts_with("Demasiados ficheiros abertos")) << frase;
}

}  // namespace
}  // namespace mercalo

// sistema.info on a fresh installation and after a copy.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "db/migracoes.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

TEST(SistemaInfo, InstalacaoNova) {
  teste::LojaDeTeste loja;
  // The session comes first: sistema.info is refused without one, as the last check of this test
  // shows after sair.
  loja.entrar_como_admin();
  Json r = loja.chamar("sistema.info");
  EXPECT_EQ(r["versao"], "1.4.2");
  EXPECT_EQ(r["plataforma"], "linux x86_64");
  // Compared with what the SQLite library in use says of itself, so an upgrade of the library does
  // not break the test.
  EXPECT_EQ(r["sqlite"], loja.pool().obter().texto("SELECT sqlite_version()").value());
  EXPECT_EQ(r["migracoes"], int64_t(db::migracoes_embutidas().size()));
  EXPECT_EQ(r["pasta_dados"], loja.pasta().caminho().string());
  EXPECT_EQ(r["pasta_exportacao"], loja.estado().pasta_exportacao.string());
  EXPECT_EQ(r["base_bytes"], int64_t(fs::file_size(loja.pasta() / "doruna.db")));
  EXPECT_EQ(r["ultima_copia"], nullptr);
  EXPECT_EQ(r["ultimo_restauro"], nullptr);
  for (const char* chave : {"artigos", "documentos", "importados"}) EXPECT_EQ(r[chave], 0) << chave;
  // The final consumer and the administrator come with every installation.
  EXPECT_EQ(r["entidades"], loja.pool().obter().inteiro("SELECT COUNT(*) FROM entidades").value());
  EXPECT_EQ(r["utilizadores"], loja.pool().obter().inteiro("SELECT COUNT(*) FROM utilizadores").value());
  // Exactly the 14 keys checked above. A field added to the answer fails here until it gets a
  // check of its own.
  EXPECT_EQ(r.size(), 14u);
  loja.sair();
  EXPECT_EQ(loja.erro("sistema.info"), teste::kSemSessao);
}

TEST(SistemaInfo, DepoisDeUmaCopia) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  // Writes land in the write-ahead log, which the size leaves out.
  loja.pool().obter().executar("CREATE TABLE enchimento (x BLOB)");
  loja.pool().obter().executar("INSERT INTO enchimento VALUES (randomblob(200000))");
  // Without pending data in the log, the size check further down would prove nothing about leaving
  // the log out.
  ASSERT_GT(fs::file_size(loja.pasta() / "doruna.db-wal"), 0u);
  Json copia = loja.chamar("sistema.copiaAgora");
  Json r = loja.chamar("sistema.info");
  // The copy answers with a full path, while sistema.info gives the file name alone.
  EXPECT_EQ(r["ultima_copia"], fs::path(copia["ficheiro"].get<std::string>()).filename().string());
  EXPECT_EQ(r["base_bytes"], int64_t(fs::file_size(loja.pasta() / "doruna.db")));
  // A copy taken before an update is newer still.
  fs::path antes = loja.pasta() / "copias" / "mercalo-antes-de-1.5.0.db";
  fs::copy_file(copia["ficheiro"].get<std::string>(), antes);
  // The time is pushed one hour ahead so that the order of the two copies does not hang on the
  // resolution of file times.
  fs::last_write_time(antes, fs::last_write_time(antes) + std::chrono::hours(1));
  EXPECT_EQ(loja.chamar("sistema.info")["ultima_copia"], "mercalo-antes-de-1.5.0.db");
}

}  // namespace
}  // namespace mercalo

// What holds the shop's data or keys is readable by this account only.
#include "core/ficheiros_privados.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "auditoria/abertura.h"
#include "core/erro.h"
#include "db/migracoes.h"
#include "rede/config_rede.h"
#include "services/copias/copias.h"

namespace mercalo {
namespace {

// Gives the permission bits alone, or 0 when stat fails, so a missing file cannot pass a
// comparison with 0600.
unsigned modo(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

TEST(FicheirosPrivados, BaseRedeECopiasSo600) {
  teste::PastaTemporaria pasta;
  // An older version left the database and its companions readable by all.
  {
    // The inner scope closes this pool before the modes are loosened, so the later opening starts
    // from files already readable by others.
    db::Pool p = auditoria::abrir_base_dados((pasta / "velha.db").string());
    p.obter().executar("CREATE TABLE t (x)");
  }
  // SQLite normally removes the -wal and -shm files when the last connection closes, so they are
  // loosened only if still there.
  for (const char* f : {"velha.db", "velha.db-wal", "velha.db-shm"})
    if (std::filesystem::exists(pasta / f)) ::chmod((pasta / f).c_str(), 0644);
  // Both pools stay open until the modes are compared: the list below includes their -wal and -shm
  // files, and a missing one would read as mode 0.
  db::Pool velha = auditoria::abrir_base_dados((pasta / "velha.db").string());
  velha.obter().executar("INSERT INTO t VALUES (1)");
  db::Pool nova = auditoria::abrir_base_dados((pasta / "nova.db").string());
  nova.obter().executar("CREATE TABLE t (x)");

  rede::guardar_config_rede(pasta.caminho(), {.modo = "servidor", .chave = "segredo da rede"});

  teste::LojaDeTeste loja;
  servicos::copiar_base(loja.pool(), pasta / "copia.db");

  for (const char* f : {"velha.db", "velha.db-wal", "velha.db-shm", "nova.db", "nova.db-wal", "nova.db-shm",
                        "rede.json", "copia.db"})
    EXPECT_EQ(modo(pasta / f), 0600u) << f;
  EXPECT_EQ(rede::carregar_config_rede(pasta.caminho()).chave, "segredo da rede");
  rede::instalar_config_rede({});  // the process-wide settings as other tests expect them
}

TEST(FicheirosPrivados, GravacaoFalhadaDeixaOAnterior) {
  teste::PastaTemporaria pasta;
  gravar_ficheiro_privado(pasta / "a.json", "um");
  EXPECT_EQ(teste::ler_ficheiro(pasta / "a.json"), "um");
  gravar_ficheiro_privado(pasta / "a.json", "dois");
  EXPECT_EQ(teste::ler_ficheiro(pasta / "a.json"), "dois");
  EXPECT_EQ(modo(pasta / "a.json"), 0600u);
  // The parent folder does not exist, so the write must fail with an Erro naming the full
  // destination, followed by the cause.
  try {
    gravar_ficheiro_privado(pasta / "nao-existe" / "a.json", "x");
    FAIL();
  } catch (const Erro& e) {
    EXPECT_TRUE(e.mensagem().starts_with("Não foi possível gravar " + (pasta / "nao-existe" / "a.json").string() +
                                         ": "))
        << e.mensagem();
  }
  // One entry means that a.json alone remains: the replacement and the failed write left no
  // temporary file, and the missing folder was not created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.caminho()), {}), 1);
}

}  // namespace
}  // namespace mercalo

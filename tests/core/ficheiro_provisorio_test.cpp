// A file written under a provisional name: private from the start, moved to
// its name only when published, and what a writer that died left removed by
// the next clean-up, never what a live writer holds.
#include "core/ficheiro_provisorio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "apoio/pasta_temporaria.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

std::set<std::string> nomes(const fs::path& pasta) {
  std::set<std::string> r;
  for (const auto& e : fs::directory_iterator(pasta)) r.insert(e.path().filename().string());
  return r;
}

TEST(FicheiroProvisorio, PrivadoEPublicadoSoQuandoPedido) {
  teste::PastaTemporaria pasta;
  {
    FicheiroProvisorio f(pasta.caminho());
    struct stat st {};
    ASSERT_EQ(::stat(f.caminho().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(f.caminho().filename().string().starts_with(".mercalo-provisorio-")) << f.caminho();
    f.escrever("meio");
    teste::escrever_ficheiro(f.caminho().string() + "-journal", "j");
  }  // never published: nothing stays
  EXPECT_EQ(nomes(pasta.caminho()), std::set<std::string>{});

  teste::escrever_ficheiro(pasta / "a.db", "antigo");
  FicheiroProvisorio f(pasta.caminho());
  f.escrever("novo");
  teste::escrever_ficheiro(f.caminho().string() + "-wal", "");
  teste::escrever_ficheiro(f.caminho().string() + "-shm", "s");
  EXPECT_FALSE(f.publicar(pasta / "a.db", false));
  EXPECT_EQ(teste::ler_ficheiro(pasta / "a.db"), "antigo");
  EXPECT_TRUE(f.publicar(pasta / "b.db", false));
  // The journals of the provisional name go with it.
  EXPECT_EQ(nomes(pasta.caminho()), (std::set<std::string>{"a.db", "b.db"}));
  EXPECT_EQ(teste::ler_ficheiro(pasta / "b.db"), "novo");

  FicheiroProvisorio g(pasta.caminho());
  g.escrever("substituto");
  EXPECT_TRUE(g.publicar(pasta / "a.db", true));
  EXPECT_EQ(teste::ler_ficheiro(pasta / "a.db"), "substituto");
}

TEST(FicheiroProvisorio, LimpezaPoupaOQueUmEscritorVivoSegura) {
  teste::PastaTemporaria pasta;
  // Left by a writer that died: a file and its journal, and a journal alone.
  for (const char* resto : {".mercalo-provisorio-Ab12Cd", ".mercalo-provisorio-Ab12Cd-journal",
                            ".mercalo-provisorio-Zz99Yy-wal", ".mercalo-provisorio-Zz99Yy-shm"})
    teste::escrever_ficheiro(pasta / resto, "resto");
  teste::escrever_ficheiro(pasta / "mercalo-copia-20260310-091530.db", "de outro");
  FicheiroProvisorio vivo(pasta.caminho());  // another process's copy, still being written
  const std::string nome_vivo = vivo.caminho().filename().string();
  teste::escrever_ficheiro(vivo.caminho().string() + "-journal", "em uso");

  limpar_provisorios(pasta.caminho());
  EXPECT_EQ(nomes(pasta.caminho()),
            (std::set<std::string>{"mercalo-copia-20260310-091530.db", nome_vivo, nome_vivo + "-journal"}));
  EXPECT_EQ(teste::ler_ficheiro(pasta / (nome_vivo + "-journal")), "em uso");
}

}  // namespace
}  // namespace mercalo

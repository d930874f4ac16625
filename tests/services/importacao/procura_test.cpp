// Finding export files in a tree of folders.
#include "services/importacao/procura.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include "apoio/pasta_temporaria.h"

namespace mercalo::importacao {
namespace {

namespace fs = std::filesystem;

// Lays out small folder trees in a temporary directory and checks which export files the search
// returns and which folders it starts from. Tests place files through criar, whose modification
// time decides the position in the result, then search with the roots from raizes and compare
// names. The paths casa, exportacao and media are built from raiz, so raiz has to stay declared
// first.
struct ProcuraExportacoes : ::testing::Test {
  teste::PastaTemporaria raiz;
  fs::path casa = raiz / "casa";
  fs::path exportacao = casa / "Downloads";
  fs::path media = raiz / "media";

  // The time is set after the write, because writing would move it to the present. Files that keep
  // the default share one time.
  void criar(const fs::path& p, time_t mtime = 1700000000) {
    fs::create_directories(p.parent_path());
    teste::escrever_ficheiro(p, "conteudo");
    struct utimbuf t {mtime, mtime};
    ::utime(p.c_str(), &t);
  }
  std::vector<std::string> nomes(const Json& lista) {
    std::vector<std::string> r;
    for (const Json& e : lista) r.push_back(e["nome"]);
    return r;
  }
  RaizesProcura raizes() { return {casa, {casa / "Transferências"}, {media}}; }
};

TEST_F(ProcuraExportacoes, EncontraUmNivelAbaixoESoOsPontoDoruna) {
  criar(exportacao / "a.DORUNA", 1700000300);
  criar(exportacao / "b.doruna.parcial");
  criar(exportacao / "doruna.txt");
  criar(exportacao / ".cache" / "escondido.doruna");
  // Lies one level below Desktop and is found; fundo.doruna, one folder deeper, is not.
  criar(casa / "Desktop" / "sub" / "c.doruna", 1700000200);
  criar(casa / "Desktop" / "sub" / "mais" / "fundo.doruna");
  criar(casa / "Transferências" / "d.doruna", 1700000100);
  criar(media / "PEN" / "e.doruna", 1700000100);
  criar(raiz / "fora.doruna");
  fs::create_directories(casa / "Documents");
  // This link leads to the folder holding c.doruna, so a search that followed it blindly would
  // list that file twice.
  fs::create_directory_symlink(casa / "Desktop" / "sub", casa / "Documents" / "ligada");

  Json lista = procurar_exportacoes(exportacao, raizes());
  // Newest first; equal times keep the order in which they were found. The
  // export folder is also the home Downloads: each file is listed once.
  EXPECT_EQ(nomes(lista), (std::vector<std::string>{"a.DORUNA", "c.doruna", "d.doruna", "e.doruna"}));
  EXPECT_EQ(lista[0]["caminho"], (exportacao / "a.DORUNA").string());
  // "conteudo" is eight bytes long.
  EXPECT_EQ(lista[0]["tamanho"], 8);
  EXPECT_EQ(lista[0]["modificado"].get<std::string>().size(), 19u);
}

TEST_F(ProcuraExportacoes, PastasDePartidaSemCasaNemVolumes) {
  EXPECT_EQ(pastas_de_procura(exportacao, {}), std::vector<fs::path>{exportacao});
  auto pastas = pastas_de_procura(exportacao, raizes());
  // No volumes add to this count, because media is not created in this test. The other folders are
  // listed although they do not exist either.
  ASSERT_EQ(pastas.size(), 8u);
  EXPECT_EQ(pastas[1], casa / "Desktop");
  EXPECT_EQ(pastas[6], casa / "OneDrive/Documentos");
  EXPECT_EQ(pastas[7], casa / "Transferências");
  // Missing folders contribute nothing and never fail.
  EXPECT_TRUE(procurar_exportacoes(raiz / "nao-existe", {raiz / "nada", {}, {raiz / "nada"}}).empty());
}

TEST_F(ProcuraExportacoes, NoMaximoTrintaPastasDePartida) {
  // With the eight folders counted above, forty volumes would give 48 starting points; the list
  // stops at 30.
  for (int i = 0; i < 40; ++i) fs::create_directories(media / ("vol" + std::to_string(100 + i)));
  EXPECT_EQ(pastas_de_procura(exportacao, raizes()).size(), 30u);
}

}  // namespace
}  // namespace mercalo::importacao

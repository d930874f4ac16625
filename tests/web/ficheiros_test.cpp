/*
 * Checks which request paths yield a web file, from either of two sources: the table embedded in
 * the program, reached through a registered reader, or the folder named by MERCALO_WEB_DIR. Both
 * the reader and the variable are process-wide, so each test that sets one also removes it.
 */
#include "web/ficheiros.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "apoio/pasta_temporaria.h"
#include "web/tabela_web.h"

namespace mercalo {
namespace {

// Sets MERCALO_WEB_DIR for one test.
class PastaWebNoAmbiente {
 public:
  explicit PastaWebNoAmbiente(const std::string& pasta) { ::setenv("MERCALO_WEB_DIR", pasta.c_str(), 1); }
  ~PastaWebNoAmbiente() { ::unsetenv("MERCALO_WEB_DIR"); }
};

TEST(FicheirosWeb, CadaFicheiroEmbutidoAbreNoTamanhoDaTabela) {
  auto tabela = web::tabela_web();
  if (tabela.empty()) GTEST_SKIP() << "compilado sem o front-end embutido";
  web::registar_ficheiros_embutidos(web::ler_ficheiro_embutido);  // as start-up does
  bool tem_sw = false;
  for (const auto& e : tabela) {
    auto f = web::ler_ficheiro_web(e.caminho);
    ASSERT_TRUE(f) << e.caminho;
    // The table records the uncompressed size, so this also shows that the content was fully
    // unpacked.
    EXPECT_EQ(f->conteudo.size(), e.tamanho) << e.caminho;
    tem_sw |= e.caminho == "/sw.js";
  }
  EXPECT_TRUE(tem_sw);
  auto pagina = web::ler_ficheiro_web("/");
  ASSERT_TRUE(pagina);
  EXPECT_EQ(pagina->tipo, "text/html; charset=utf-8");
  EXPECT_NE(pagina->conteudo.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_EQ(web::ler_ficheiro_web("/manifest.webmanifest")->tipo, "application/manifest+json; charset=utf-8");
  // An empty reader unregisters the embedded files for the tests that follow.
  web::registar_ficheiros_embutidos({});
}

TEST(FicheirosWeb, ChaveForaDaTabelaNaoDaFicheiro) {
  // Keys match exactly: an unknown path does not fall back to the index page, and the leading
  // slash is required.
  for (const char* c : {"/pos", "/assets/nada.js", "index.html", "", "/../index.html"})
    EXPECT_FALSE(web::ler_ficheiro_web(c)) << c;
}

TEST(FicheirosWeb, PastaDoAmbienteServeOsSeusFicheirosENuncaOsDeFora) {
  teste::PastaTemporaria pasta;
  std::filesystem::create_directories(pasta / "web" / "assets");
  teste::escrever_ficheiro(pasta / "web" / "index.html", "<p>outra</p>");
  teste::escrever_ficheiro(pasta / "web" / "assets" / "a.js", "x()");
  // One level above the served folder, where both ".." paths below would land if simply joined to
  // it.
  teste::escrever_ficheiro(pasta / "segredo.txt", "não");
  PastaWebNoAmbiente ambiente((pasta / "web").string());
  EXPECT_EQ(web::ler_ficheiro_web("/")->conteudo, "<p>outra</p>");
  auto js = web::ler_ficheiro_web("/assets/a.js");
  ASSERT_TRUE(js);
  EXPECT_EQ(js->tipo, "text/javascript; charset=utf-8");
  EXPECT_FALSE(web::ler_ficheiro_web("/../segredo.txt"));
  EXPECT_FALSE(web::ler_ficheiro_web("/assets/../../segredo.txt"));
  // The path exists but is a directory.
  EXPECT_FALSE(web::ler_ficheiro_web("/assets"));
  EXPECT_FALSE(web::ler_ficheiro_web("/sw.js"));
}

}  // namespace
}  // namespace mercalo

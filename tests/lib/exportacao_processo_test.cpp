// A SAF-T export killed half-written, in a process of its own: the export
// folder keeps nothing named like an export, and the next start of the real
// executable takes away what is left there (the provisional file, and what
// earlier versions left from such a cut).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ostream>

#include "apoio/pasta_temporaria.h"
#include "apoio/processo.h"
#include "services/saft/comum.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;
using teste::PastaTemporaria;
using teste::ProcessoMercalo;

constexpr const char* kVariavelPasta = "MERCALO_TESTE_PASTA_DO_SAFT";
constexpr const char* kNome = "SAFT_AO_5000000000_2026-03-01_2026-03-31.xml";

// The child: half a file written, then killed as a power cut would.
TEST(ExportacaoProcesso, SaftMortoFilho) {
  const char* pasta = std::getenv(kVariavelPasta);
  if (!pasta) GTEST_SKIP() << "corre só como processo filho do teste do SAF-T morto";
  saft::gravar_saft(pasta, kNome, [](std::ostream& f) -> Json {
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AuditFile>" << std::string(1 << 20, ' ');
    f.flush();
    std::raise(SIGKILL);
    return {};
  });
}

std::vector<std::string> nomes_em(const fs::path& pasta) {
  std::vector<std::string> r;
  for (const auto& f : fs::directory_iterator(pasta)) r.push_back(f.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

TEST(ExportacaoProcesso, SaftMortoAMeioNaoDeixaFicheiroComNomeDeExportacao) {
  PastaTemporaria raiz;
  const fs::path pasta = raiz / "loja", casa = raiz / "casa", exportacao = casa / "Downloads" / "Mercalo";
  fs::create_directories(exportacao);
  {
    ProcessoMercalo filho(raiz / "filho", {"--gtest_filter=ExportacaoProcesso.SaftMortoFilho"},
                          {{kVariavelPasta, exportacao.string()}}, fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(filho.esperar_fim(), 128 + SIGKILL) << filho.saida() << filho.erros();
  }
  const auto restos = nomes_em(exportacao);
  ASSERT_EQ(restos.size(), 1u);
  EXPECT_TRUE(restos[0].starts_with(".mercalo-provisorio-")) << restos[0];
  EXPECT_EQ(fs::status(exportacao / restos[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // What earlier versions left from such a cut: the name held by an empty
  // file, and the half-written text beside it. An earlier export that is
  // whole stays.
  teste::escrever_ficheiro(exportacao / kNome, "");
  teste::escrever_ficheiro(exportacao / (std::string(kNome) + ".1773000000000-1.parcial"), "<AuditFile>");
  const std::string inteiro = "SAFT_AO_5000000000_2026-02-01_2026-02-28.xml";
  teste::escrever_ficheiro(exportacao / inteiro, "<AuditFile></AuditFile>");

  ProcessoMercalo m(pasta, {"--sem-janela", "--porta", "0"},
                    {{"HOME", casa.string()}, {"XDG_CONFIG_HOME", (casa / ".config").string()}});
  ASSERT_TRUE(m.esperar_saida("Mercalo a servir em")) << m.erros();
  EXPECT_EQ(m.terminar(), 0);
  EXPECT_EQ(nomes_em(exportacao), std::vector<std::string>{inteiro});
}

}  // namespace
}  // namespace mercalo

// Reading the manifest from each form of source, the package locations, the
// version comparison and the written forms of a key.
#include <gtest/gtest.h>

#include "apoio/atualizacao_de_teste.h"
#include "apoio/erro_de_teste.h"
#include "apoio/servidores_falsos.h"
#include "core/base64.h"
#include "services/atualizacao/config_atualizacao.h"
#include "services/atualizacao/manifesto.h"

namespace mercalo {
namespace {

TEST(CompararVersao, Exemplos) {
  struct Caso {
    const char* versao;
    bool mais_nova;
  } casos[] = {
      {"1.4.10", true},  {"v1.5", true},          {"1.4.3", true},   {"2", true},           {" vv1.4.3 ", true},
      {"1.4.2", false},  {"1.4.2-beta", false},   {"1.4.2.9", false}, {"1.4", false},       {"V2.0.0", false},
      {"1.4.2+build7", false}, {"", false},      {"1.4.x3", false}, {"1.4.99999999999999999999", false},
      {"1.5-rc1", true}, {"1.4.18446744073709551615", true},
  };
  // Two cases sit at the 64-bit edge: 18446744073709551615 is the largest unsigned value and still
  // compares, while 99999999999999999999 no longer fits and makes the version not newer instead of
  // wrapping round or throwing.
  for (const auto& c : casos) EXPECT_EQ(servicos::comparar_versao(c.versao), c.mais_nova) << c.versao;
}

// Plain text comes back trimmed, and Base64 of readable text comes back decoded, one layer deep at
// most. The bare key line is itself Base64 and still has to come back as it stands, also when it
// was wrapped once more.
TEST(LerChavePublica, TresFormasEOResto) {
  const std::string ficheiro = teste::dado_de_atualizacao("chave.pub");
  // The key follows the comment line. Its 56 characters are Base64 for 42 bytes, the size of a
  // minisign public key: two of algorithm, eight of key id and 32 of key.
  const std::string linha = ficheiro.substr(ficheiro.find('\n') + 1, 56);
  struct Caso {
    std::string texto, esperado;
  } casos[] = {
      {"  " + linha + "\n", linha},
      {ficheiro, std::string(aparar(ficheiro))},
      {base64_codificar(ficheiro), ficheiro},
      {base64_codificar(linha), linha},
      {"R", "R"},                                        // not Base64: as trimmed
      {base64_codificar("\xff\xfe"), base64_codificar("\xff\xfe")},  // not UTF-8 once decoded
  };
  for (const auto& c : casos) EXPECT_EQ(servicos::ler_chave_publica(c.texto), c.esperado) << c.texto;
}

// A web address or an absolute path in the manifest wins over the base, and a relative name is
// joined to it with one slash. An empty base adds no slash, since /p.exe would point at the root
// of the disk.
TEST(ResolverPacote, Casos) {
  struct Caso {
    std::string base, ficheiro, esperado;
  } casos[] = {
      {"https://a.ao/act", "https://b.ao/p.exe", "https://b.ao/p.exe"},
      {"/srv/act", "http://b.ao/p.exe", "http://b.ao/p.exe"},
      {"https://a.ao/act", "/opt/p.exe", "/opt/p.exe"},
      {"https://a.ao/act", "p.exe", "https://a.ao/act/p.exe"},
      {"https://a.ao/act", "sub/p.exe", "https://a.ao/act/sub/p.exe"},
      {"/srv/act", "p.exe", "/srv/act/p.exe"},
      {"file:///srv/act", "p.exe", "file:///srv/act/p.exe"},
      {"", "p.exe", "p.exe"},
  };
  for (const auto& c : casos) EXPECT_EQ(servicos::resolver_pacote(c.base, c.ficheiro), c.esperado) << c.ficheiro;
}

TEST(LerManifesto, FormasDaFonteEmPasta) {
  teste::FonteEmPasta fonte;
  fonte.manifesto(teste::manifesto_de_teste());
  // The different version number tells which of the two manifests was read, and the capitals show
  // that the .json ending is recognised in either case.
  teste::escrever_ficheiro(fonte.pasta / "Outro.JSON", R"({"versao": "1.6.0"})");
  const std::string p = fonte.caminho();
  struct Caso {
    std::string fonte, versao, base;
  } casos[] = {
      {p, "1.5.0", p},
      {"  " + p + "//\\ ", "1.5.0", p},
      {"file://" + p + "/", "1.5.0", "file://" + p},
      {p + "/Outro.JSON", "1.6.0", p},
      {"file://" + p + "/Outro.JSON", "1.6.0", "file://" + p},
  };
  for (const auto& c : casos) {
    servicos::ManifestoLido lido = servicos::ler_manifesto(c.fonte);
    EXPECT_EQ(lido.manifesto.versao, c.versao) << c.fonte;
    EXPECT_EQ(lido.base, c.base) << c.fonte;
  }
  servicos::ManifestoLido lido = servicos::ler_manifesto(p);
  // The size is asserted first because at() below throws when the platform key is missing.
  ASSERT_EQ(lido.manifesto.pacotes.size(), 2u);
  EXPECT_EQ(lido.manifesto.pacotes.at("linux-x86_64").ficheiro, teste::kInstaladorDeTeste);
  EXPECT_EQ(lido.manifesto.notas, "Correcções");
  EXPECT_EQ(lido.manifesto.data, "2026-03-02");
}

// The fake server knows one exact path and answers 404 to the rest, so a doubled slash or a stray
// blank in the request would fail the reading.
TEST(LerManifesto, FonteNaWebEEsquemaEmMaiusculas) {
  teste::ServicoFalso servico([](const PedidoHttp& p) {
    if (p.alvo == "/act/mercalo-atualizacao.json") return RespostaHttp{200, R"({"versao": "1.5.0"})"};
    return RespostaHttp{404, "não há"};
  });
  const std::string act = servico.url("/act");
  EXPECT_EQ(servicos::ler_manifesto(" " + act + "/ ").base, act);
  EXPECT_EQ(servico.pedidos().back().alvo, "/act/mercalo-atualizacao.json");
  // The sentence carries the full address asked for, with the manifest's name already added to the
  // source.
  EXPECT_EQ(teste::erro_de([&] { servicos::ler_manifesto(servico.url("/outra")); }),
            "O servidor de actualizações respondeu 404 para " + servico.url("/outra") + "/mercalo-atualizacao.json.");
  // An upper-case scheme is not a web address: it is a folder that is not there.
  std::string maiusculas = "HTTP" + act.substr(4);
  // The expected text ends with the system's own wording for a missing file, so this line depends
  // on the C library and language in which the tests run.
  EXPECT_EQ(teste::erro_de([&] { servicos::ler_manifesto(maiusculas); }),
            "Não foi possível ler " + maiusculas + "/mercalo-atualizacao.json: No such file or directory");
}

// Each text breaks one rule, and the sentence must say which. Repeated keys are refused at the top
// and inside a package, since otherwise one of two versions or two checksums would win silently. A
// null "pacotes" is an error, unlike an absent one.
TEST(LerManifesto, ManifestosInvalidos) {
  const std::string invalido = "O ficheiro mercalo-atualizacao.json é inválido: ";
  struct Caso {
    std::string texto, descricao;  // descricao empty: only the sentence's start is checked
  } casos[] = {
      {R"({"versao": "1.5.0", "versao": "1.6.0"})", "chave \"versao\" repetida"},
      {R"({"versao": "1.5.0", "pacotes": {"w": {"ficheiro": "a", "sha256": "1", "sha256": "2"}}})",
       "chave \"sha256\" repetida"},
      {R"({"notas": "x"})", "falta o campo \"versao\""},
      {R"({"versao": 150})", "o campo \"versao\" não é texto"},
      {R"({"versao": "1.5.0", "pacotes": {"windows-x86_64": {"ficheiro": "a.exe"}}})",
       "pacote \"windows-x86_64\": falta o campo \"sha256\""},
      {R"({"versao": "1.5.0", "pacotes": {"x": {"sha256": "a"}}})", "pacote \"x\": falta o campo \"ficheiro\""},
      {R"({"versao": "1.5.0", "pacotes": null})", "o campo \"pacotes\" não é um objecto"},
      {"\xEF\xBB\xBF{\"versao\": \"1.5.0\"}", "marca de ordem de bytes antes do valor JSON (linha 1, coluna 1)"},
      {R"({"versao": "1.5.0"} [])", ""},
      {"", ""},
  };
  for (const auto& c : casos) {
    // A new folder for each case keeps one manifest from being read in place of the next.
    teste::FonteEmPasta fonte;
    fonte.manifesto(c.texto);
    std::string erro = teste::erro_de([&] { servicos::ler_manifesto(fonte.caminho()); });
    if (c.descricao.empty())
      EXPECT_TRUE(erro.starts_with(invalido)) << erro;
    else
      EXPECT_EQ(erro, invalido + c.descricao);
  }
  // White space around the value is allowed; "pacotes" absent gives none.
  teste::FonteEmPasta fonte;
  fonte.manifesto(std::string(" \r\n\t{\"versao\": \"1.5.0\", \"notas\": null, \"extra\": 1}\n "));
  auto lido = servicos::ler_manifesto(fonte.caminho());
  // A null "notas" reads as absent, and the unknown key "extra" does not make the manifest
  // invalid.
  EXPECT_TRUE(lido.manifesto.pacotes.empty());
  EXPECT_FALSE(lido.manifesto.notas);
}

TEST(LerManifesto, SemFonteOuSemFicheiro) {
  EXPECT_EQ(teste::erro_de([] { servicos::ler_manifesto(" \t"); }),
            "Indique primeiro a origem das actualizações (endereço ou pasta partilhada).");
  // The folder exists but is empty, so the failure names the manifest inside it and not the
  // source.
  teste::PastaTemporaria vazia;
  EXPECT_EQ(teste::erro_de([&] { servicos::ler_manifesto(vazia.caminho().string()); }),
            "Não foi possível ler " + (vazia / "mercalo-atualizacao.json").string() + ": No such file or directory");
}

}  // namespace
}  // namespace mercalo

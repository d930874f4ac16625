// The update settings file as read and written, and the effective source.
#include <gtest/gtest.h>

#include "apoio/erro_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "services/atualizacao/config_atualizacao.h"

namespace mercalo {
namespace {

using servicos::ConfigAtualizacao;

// Puts settings texts in a temporary folder and checks what config_atualizacao reads from them,
// what gravar_config_atualizacao writes, and how a source address is normalised. Reading gives
// empty fields for malformed content instead of an error, while writing to a missing folder does
// raise one. Reading and writing keep the address as given; trimming it and replacing the old
// address belong to normalizar_fonte.
TEST(ConfigAtualizacaoFicheiro, TextosMalFormadosValemAsOmissoes) {
  struct Caso {
    const char* nome;
    std::optional<std::string> texto;  // none: no file at all
  } casos[] = {
      {"sem ficheiro", std::nullopt},
      {"chave repetida", R"({"fonte": "a", "fonte": "b"})"},
      {"fonte nula", R"({"fonte": null, "chave_publica": "RWx"})"},
      {"tipo errado", R"({"fonte": "a", "chave_publica": 5})"},
      {"data de tipo errado", R"({"fonte": "a", "ultima_verificacao": 1})"},
      {"não é objecto", R"(["fonte"])"},
      {"texto a seguir", R"({"fonte": "a"} x)"},
      {"marca de ordem de bytes", "\xEF\xBB\xBF{\"fonte\": \"a\"}"},
  };
  for (const auto& caso : casos) {
    // A fresh folder for each case, so a file left by one case can't answer for the next.
    teste::PastaTemporaria pasta;
    if (caso.texto) teste::escrever_ficheiro(pasta / "atualizacao.json", *caso.texto);
    ConfigAtualizacao c = servicos::config_atualizacao(pasta.caminho());
    // Several cases pair a good "fonte": "a" with one bad member and still expect "": a single
    // fault drops the whole file, not just its own field.
    EXPECT_EQ(c.fonte, "") << caso.nome;
    EXPECT_EQ(c.chave_publica, "") << caso.nome;
    EXPECT_FALSE(c.ultima_verificacao) << caso.nome;
  }
}

TEST(ConfigAtualizacaoFicheiro, LeChavesEmFaltaComOmissaoEIgnoraAsOutras) {
  teste::PastaTemporaria pasta;
  teste::escrever_ficheiro(pasta / "atualizacao.json",
                           R"({"outra": [1], "ultima_verificacao": "2026-03-02T14:05:09", "fonte": " \\srv\\x "})");
  ConfigAtualizacao c = servicos::config_atualizacao(pasta.caminho());
  // The JSON escapes turn each double backslash into one. The outer spaces stay, because reading
  // doesn't trim.
  EXPECT_EQ(c.fonte, " \\srv\\x ");
  EXPECT_EQ(c.chave_publica, "");
  EXPECT_EQ(c.ultima_verificacao, "2026-03-02T14:05:09");
}

TEST(ConfigAtualizacaoFicheiro, GravaOsTresCamposPorOrdemELeDeVolta) {
  teste::PastaTemporaria pasta;
  servicos::gravar_config_atualizacao(pasta.caminho(), {"https://x/y/", "RWQ\"k", std::nullopt});
  // Compared byte for byte: key order, two-space indent, no final newline, and an absent date
  // written as null instead of being left out.
  EXPECT_EQ(teste::ler_ficheiro(pasta / "atualizacao.json"),
            "{\n  \"fonte\": \"https://x/y/\",\n  \"chave_publica\": \"RWQ\\\"k\",\n  \"ultima_verificacao\": null\n}");
  servicos::gravar_config_atualizacao(pasta.caminho(), {"pasta", "", "2026-03-02T14:05:09"});
  ConfigAtualizacao c = servicos::config_atualizacao(pasta.caminho());
  EXPECT_EQ(c.fonte, "pasta");
  EXPECT_EQ(c.ultima_verificacao, "2026-03-02T14:05:09");
}

TEST(ConfigAtualizacaoFicheiro, GravarNumaPastaQueNaoExisteFalhaComFrase) {
  teste::PastaTemporaria pasta;
  // The folder isn't created on the way, so the system's own error text ends the message.
  EXPECT_EQ(teste::erro_de([&] { servicos::gravar_config_atualizacao(pasta / "nao-existe", {}); }),
            "Não foi possível gravar a configuração: No such file or directory");
}

TEST(NormalizarFonte, Casos) {
  // The old address, with or without a final slash, becomes the official one. Cut by one character
  // it stays as it is, so the match is on the whole address and not on a beginning.
  const std::string oficial(servicos::kOrigemOficialAtualizacoes);
  const std::string antiga(servicos::kOrigemAntigaAtualizacoes);
  struct Caso {
    std::string fonte, esperado;
  } casos[] = {
      {"", ""},
      {"  \t ", ""},
      {"  https://exemplo.ao/act/  ", "https://exemplo.ao/act"},
      {"\\\\servidor\\partilha\\/\\", "\\\\servidor\\partilha"},
      {"/srv/Actualizacoes//", "/srv/Actualizacoes"},
      {"file:///srv/act/", "file:///srv/act"},
      {"HTTPS://Exemplo.ao/", "HTTPS://Exemplo.ao"},
      {antiga, oficial},
      {antiga + "/", oficial},
      {"HTTPS://GITHUB.COM/MERCALO-AO/MERCALO/RELEASES/latest", oficial},
      {antiga.substr(0, antiga.size() - 1), antiga.substr(0, antiga.size() - 1)},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(servicos::normalizar_fonte(caso.fonte), caso.esperado) << caso.fonte;
    EXPECT_EQ(servicos::fontes_atualizacao_omissao(caso.fonte), caso.esperado) << caso.fonte;
  }
}

}  // namespace
}  // namespace mercalo

// The package signature check on the fixtures made with minisign.
#include <gtest/gtest.h>

#include "apoio/atualizacao_de_teste.h"
#include "apoio/erro_de_teste.h"
#include "core/base64.h"
#include "services/atualizacao/minisign.h"

namespace mercalo {
namespace {

// The failures fall into two groups that must stay apart: a key or signature that cannot be read
// gets its own sentence with a reason after it, while well-formed data that does not match gets
// one fixed refusal. The accepted cases cover the key in three forms and the signature plain or in
// Base64.
TEST(VerificarAssinatura, FixturesDoMinisign) {
  const std::string chave = teste::dado_de_atualizacao("chave.pub");
  const std::string linha = chave.substr(chave.find('\n') + 1, 56);
  const std::string assinatura = teste::dado_de_atualizacao("pacote.minisig");
  const std::string pacote = teste::instalador_de_teste();
  std::string alterado = pacote;
  // Flipping one bit keeps the length, so the refusal has to come from the content.
  alterado[3] ^= 1;
  std::string comentario_mudado = assinatura;
  // The old and new text are both 13 characters. Minisign signs the trusted comment too, so
  // changing the version named there must be refused although the package is untouched. If the
  // text were missing from the fixture, replace would throw.
  comentario_mudado.replace(comentario_mudado.find("Mercalo 1.5.0"), 13, "Mercalo 1.6.0");
  const std::string nao_confere = "A assinatura do pacote não confere com a chave pública: actualização recusada.";
  struct Caso {
    const char* nome;
    std::string chave, assinatura, bytes, erro;  // erro: the sentence, or its start when it ends in ": "
  } casos[] = {
      {"ficheiro da chave", chave, assinatura, pacote, ""},
      {"linha da chave", linha, assinatura, pacote, ""},
      {"Base64 do ficheiro da chave", base64_codificar(chave), assinatura, pacote, ""},
      {"Base64 da assinatura", linha, base64_codificar(assinatura), pacote, ""},
      {"assinatura antiga", chave, teste::dado_de_atualizacao("pacote-antiga.minisig"), pacote, nao_confere},
      {"outra chave", chave, teste::dado_de_atualizacao("pacote-outra-chave.minisig"), pacote, nao_confere},
      {"chave errada", teste::dado_de_atualizacao("outra.pub"), assinatura, pacote, nao_confere},
      {"pacote alterado", chave, assinatura, alterado, nao_confere},
      {"comentário alterado", chave, comentario_mudado, pacote, nao_confere},
      {"chave mal escrita", "RWQyP5oG", assinatura, pacote, "Chave pública de actualização inválida: "},
      {"assinatura numa linha", chave, "RUQyP5oGd9", pacote, "Assinatura do pacote inválida: "},
      {"assinatura sem comentário confiável", chave,
       assinatura.substr(0, assinatura.find("trusted comment")) + "x\ny\n", pacote, "Assinatura do pacote inválida: "},
  };
  for (const auto& c : casos) {
    std::string erro = teste::erro_de([&] { servicos::verificar_assinatura(c.chave, c.assinatura, c.bytes); });
    // "(sem erro)" is what erro_de gives when nothing is thrown. For the sentences ending in a
    // colon, the longer size makes sure that a reason follows.
    if (c.erro.empty())
      EXPECT_EQ(erro, "(sem erro)") << c.nome;
    else if (c.erro.ends_with(": "))
      EXPECT_TRUE(erro.starts_with(c.erro) && erro.size() > c.erro.size()) << c.nome << ": " << erro;
    else
      EXPECT_EQ(erro, c.erro) << c.nome;
  }
}

}  // namespace
}  // namespace mercalo

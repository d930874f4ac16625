/*
 * Tests the encryption of stored settings, from the round trip of one value to the secrets kept in
 * the configuration, the start-up pass over plain ones and the key file. Encrypted text carries
 * the prefix mcs1: and text without it is taken as plain. The master key is shared by the whole
 * process, so the fixture installs key A before each of its tests, while the ChaveMestra tests
 * begin by clearing it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "apoio/base_de_teste.h"
#include "core/base64.h"
#include "core/erro.h"
#include "db/config.h"
#include "segredos/chave_mestra.h"
#include "segredos/segredos.h"

namespace mercalo::segredos {
namespace {

const std::string kChaveA(32, 'A');
const std::string kChaveB(32, 'B');

class Segredos : public ::testing::Test {
 protected:
  void SetUp() override { trocar_chave_mestra_para_testes(kChaveA); }
};

TEST_F(Segredos, IdaEVoltaComNonceNovo) {
  for (const std::string& valor : std::vector<std::string>{"", "senha", "ação € ✓", std::string(1000, 'x')}) {
    std::string a = cifrar_valor(valor), b = cifrar_valor(valor);
    EXPECT_TRUE(a.starts_with("mcs1:"));
    EXPECT_NE(a, b);
    EXPECT_EQ(decifrar_valor(a).valor, valor);
    EXPECT_EQ(decifrar_valor(b).valor, valor);
  }
  // Even an empty value takes 40 Base64 characters after the five of the prefix, which is 28 to 30
  // bytes; the 27-byte body in DecifrarCasos is therefore too short.
  EXPECT_EQ(cifrar_valor("").size(), 5u + 40u);
}

TEST_F(Segredos, DecifrarCasos) {
  std::string bom = cifrar_valor("segredo");
  std::string corpo = bom.substr(5);
  std::string alterado = bom;
  // Index 10 is the sixth character of the body. Another Base64 letter keeps the text decodable,
  // so the failure comes from deciphering and not from the decoder.
  alterado[10] = alterado[10] == 'A' ? 'B' : 'A';
  // A body whose deciphered bytes are not UTF-8.
  std::string nao_utf8;
  {
    std::string c = cifrar_valor("\xff\xfe");
    nao_utf8 = c;  // cifrar_valor takes any bytes
  }
  // A failed case has no valor and gives its reason in erro; a good one has an empty erro. Without
  // the colon, mcs1 is plain text and comes back unchanged.
  struct Caso {
    std::string guardado;
    std::optional<std::string> valor;
    std::string erro;
  } casos[] = {
      {"abc", "abc", ""},
      {"", "", ""},
      {"mcs1", "mcs1", ""},
      {"mcs1:      ", std::nullopt, "valor cifrado incompleto"},
      {"mcs1:%%%%", std::nullopt, "valor cifrado ilegível"},
      {"mcs1:" + base64_codificar(std::string(27, 'z')), std::nullopt, "valor cifrado incompleto"},
      {alterado, std::nullopt, "foi cifrado noutra instalação (outra chave mestra)"},
      {"mcs1:  " + corpo + " \n", "segredo", ""},
      {"mcs1:\u00a0" + corpo + "\u3000", "segredo", ""},  // Unicode white space is cut too
      {nao_utf8, std::nullopt, "valor cifrado ilegível"},
  };
  for (const auto& c : casos) {
    auto d = decifrar_valor(c.guardado);
    EXPECT_EQ(d.valor, c.valor) << c.guardado;
    EXPECT_EQ(d.erro, c.erro) << c.guardado;
  }
}

TEST_F(Segredos, OutraChaveMestraPedeParaVoltarAIntroduzir) {
  teste::BaseDeTeste base;
  gravar_segredo(base.pool(), "fe.senha", "abc");
  EXPECT_EQ(ler_segredo(base.pool(), "fe.senha"), "abc");
  EXPECT_EQ(ler_segredo(base.pool(), "nao.existe"), std::nullopt);
  // The row was written under key A, so reading it under B raises an error that names the secret,
  // whereas an absent secret reads as nullopt.
  trocar_chave_mestra_para_testes(kChaveB);
  try {
    ler_segredo(base.pool(), "fe.senha");
    FAIL();
  } catch (const Erro& e) {
    EXPECT_EQ(e.mensagem(),
              "O segredo «fe.senha» não pode ser lido nesta máquina (foi cifrado noutra instalação (outra chave "
              "mestra)). Volte a introduzi-lo nas configurações.");
  }
}

TEST_F(Segredos, PassagemDeArranqueCifraOsPlanos) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  db::gravar_config(c, "fe.senha", "plana");
  db::gravar_config(c, "email.senha", "");
  db::gravar_config(c, "copias.senha", "copia");
  db::gravar_config(c, "web.token", cifrar_valor("ja"));
  db::gravar_config(c, "outra.coisa", "fica");
  // Two rows change, fe.senha and copias.senha. The empty value, the one already encrypted and
  // outra.coisa are not counted, and a second pass finds nothing to do.
  EXPECT_EQ(cifrar_segredos_guardados(base.pool()), 2);
  EXPECT_TRUE(db::ler_config(c, "fe.senha")->starts_with("mcs1:"));
  EXPECT_TRUE(db::ler_config(c, "copias.senha")->starts_with("mcs1:"));
  EXPECT_EQ(ler_segredo(base.pool(), "fe.senha"), "plana");
  EXPECT_EQ(db::ler_config(c, "email.senha"), "");
  EXPECT_EQ(db::ler_config(c, "outra.coisa"), "fica");
  EXPECT_EQ(cifrar_segredos_guardados(base.pool()), 0);
}

TEST_F(Segredos, GravarNaTransacaoDesfazComEla) {
  teste::BaseDeTeste base;
  {
    // The transaction is destroyed at the end of this block without a commit, which rolls it back
    // before the read below.
    auto tx = db::iniciar_transacao(base.pool());
    gravar_segredo_tx(tx, "fe.chave_software", "k");
  }
  EXPECT_EQ(ler_segredo(base.pool(), "fe.chave_software"), std::nullopt);
}

TEST(ChaveMestra, FicheiroDaChave) {
  teste::PastaTemporaria pasta;
  auto caminho = pasta / "mercalo.chave";
  trocar_chave_mestra_para_testes(std::nullopt);

  carregar_chave_mestra(pasta.caminho());  // absent: created
  std::string criada = teste::ler_ficheiro(caminho);
  EXPECT_EQ(criada.size(), 32u);
  struct stat st {};
  ASSERT_EQ(::stat(caminho.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  carregar_chave_mestra(pasta.caminho());  // present: the same bytes
  EXPECT_EQ(teste::ler_ficheiro(caminho), criada);

  // One byte short and one byte long are both refused, and the file is left as it was, not
  // replaced by a new key.
  for (size_t n : {31u, 33u}) {
    teste::escrever_ficheiro(caminho, std::string(n, 'k'));
    try {
      carregar_chave_mestra(pasta.caminho());
      FAIL();
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), "O ficheiro " + caminho.string() + " está danificado.");
    }
    EXPECT_EQ(teste::ler_ficheiro(caminho), std::string(n, 'k'));
  }

  std::filesystem::remove(caminho);
  std::filesystem::create_directory(caminho);  // unreadable as a file
  try {
    carregar_chave_mestra(pasta.caminho());
    FAIL();
  } catch (const Erro& e) {
    EXPECT_TRUE(e.mensagem().starts_with("Não foi possível ler " + caminho.string() + ": ")) << e.mensagem();
  }

  try {
    carregar_chave_mestra(pasta / "nao-existe");
    FAIL();
  } catch (const Erro& e) {
    EXPECT_TRUE(e.mensagem().starts_with("Não foi possível criar ")) << e.mensagem();
  }
}

TEST(ChaveMestra, PedirAntesDeInstalarFalha) {
  trocar_chave_mestra_para_testes(std::nullopt);
  EXPECT_THROW(chave_mestra(), Erro);
  // The first key installed stays: B is refused with false.
  EXPECT_TRUE(instalar_chave_mestra(kChaveA));
  EXPECT_FALSE(instalar_chave_mestra(kChaveB));
  EXPECT_EQ(chave_mestra(), kChaveA);
}

}  // namespace
}  // namespace mercalo::segredos

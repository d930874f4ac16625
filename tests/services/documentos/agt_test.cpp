/*
 * Checks how the RSA key and the certificate behind the agt methods are created, imported, stored
 * and reported. Each test calls the methods as administrator on a new shop, then looks at the
 * settings, the key table and the audit log they leave. The private key is stored enciphered, so
 * the import test deciphers it and compares its public half with the reply and with agt.info.
 */
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include "agt/rsa.h"
#include "apoio/chaves_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "db/config.h"
#include "segredos/segredos.h"

namespace mercalo {
namespace {

// The key in the traditional PKCS #1 PEM form ("BEGIN RSA PRIVATE KEY").
std::string pem_pkcs1(const agt::ChaveRsa& chave) {
  BIO* bio = BIO_new(BIO_s_mem());
  // The null cipher and password leave the key in clear text.
  PEM_write_bio_PrivateKey_traditional(bio, chave.bruta(), nullptr, nullptr, 0, nullptr, nullptr);
  char* dados = nullptr;
  long n = BIO_get_mem_data(bio, &dados);
  // The pointer belongs to the BIO, so the text must be copied out before BIO_free.
  std::string r(dados, size_t(n));
  BIO_free(bio);
  return r;
}

class Agt : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  void SetUp() override { loja.entrar_como_admin(); }
};

TEST_F(Agt, InfoGeraAChaveDeDesenvolvimentoUmaVez) {
  Json a = loja.chamar("agt.info");
  EXPECT_EQ(a["chave_origem"], "DESENVOLVIMENTO");
  EXPECT_TRUE(a["chave_publica"].get<std::string>().starts_with("-----BEGIN PUBLIC KEY-----"));
  EXPECT_EQ(a["versao_chave"], "0");
  EXPECT_EQ(a["certificado"], "");
  EXPECT_EQ(a["exigir_certificacao"], false);
  // The second call finds the stored key instead of generating another.
  EXPECT_EQ(loja.chamar("agt.info")["chave_publica"], a["chave_publica"]);
  EXPECT_TRUE(db::ler_config(loja.pool(), "agt.chave_privada")->starts_with("mcs1:"));
  loja.entrar_com({"sistema.configuracoes"});
  EXPECT_EQ(loja.erro("agt.info"), "Sem permissão para esta operação.");
}

TEST_F(Agt, ImportarNasDuasFormasPem) {
  agt::ChaveRsa grande = agt::gerar_chave_rsa(2048);
  // An empty erro means that the key is accepted.
  struct Caso {
    std::string nome, pem, erro;
  } casos[] = {
      {"512 bits", teste::kChave512, "A chave tem de ter pelo menos 1024 bits."},
      {"texto", "isto não é uma chave",
       "Chave inválida. Use um ficheiro PEM com a chave privada RSA (BEGIN PRIVATE KEY ou BEGIN RSA PRIVATE KEY)."},
      {"PKCS#8 de 2048 bits", "  " + agt::pem_privada(grande) + "\n", ""},
      {"PKCS#1 de 1024 bits", pem_pkcs1(agt::ler_pkcs8_pem(teste::kChave1024).chave), ""},
  };
  for (const auto& c : casos) {
    if (!c.erro.empty()) {
      EXPECT_EQ(loja.erro("agt.importarChave", {{"pem", c.pem}}), c.erro) << c.nome;
      continue;
    }
    Json r = loja.chamar("agt.importarChave", {{"pem", c.pem}});
    std::string guardada = *db::ler_config(loja.pool(), "agt.chave_privada");
    EXPECT_TRUE(guardada.starts_with("mcs1:")) << c.nome;
    // Whichever form came in, what is stored reads back as PKCS#8.
    std::string pkcs8 = *segredos::decifrar_valor(guardada).valor;
    EXPECT_EQ(agt::pem_publica(agt::ler_pkcs8_pem(pkcs8).chave), r["chave_publica"]) << c.nome;
    Json info = loja.chamar("agt.info");
    EXPECT_EQ(info["chave_origem"], "IMPORTADA");
    EXPECT_EQ(info["chave_importada"], "2025-03-07T10:15:00");
    EXPECT_EQ(info["chave_publica"], r["chave_publica"]);
  }
  // Two of the four cases were accepted: the refused ones left no row, and the second import did
  // not replace the first.
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM agt_chaves WHERE origem = 'IMPORTADA'"), 2);
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'AGT_CHAVE'"), 2);
}

TEST_F(Agt, CertificadoAparado) {
  EXPECT_EQ(loja.chamar("agt.guardarCertificado", {{"certificado", "  123/AGT/2025 "}}), Json(nullptr));
  EXPECT_EQ(loja.chamar("empresa.obter"), Json(nullptr));  // no company yet
  EXPECT_EQ(loja.chamar("agt.info")["certificado"], "123/AGT/2025");
  // No key was imported here. A shop without a certificate reports "0", so storing the certificate
  // makes the difference.
  EXPECT_EQ(loja.chamar("agt.info")["versao_chave"], "1");
}

}  // namespace
}  // namespace mercalo

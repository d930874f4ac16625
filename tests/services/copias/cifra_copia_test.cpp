// The enciphered copy format, checked against its layout with the cipher
// primitives directly.
#include <gtest/gtest.h>

#include "apoio/erro_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "services/copias/cifra_copia.h"

namespace mercalo {
namespace {

using servicos::cifrar_copia;
using servicos::decifrar_copia;
using servicos::e_copia_cifrada;

const std::string kSenhaCopia = "senha-da-pen";
const std::string kNaoCifrada = "O ficheiro não é uma cópia cifrada do Mercalo.";
const std::string kSenhaDaCopiaErrada = "Senha errada (ou cópia danificada).";

// As 7 is odd, i * 7 runs through all 256 byte values, zero included, so code that treated the
// content as text ending at a zero byte would fail.
std::string copia_de_exemplo() {
  std::string r;
  for (int i = 0; i < 5000; ++i) r += char(i * 7);
  return r;
}

TEST(CifraCopia, FormatoLidoPeloDesenho) {
  const std::string claro = copia_de_exemplo();
  const std::string f = cifrar_copia(claro, kSenhaCopia);
  // The fixed overhead is 8 + 16 + 12 + 16 = 52 bytes.
  ASSERT_EQ(f.size(), claro.size() + 52);
  EXPECT_EQ(f.substr(0, 8), "MCCOPIA1");
  // magic, salt(16), nonce(12), ciphertext, tag(16); key by PBKDF2 of 100,000
  // iterations; the magic as associated data.
  std::string chave = pbkdf2_sha256(kSenhaCopia, f.substr(8, 16), 100'000, 32);
  auto aberto = aes256gcm_abrir(chave, f.substr(24, 12), "MCCOPIA1", f.substr(36));
  ASSERT_TRUE(aberto);
  EXPECT_EQ(*aberto, claro);
  // Opening without the associated data must fail, which proves that the magic is covered by the
  // tag.
  EXPECT_FALSE(aes256gcm_abrir(chave, f.substr(24, 12), "", f.substr(36)));
  EXPECT_EQ(decifrar_copia(f, kSenhaCopia), claro);
}

TEST(CifraCopia, VaziaEDuasCifrasDiferentes) {
  std::string vazia = cifrar_copia("", kSenhaCopia);
  EXPECT_EQ(vazia.size(), 52u);
  EXPECT_EQ(decifrar_copia(vazia, kSenhaCopia), "");
  std::string a = cifrar_copia("igual", kSenhaCopia), b = cifrar_copia("igual", kSenhaCopia);
  // Bytes 8 to 35 are the salt and the nonce. They must be new on each call, so equal contents
  // under one password give different files.
  EXPECT_NE(a.substr(8, 28), b.substr(8, 28));
  EXPECT_NE(a.substr(36), b.substr(36));
  EXPECT_EQ(decifrar_copia(a, kSenhaCopia), "igual");
  EXPECT_EQ(decifrar_copia(b, kSenhaCopia), "igual");
}

TEST(CifraCopia, Recusas) {
  const std::string f = cifrar_copia(copia_de_exemplo(), kSenhaCopia);
  // Flips one bit in a fresh copy, leaving f intact for the other cases.
  auto mudar = [&](size_t i) {
    std::string g = f;
    g[i] = char(g[i] ^ 0x01);
    return g;
  };
  // A changed magic or fewer than 52 bytes means the file is not taken for an enciphered copy.
  // Anything later, whether salt, nonce, ciphertext, tag or password, fails authentication, and a
  // single message covers all of these.
  struct Caso {
    std::string nome, ficheiro, senha, erro;
  } casos[] = {
      {"outra senha", f, "outra-senha", kSenhaDaCopiaErrada},
      {"senha com espaços", f, " " + kSenhaCopia, kSenhaDaCopiaErrada},
      {"magia mudada", mudar(0), kSenhaCopia, kNaoCifrada},
      {"sal mudado", mudar(8), kSenhaCopia, kSenhaDaCopiaErrada},
      {"nonce mudado", mudar(30), kSenhaCopia, kSenhaDaCopiaErrada},
      {"cifra mudada", mudar(36 + 100), kSenhaCopia, kSenhaDaCopiaErrada},
      {"tag mudada", mudar(f.size() - 1), kSenhaCopia, kSenhaDaCopiaErrada},
      {"cortada", f.substr(0, f.size() - 1), kSenhaCopia, kSenhaDaCopiaErrada},
      {"51 bytes", f.substr(0, 51), kSenhaCopia, kNaoCifrada},
      {"sem magia", "SQLite format 3" + std::string(100, '\0'), kSenhaCopia, kNaoCifrada},
  };
  for (const auto& c : casos)
    EXPECT_EQ(teste::erro_de([&] { decifrar_copia(c.ficheiro, c.senha); }), c.erro) << c.nome;
}

// The content decides and not the extension: an enciphered c.db is recognised and a plain
// simples.mcc is not. A file of seven bytes, a missing path and a folder all answer false without
// an error.
TEST(CifraCopia, ReconhecidaPelosOitoPrimeirosBytes) {
  teste::PastaTemporaria pasta;
  teste::escrever_ficheiro(pasta / "c.db", cifrar_copia("x", kSenhaCopia));
  teste::escrever_ficheiro(pasta / "curta", "MCCOPIA");
  teste::escrever_ficheiro(pasta / "simples.mcc", "SQLite format 3");
  EXPECT_TRUE(e_copia_cifrada(pasta / "c.db"));
  EXPECT_FALSE(e_copia_cifrada(pasta / "curta"));
  EXPECT_FALSE(e_copia_cifrada(pasta / "simples.mcc"));
  EXPECT_FALSE(e_copia_cifrada(pasta / "nao-existe"));
  EXPECT_FALSE(e_copia_cifrada(pasta.caminho()));
}

}  // namespace
}  // namespace mercalo

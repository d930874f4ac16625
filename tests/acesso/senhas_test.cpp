/*
 * Tests how passwords are hashed, how stored hashes in the Argon2 and PBKDF2 text forms are
 * verified, and which passwords are refused as too short or predictable. The helpers build stored
 * texts straight from the crypto libraries, so verificar_senha is measured against hashes it did
 * not make. The table tests start from a valid text and mostly change one part of it, so a failing
 * row points at one parsing rule.
 */
#include "acesso/senhas.h"

#include <argon2.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>


#include "apoio/senhas_de_teste.h"
#include "core/base64.h"
#include "core/erro.h"

namespace mercalo {
namespace {

using acesso::hash_senha;
using acesso::senha_fraca;
using acesso::verificar_senha;

std::string sem_padding(std::string t) {
  while (!t.empty() && t.back() == '=') t.pop_back();
  return t;
}

// The text with the first `de` replaced by `para`.
std::string trocar(std::string t, std::string_view de, std::string_view para) {
  auto i = t.find(de);
  // With no match the text comes back unchanged; sem_versao relies on this to strip whichever
  // version field is there.
  if (i != std::string::npos) t.replace(i, de.size(), para);
  return t;
}

// Refuses "=" as well, so it also proves there is no padding; an empty text passes, so callers
// check the length apart.
bool so_base64(std::string_view t) {
  for (char c : t)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/') return false;
  return true;
}

std::string b64(std::string_view bytes) { return sem_padding(base64_codificar(bytes)); }

std::string b64_url(std::string_view bytes) {
  std::string t = b64(bytes);
  for (char& c : t) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return t;
}

std::string pbkdf2(std::string_view senha, std::string_view sal, int iteracoes, int n = 32) {
  std::string r(n, '\0');
  PKCS5_PBKDF2_HMAC(senha.data(), int(senha.size()), reinterpret_cast<const unsigned char*>(sal.data()),
                    int(sal.size()), iteracoes, EVP_sha256(), n, reinterpret_cast<unsigned char*>(r.data()));
  return r;
}

// Argon2id, m=64, t=1, p=1 with associated data, written by hand (the
// library's encoder cannot write the data field).
std::string argon2_com_dados(std::string_view senha, std::string sal, std::string dados, std::string& saida) {
  // Sized before its address goes into the context, since a later resize could move the buffer.
  saida.assign(32, '\0');
  std::string pwd(senha);
  // The braces zero the fields not set below, such as the secret, the allocator callbacks and the
  // flags.
  argon2_context ctx{};
  ctx.out = reinterpret_cast<uint8_t*>(saida.data());
  ctx.outlen = 32;
  ctx.pwd = reinterpret_cast<uint8_t*>(pwd.data());
  ctx.pwdlen = uint32_t(pwd.size());
  ctx.salt = reinterpret_cast<uint8_t*>(sal.data());
  ctx.saltlen = uint32_t(sal.size());
  ctx.ad = reinterpret_cast<uint8_t*>(dados.data());
  ctx.adlen = uint32_t(dados.size());
  ctx.t_cost = 1;
  ctx.m_cost = 64;
  ctx.lanes = 1;
  ctx.threads = 1;
  ctx.version = ARGON2_VERSION_13;
  EXPECT_EQ(argon2_ctx(&ctx, Argon2_id), ARGON2_OK);
  // The key id goes into the text but not into the context, so it has no part in the hash.
  return "$argon2id$v=19$m=64,t=1,p=1,keyid=" + b64("chave1") + ",data=" + b64(dados) + "$" + b64(sal) + "$" +
         b64(saida);
}

TEST(Senhas, HashTemAFormaFixaEVerifica) {
  std::string a = hash_senha("Segredo 1º"), b = hash_senha("Segredo 1º");
  EXPECT_NE(a, b);
  const std::string cabeca = "$argon2id$v=19$m=19456,t=2,p=1$";
  ASSERT_EQ(a.substr(0, cabeca.size()), cabeca);
  // Without padding, 22 characters hold a 16-byte salt (128 bits at 6 each) and 43 a 32-byte hash;
  // the 23 also skips the "$" between them.
  std::string sal = a.substr(cabeca.size(), 22), hash = a.substr(cabeca.size() + 23);
  EXPECT_EQ(a[cabeca.size() + 22], '$');
  EXPECT_EQ(hash.size(), 43u);
  EXPECT_TRUE(so_base64(sal) && so_base64(hash)) << a;
  EXPECT_TRUE(verificar_senha("Segredo 1º", a));
  EXPECT_TRUE(verificar_senha("Segredo 1º", b));
  EXPECT_FALSE(verificar_senha("Segredo 1º ", a));
}

// Each run's working memory is mapped for that run and unmapped at its end,
// not left free in the allocator of the thread that ran it; the hash made so
// is the library's own (its verifier accepts it).
TEST(Senhas, MemoriaDeCadaCorridaMapeadaAParteEDesmapeadaNoFim) {
  // Clears the counts left by earlier tests in the same process.
  acesso::repor_corridas_argon2();
  const std::string h = hash_senha("Segredo 1º");
  EXPECT_TRUE(verificar_senha("Segredo 1º", h));
  EXPECT_FALSE(verificar_senha("outra", teste::hash_rapido("abc")));
  const auto c = acesso::corridas_argon2();
  // One hash and two verifications make three runs; the refused password costs a run too, and
  // hash_rapido is not counted.
  EXPECT_EQ(c.feitas, 3u);
  EXPECT_EQ(c.mapeadas, 3u);
  EXPECT_EQ(c.desmapeadas, 3u);
  const std::string senha = "Segredo 1º";
  EXPECT_EQ(argon2id_verify(h.c_str(), senha.data(), senha.size()), ARGON2_OK);
}

TEST(Senhas, Argon2LidoDoTextoGuardado) {
  const std::string s = "abc123";
  std::string v19 = teste::hash_rapido(s, Argon2_id, ARGON2_VERSION_13);
  std::string v16 = teste::hash_rapido(s, Argon2_id, ARGON2_VERSION_10);
  auto sem_versao = [](std::string t) { return trocar(trocar(t, "$v=19", ""), "$v=16", ""); };
  std::string saida;
  std::string com_dados = argon2_com_dados(s, "sal-de-dezasseis", "contexto", saida);
  // The same hash bytes without the data field: verifying then hashes without that data, gets
  // another result and must refuse.
  std::string sem_dados = "$argon2id$v=19$m=64,t=1,p=1$" + b64("sal-de-dezasseis") + "$" + b64(saida);
  struct Caso {
    std::string guardado;
    bool certo;
  } casos[] = {
      {v19, true},
      {teste::hash_rapido(s, Argon2_i), true},
      {teste::hash_rapido(s, Argon2_d), true},
      {teste::hash_rapido(s, Argon2_id, ARGON2_VERSION_13, 128, 3, 2), true},
      {v16, true},
      {sem_versao(v19), true},   // no version field means 19
      {sem_versao(v16), false},  // ... so a version-16 hash needs its field
      {com_dados, true},         // the data field is hashed; the key id only names a key
      {sem_dados, false},
      {trocar(v19, "argon2id", "argon2x"), false},
      {v19.substr(1), false},
      {v19 + "$", false},
      {trocar(v19, "v=19", "v=18"), false},
      {trocar(v19, "m=64", "m=64,z=1"), false},
      {trocar(v19, "m=64", "m=64,m=64"), false},
      {v19.substr(0, v19.rfind('$')), false},  // no hash
      {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(verificar_senha(s, c.guardado), c.certo) << c.guardado;
  EXPECT_FALSE(verificar_senha("abc124", v19));
  EXPECT_FALSE(verificar_senha("abc124", com_dados));
}

TEST(Senhas, Pbkdf2) {
  // The two last bytes make the alphabets differ: the salt is "c2Fs//4" in standard base64 and
  // "c2Fs__4" in the URL form.
  const std::string sal = "sal\xff\xfe", senha = "palavra";
  // The count written and the count used are separate arguments, so the text can be malformed
  // while the hash stays right.
  auto texto = [&](std::string iter, int n_iter) {
    return "pbkdf2-sha256$" + iter + "$" + b64_url(sal) + "$" + b64_url(pbkdf2(senha, sal, n_iter));
  };
  std::string h = b64_url(pbkdf2(senha, sal, 10000));
  // Counts from 10000 to 1000000 are accepted, both ends included. For the leftover-bits row: 32
  // bytes are 256 bits, 42 characters carry 252 and the last carries 4 plus two bits that must be
  // zero; "B" is 000001, so it sets one of them.
  struct Caso {
    std::string guardado;
    bool certo;
  } casos[] = {
      {texto("10000", 10000), true},
      {texto("+10000", 10000), true},
      {texto("1000000", 1000000), true},
      {texto("9999", 9999), false},
      {texto("1000001", 1000001), false},  // the right hash, refused for its count
      {texto("", 10000), false},
      {texto("+", 10000), false},
      {texto("10000 ", 10000), false},
      {"pbkdf2-sha256$10000$$" + b64_url(pbkdf2(senha, "", 10000)), true},  // the salt may be empty
      {"pbkdf2-sha256$10000$" + b64_url(sal) + "$" + b64_url(pbkdf2(senha, sal, 10000, 40)), true},
      {"pbkdf2-sha256$10000$" + b64_url(sal) + "$", false},
      {"pbkdf2-sha256$10000$" + b64(sal) + "$" + h, false},  // "+" or "/" of the standard alphabet
      {"pbkdf2-sha256$10000$" + b64_url(sal) + "$" + h + "=", false},
      {"pbkdf2-sha256$10000$" + b64_url(sal) + "$" + h + "$", false},
      {"pbkdf2-sha256$10000$" + b64_url(sal) + "$" + h.substr(0, h.size() - 1) + "B", false},  // leftover bits
      {"pbkdf2-sha256$10000$x$" + b64_url(sal) + "$" + h, false},
      {"pbkdf2-sha256$", false},
  };
  ASSERT_NE(b64(sal), b64_url(sal));
  for (const auto& c : casos) EXPECT_EQ(verificar_senha(senha, c.guardado), c.certo) << c.guardado;
  EXPECT_FALSE(verificar_senha("Palavra", texto("10000", 10000)));
}

TEST(Senhas, SenhaFraca) {
  const std::string curta = "A senha deve ter pelo menos 6 caracteres.";
  const std::string previsivel = "Escolha uma senha menos previsível.";
  // Length is counted in characters and comes before the repetition rule: "ççççç" has ten bytes
  // and one repeated letter, yet is refused as too short at five.
  struct Caso {
    std::string senha;
    uint64_t minimo;
    std::string erro;  // empty: passes
  } casos[] = {
      {"abcde", 6, curta},
      {"aaaaaa", 6, previsivel},
      {"      ", 6, previsivel},
      {"\xc2\xa0\xc2\xa0\xc2\xa0\xc2\xa0\xc2\xa0\xc2\xa0", 6, previsivel},  // no-break spaces
      {"ççççç", 6, curta},                                                    // ten bytes, five characters
      {"éééééé", 6, previsivel},
      {"aaaaab", 6, ""},
      {"áéíóú1", 6, ""},
      {"   a", 4, ""},
      {"abc", 4, "A senha deve ter pelo menos 4 caracteres."},
  };
  for (const auto& c : casos) {
    try {
      senha_fraca(c.senha, c.minimo);
      // Reached only when senha_fraca did not throw, so it fails a row that expected a message.
      EXPECT_EQ("", c.erro) << c.senha;
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), c.erro) << c.senha;
    }
  }
}

}  // namespace
}  // namespace mercalo

/*
 * Wraps OpenSSL's digests, HMAC, Ed25519 verification, random generator, PBKDF2 and AES-256-GCM
 * behind functions that take string views and hold no state between calls. Contexts and keys are
 * owned by unique_ptr, so they are freed on each return and throw. Internal failures are mostly
 * thrown as errors, while outcomes that depend on the input, such as an unreadable file, a refused
 * signature or a tag that does not match, come back as none or false.
 */
#include "core/cripto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <fstream>
#include <memory>
#include <vector>

#include "core/erro.h"

namespace mercalo {

namespace {
// The buffer has room for the largest digest OpenSSL produces; n receives the real length, 32
// bytes for SHA-256 and 48 for SHA-384, and the result is cut to it.
std::string digerir(const EVP_MD* md, std::string_view dados) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(dados.data(), dados.size(), out, &n, md, nullptr) != 1) throw erro_msg("Falha ao calcular o resumo.");
  return std::string(reinterpret_cast<char*>(out), n);
}
}  // namespace

std::string sha256(std::string_view dados) { return digerir(EVP_sha256(), dados); }
std::string sha384(std::string_view dados) { return digerir(EVP_sha384(), dados); }

// Unlike the digests of text, this one reports a failure of OpenSSL as none too, so the caller
// cannot tell it from a file that did not open.
std::optional<std::string> sha256_do_ficheiro(const std::filesystem::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!f || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> bloco(1 << 16);
  // The last read usually comes up short and sets the fail bit, which ends the loop, so the bytes
  // it did get are taken from gcount. An empty file adds nothing and gives the digest of no bytes.
  while (f) {
    f.read(bloco.data(), std::streamsize(bloco.size()));
    if (f.gcount() > 0 && EVP_DigestUpdate(ctx.get(), bloco.data(), size_t(f.gcount())) != 1) return std::nullopt;
  }
  // Reaching the end also sets the fail bit; bad() is what tells a read error from a finished
  // file, and keeps the digest of a partial read from being returned.
  if (f.bad()) return std::nullopt;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out, &n) != 1) return std::nullopt;
  return std::string(reinterpret_cast<char*>(out), n);
}
std::string blake2b512(std::string_view dados) { return digerir(EVP_blake2b512(), dados); }

bool ed25519_verificar(std::string_view publica, std::string_view assinatura, std::string_view mensagem) {
  if (publica.size() != 32 || assinatura.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publica.data()),
                                  publica.size()),
      &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 hashes the message itself, hence no digest in the init and a single call over the
  // whole message. The chain stops at the first failure, so a null key or context is not used.
  bool valida = chave && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, chave.get()) == 1 &&
                EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(assinatura.data()),
                                 assinatura.size(), reinterpret_cast<const unsigned char*>(mensagem.data()),
                                 mensagem.size()) == 1;
  if (!valida) ERR_clear_error();  // a refused signature leaves nothing in this thread's error queue
  return valida;
}

std::string bytes_aleatorios(size_t n) {
  std::string r(n, '\0');
  if (n && RAND_bytes(reinterpret_cast<unsigned char*>(r.data()), int(n)) != 1)
    throw erro_msg("O gerador de números aleatórios do sistema falhou.");
  return r;
}

std::string hmac_sha256(std::string_view chave, std::string_view dados) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // An empty view may carry a null pointer; this byte gives it a valid address and is not read, as
  // the length passed is zero.
  static const unsigned char vazio = 0;
  if (!HMAC(EVP_sha256(), chave.empty() ? static_cast<const void*>(&vazio) : chave.data(), int(chave.size()),
            dados.empty() ? &vazio : reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), out, &n))
    throw erro_msg("Falha ao calcular o HMAC-SHA256.");
  return std::string(reinterpret_cast<char*>(out), n);
}

void texto_aleatorio(size_t n, std::string& destino) {
  static constexpr std::string_view kAlfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  destino.reserve(destino.size() + n);
  // n goes down only when a draw is accepted, so exactly n characters are appended however many
  // are drawn again. If the generator throws, those already appended stay in destino.
  while (n > 0) {
    std::string b = bytes_aleatorios(4);
    uint32_t v = (uint32_t(uint8_t(b[0])) << 24) | (uint32_t(uint8_t(b[1])) << 16) | (uint32_t(uint8_t(b[2])) << 8) |
                 uint32_t(uint8_t(b[3]));
    // 62 and 63 in the six high bits would bias the draw: drawn again.
    if ((v >> 27) == 0x1F) continue;
    // The six high bits, now 0 to 61, pick the character: a first byte of 0x04 gives index 1, 'B'.
    destino.push_back(kAlfabeto[v >> 26]);
    --n;
  }
}

}  // namespace mercalo

namespace mercalo {

namespace {
using CtxCifra = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
const unsigned char* bytes_de(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes_de(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }
[[noreturn]] void falha_aes_gcm() { throw erro_msg("Falha interna da cifra AES-256-GCM."); }

// Returns a context ready for the text itself. The order matters: the cipher is chosen first, then
// the nonce length, and only then are key and nonce loaded. The associated data goes in before any
// text, with a null output because it is authenticated but not encrypted.
CtxCifra iniciar_aes_gcm(bool cifrar, std::string_view chave, std::string_view nonce, std::string_view associados) {
  if (chave.size() != 32 || nonce.size() != kNonceAesGcm) falha_aes_gcm();
  CtxCifra ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0;
  auto init = cifrar ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  auto update = cifrar ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  if (!ctx || init(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceAesGcm), nullptr) != 1 ||
      init(ctx.get(), nullptr, nullptr, bytes_de(chave), bytes_de(nonce)) != 1 ||
      (!associados.empty() && update(ctx.get(), nullptr, &n, bytes_de(associados), int(associados.size())) != 1))
    falha_aes_gcm();
  return ctx;
}
}  // namespace

std::string pbkdf2_sha256(std::string_view senha, std::string_view sal, int iteracoes, size_t tamanho) {
  std::string r(tamanho, '\0');
  static const unsigned char vazio = 0;  // an empty salt still needs a valid pointer
  if (PKCS5_PBKDF2_HMAC(senha.data(), int(senha.size()), sal.empty() ? &vazio : bytes_de(sal), int(sal.size()), iteracoes, EVP_sha256(),
                        int(tamanho), bytes_de(r)) != 1)
    throw erro_msg("Falha interna do PBKDF2.");
  return r;
}

// The nonce is the caller's to choose and is not part of the result, so it must be kept for
// opening. It must not be used twice under the same key, or GCM's guarantees are lost.
std::string aes256gcm_selar(std::string_view chave, std::string_view nonce, std::string_view associados,
                            std::string_view claro) {
  CtxCifra ctx = iniciar_aes_gcm(true, chave, nonce, associados);
  // GCM ciphertext is as long as its plaintext, so one buffer takes both parts: 5 bytes of
  // plaintext give 21, with the tag at offset 5.
  std::string r(claro.size() + kTagAesGcm, '\0');
  int n = 0;
  if (!claro.empty() && EVP_EncryptUpdate(ctx.get(), bytes_de(r), &n, bytes_de(claro), int(claro.size())) != 1)
    falha_aes_gcm();
  // The tag can be read only after the final step, which in GCM writes no bytes and so takes a
  // null output.
  if (EVP_EncryptFinal_ex(ctx.get(), nullptr, &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagAesGcm), bytes_de(r) + claro.size()) != 1)
    falha_aes_gcm();
  return r;
}

std::optional<std::string> aes256gcm_abrir(std::string_view chave, std::string_view nonce,
                                           std::string_view associados, std::string_view selado) {
  // Too short to hold a tag is treated like a tag that does not match. Exactly 16 bytes is a
  // sealed empty text, and its tag is still checked.
  if (selado.size() < kTagAesGcm) return std::nullopt;
  CtxCifra ctx = iniciar_aes_gcm(false, chave, nonce, associados);
  auto cifrado = selado.substr(0, selado.size() - kTagAesGcm);
  // A copy, because the control call below takes a pointer to non-const bytes.
  std::string tag(selado.substr(cifrado.size()));
  std::string claro(cifrado.size(), '\0');
  int n = 0;
  if (!cifrado.empty() &&
      EVP_DecryptUpdate(ctx.get(), bytes_de(claro), &n, bytes_de(cifrado), int(cifrado.size())) != 1)
    falha_aes_gcm();
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagAesGcm), bytes_de(tag)) != 1) falha_aes_gcm();
  // The tag set above is compared here, after the text has been decrypted; until this succeeds the
  // plaintext is unauthenticated and must not leave the function.
  if (EVP_DecryptFinal_ex(ctx.get(), nullptr, &n) != 1) return std::nullopt;
  return claro;
}

}  // namespace mercalo

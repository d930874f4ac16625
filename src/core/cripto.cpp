#include "core/cripto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "core/erro.h"

namespace mercalo {

namespace {
std::string digerir(const EVP_MD* md, std::string_view dados) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(dados.data(), dados.size(), out, &n, md, nullptr) != 1) throw erro_msg("Falha ao calcular o resumo.");
  return std::string(reinterpret_cast<char*>(out), n);
}
}  // namespace

std::string sha256(std::string_view dados) { return digerir(EVP_sha256(), dados); }
std::string sha384(std::string_view dados) { return digerir(EVP_sha384(), dados); }

std::string bytes_aleatorios(size_t n) {
  std::string r(n, '\0');
  if (n && RAND_bytes(reinterpret_cast<unsigned char*>(r.data()), int(n)) != 1)
    throw erro_msg("O gerador de números aleatórios do sistema falhou.");
  return r;
}

std::string pbkdf2_sha256(std::string_view senha, std::string_view sal, int iteracoes, size_t n) {
  std::string chave(n, '\0');
  static const unsigned char vazio = 0;
  const unsigned char* s = sal.empty() ? &vazio : reinterpret_cast<const unsigned char*>(sal.data());
  if (PKCS5_PBKDF2_HMAC(senha.data(), int(senha.size()), s, int(sal.size()), iteracoes, EVP_sha256(), int(n),
                        reinterpret_cast<unsigned char*>(chave.data())) != 1)
    throw erro_msg("Falha interna da derivação da chave.");
  return chave;
}

namespace {

constexpr size_t kNonceGcm = 12, kTagGcm = 16;
using CtxCifra = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes_de(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes_de(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

[[noreturn]] void falha_da_cifra() { throw erro_msg("Falha interna da cifra."); }

// Sets up the context for one message: cipher, nonce length, key, nonce and
// the associated data.
void preparar_gcm(EVP_CIPHER_CTX* ctx, bool cifrar, std::string_view chave, std::string_view nonce,
                  std::string_view associados) {
  if (chave.size() != 32 || nonce.size() != kNonceGcm) falha_da_cifra();
  int n = 0;
  if (EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, cifrar) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(kNonceGcm), nullptr) != 1 ||
      EVP_CipherInit_ex(ctx, nullptr, nullptr, bytes_de(chave), bytes_de(nonce), cifrar) != 1 ||
      (!associados.empty() && EVP_CipherUpdate(ctx, nullptr, &n, bytes_de(associados), int(associados.size())) != 1))
    falha_da_cifra();
}

}  // namespace

std::string aes256gcm_cifrar(std::string_view chave, std::string_view nonce, std::string_view associados,
                             std::string_view claro) {
  CtxCifra ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) falha_da_cifra();
  preparar_gcm(ctx.get(), true, chave, nonce, associados);
  std::string r(claro.size() + kTagGcm, '\0');
  int n = 0;
  if (!claro.empty() && EVP_CipherUpdate(ctx.get(), bytes_de(r), &n, bytes_de(claro), int(claro.size())) != 1)
    falha_da_cifra();
  if (EVP_CipherFinal_ex(ctx.get(), nullptr, &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagGcm), bytes_de(r) + claro.size()) != 1)
    falha_da_cifra();
  return r;
}

std::optional<std::string> aes256gcm_decifrar(std::string_view chave, std::string_view nonce,
                                              std::string_view associados, std::string_view cifrado_e_tag) {
  if (cifrado_e_tag.size() < kTagGcm) return std::nullopt;
  auto cifrado = cifrado_e_tag.substr(0, cifrado_e_tag.size() - kTagGcm);
  std::string tag(cifrado_e_tag.substr(cifrado.size()));
  CtxCifra ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) falha_da_cifra();
  preparar_gcm(ctx.get(), false, chave, nonce, associados);
  std::string claro(cifrado.size(), '\0');
  int n = 0;
  if (!cifrado.empty() && EVP_CipherUpdate(ctx.get(), bytes_de(claro), &n, bytes_de(cifrado), int(cifrado.size())) != 1)
    falha_da_cifra();
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagGcm), bytes_de(tag)) != 1) falha_da_cifra();
  if (EVP_CipherFinal_ex(ctx.get(), nullptr, &n) != 1) return std::nullopt;
  return claro;
}

}  // namespace mercalo

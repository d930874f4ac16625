#include "core/cripto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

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

}  // namespace mercalo

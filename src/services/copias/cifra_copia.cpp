/*
 * Enciphers a backup copy under a password and opens it again. Both directions derive the key from
 * the password and the salt carried in the file, and both pass the magic as associated data, so
 * the tag covers it too.
 */
#include "services/copias/cifra_copia.h"

#include <fstream>

#include "core/cripto.h"
#include "core/erro.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kMagiaCopia = "MCCOPIA1";
constexpr size_t kSalCopia = 16, kNonceCopia = 12, kTagCopia = 16;
constexpr size_t kMinimoCopiaCifrada = 8 + kSalCopia + kNonceCopia + kTagCopia;  // 52
// The count is not stored in the file: changing it would leave existing copies impossible to open.
constexpr int kIteracoesCopia = 100'000;

std::string chave_da_copia(std::string_view senha, std::string_view sal) {
  return pbkdf2_sha256(senha, sal, kIteracoesCopia, 32);
}

}  // namespace

std::string cifrar_copia(std::string_view claro, std::string_view senha) {
  std::string sal = bytes_aleatorios(kSalCopia);
  std::string nonce = bytes_aleatorios(kNonceCopia);
  std::string r;
  r.reserve(claro.size() + kMinimoCopiaCifrada);
  r.append(kMagiaCopia).append(sal).append(nonce);
  r += aes256gcm_selar(chave_da_copia(senha, sal), nonce, kMagiaCopia, claro);
  return r;
}

std::string decifrar_copia(std::string_view ficheiro, std::string_view senha) {
  // The minimum is the size of an enciphered empty copy, and it keeps the offsets below within the
  // file.
  if (ficheiro.size() < kMinimoCopiaCifrada || !ficheiro.starts_with(kMagiaCopia))
    throw erro_msg("O ficheiro não é uma cópia cifrada do Mercalo.");
  auto sal = ficheiro.substr(8, kSalCopia);
  auto nonce = ficheiro.substr(8 + kSalCopia, kNonceCopia);
  // Ciphertext and tag start at 8 + 16 + 12 = 36. A wrong password and an altered byte fail the
  // same tag check, hence one sentence for both.
  auto claro =
      aes256gcm_abrir(chave_da_copia(senha, sal), nonce, kMagiaCopia, ficheiro.substr(8 + kSalCopia + kNonceCopia));
  if (!claro) throw erro_msg("Senha errada (ou cópia danificada).");
  return std::move(*claro);
}

bool e_copia_cifrada(const std::filesystem::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  char inicio[8];
  if (!f.read(inicio, sizeof inicio)) return false;
  return std::string_view(inicio, sizeof inicio) == kMagiaCopia;
}

}  // namespace mercalo::servicos

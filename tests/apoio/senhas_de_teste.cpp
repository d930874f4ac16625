/*
 * Encodes an Argon2 hash of a secret with a fresh random salt, so two calls with the same secret
 * give different texts.
 */
#include "apoio/senhas_de_teste.h"

#include <stdexcept>

#include "core/cripto.h"

namespace mercalo::teste {

std::string hash_rapido(std::string_view segredo, argon2_type tipo, uint32_t versao, uint32_t m, uint32_t t,
                        uint32_t p) {
  std::string sal = bytes_aleatorios(16);
  std::string saida(32, '\0');
  std::string texto(argon2_encodedlen(t, m, p, 16, 32, tipo) + 8, '\0');
  int rc = argon2_hash(t, m, p, segredo.data(), segredo.size(), sal.data(), sal.size(), saida.data(), saida.size(),
                       texto.data(), texto.size(), tipo, versao);
  if (rc != ARGON2_OK) throw std::runtime_error(argon2_error_message(rc));
  // Drops the terminator and the spare room after it, leaving only the encoded text.
  texto.resize(texto.find('\0'));
  return texto;
}

}  // namespace mercalo::teste

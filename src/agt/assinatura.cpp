/*
 * Builds the text to sign, signs or verifies it through the RSA functions with Base64 around the
 * raw bytes, and picks the control characters out of the result.
 */
#include "agt/assinatura.h"

#include <algorithm>

#include "core/base64.h"
#include "core/dinheiro.h"
#include "core/unicode.h"

namespace mercalo::agt {

std::string texto_assinado(std::string_view data_emissao, std::string_view data_hora, std::string_view numero_doc,
                           int64_t total, std::string_view hash_anterior) {
  std::string t;
  t.reserve(64 + hash_anterior.size());
  // Field order and separators are part of what is signed: changing either makes signatures
  // already issued fail to verify.
  t.append(data_emissao).append(";").append(data_hora).append(";").append(numero_doc).append(";");
  t.append(formatar_centimos(total)).append(";").append(hash_anterior);
  return t;
}

std::string assinar_rsa_sha1(const ChaveRsa& chave, std::string_view texto) {
  return base64_codificar(assinar_sha1(chave, texto));
}

bool verificar_rsa_sha1(const ChaveRsa& chave, std::string_view texto, std::string_view assinatura_base64) {
  // A signature that does not decode is a plain mismatch, and the key is not used.
  auto octetos = base64_decodificar(assinatura_base64);
  return octetos && verificar_sha1(chave, texto, *octetos);
}

std::string caracteres_controlo(std::string_view assinatura) {
  // Positions count characters: walk the UTF-8 text character by character.
  std::string r;
  size_t caracter = 0;
  // Stops after index 30, so indexes 0, 10, 20 and 30 are taken; a text of 15 characters gives
  // two.
  for (size_t i = 0, n = 0; i < assinatura.size() && caracter <= 30; i += n, ++caracter) {
    ler_caracter_utf8(assinatura, i, n);
    if (caracter % 10 == 0) r.append(assinatura.substr(i, n));
  }
  return r;
}

}  // namespace mercalo::agt

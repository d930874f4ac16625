// The document signature: the signed text, its RSA-SHA1 signature in Base64
// and the four control characters printed on documents.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "agt/rsa.h"

namespace mercalo::agt {

// "data_emissao;data_hora;numero_doc;total;previous signature", the total
// written by formatar_centimos; the first document of a series has an empty
// previous signature, so its text ends with ";".
std::string texto_assinado(std::string_view data_emissao, std::string_view data_hora, std::string_view numero_doc,
                           int64_t total, std::string_view hash_anterior);

// PKCS #1 v1.5 with SHA-1 over the UTF-8 bytes of the text, in standard
// Base64 without line breaks (172 characters for a 1024-bit key).
std::string assinar_rsa_sha1(const ChaveRsa& chave, std::string_view texto);

// Whether a Base64 signature verifies over the text under the (public) key.
bool verificar_rsa_sha1(const ChaveRsa& chave, std::string_view texto, std::string_view assinatura_base64);

// Characters 1, 11, 21 and 31 of the signature (counted from 1), skipping
// positions beyond its end.
std::string caracteres_controlo(std::string_view assinatura_base64);

}  // namespace mercalo::agt

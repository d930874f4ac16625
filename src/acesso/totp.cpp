/*
 * Turns the clock into a step number, and a secret with a step into six digits to compare with
 * what was typed. conferir_totp cleans the typed text and tries three steps through codigo_totp,
 * which computes each code with valor_hotp. Those functions take the secret as raw bytes; the
 * base32 pair converts it to and from text. Nothing is remembered here: the caller has to keep the
 * accepted step and pass it back as `ultimo`.
 */
#include "acesso/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>

#include "core/erro.h"
#include "core/relogio.h"
#include "core/unicode.h"

namespace mercalo::acesso {

namespace {

constexpr std::string_view kAlfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

}  // namespace

int64_t passo_totp() {
  int64_t ms = agora_ms();
  // Integer division truncates toward zero, so negative times are rounded away from it to get a
  // true floor: -1 ms gives second -1, then step -1.
  int64_t s = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return s >= 0 ? s / 30 : -((-s + 29) / 30);
}

std::string valor_hotp(std::string_view segredo, int64_t passo) {
  unsigned char mensagem[8];
  uint64_t v = static_cast<uint64_t>(passo);
  // HOTP hashes the step as eight bytes, most significant first, so they are filled from the last
  // backwards.
  for (int i = 7; i >= 0; --i, v >>= 8) mensagem[i] = static_cast<unsigned char>(v & 0xFF);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  if (!HMAC(EVP_sha1(), segredo.data(), static_cast<int>(segredo.size()), mensagem, sizeof mensagem, mac, &tamanho) ||
      tamanho != 20)
    throw erro_msg("Falhou o cálculo do código de dois passos.");
  // The offset is 0 to 15, so the four bytes read end at index 18 at the latest, inside the
  // 20-byte MAC. Masking the top bit keeps the number within 31 bits.
  const int o = mac[19] & 0x0F;
  const uint32_t n = (uint32_t(mac[o] & 0x7F) << 24) | (uint32_t(mac[o + 1]) << 16) | (uint32_t(mac[o + 2]) << 8) |
                     uint32_t(mac[o + 3]);
  char texto[8];
  std::snprintf(texto, sizeof texto, "%06u", n % 1'000'000u);
  return texto;
}

bool codigo_totp(std::string_view segredo, int64_t passo, std::optional<int64_t> ultimo, std::string_view digitos) {
  // Refusing the last accepted step itself stops a code from being used twice: with `ultimo` 100,
  // steps 99 and 100 fail and 101 can still match.
  if (ultimo && passo <= *ultimo) return false;
  return valor_hotp(segredo, passo) == digitos;
}

Conferencia conferir_totp(std::string_view segredo, std::string_view codigo, std::optional<int64_t> ultimo,
                          int64_t atual) {
  const std::string digitos = apenas_digitos(codigo);
  if (digitos.size() != 6) return {};
  for (int64_t passo : {atual - 1, atual, atual + 1})
    if (codigo_totp(segredo, passo, ultimo, digitos)) return {true, passo};
  return {};
}

std::string apenas_digitos(std::string_view texto) {
  std::string r;
  for (char c : texto)
    if (c >= '0' && c <= '9') r.push_back(c);
  return r;
}

std::string base32_codificar(std::string_view bytes) {
  std::string r;
  uint32_t acumulado = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    // Old bits fall off the top harmlessly: at most 4 are pending when 8 more arrive.
    acumulado = (acumulado << 8) | b;
    bits += 8;
    while (bits >= 5) {
      r.push_back(kAlfabeto[(acumulado >> (bits - 5)) & 0x1F]);
      bits -= 5;
    }
  }
  // Leftover bits are padded with zeros on the right: the single byte 0xFF gives "7", then 111
  // becomes 11100 (28), so "74".
  if (bits > 0) r.push_back(kAlfabeto[(acumulado << (5 - bits)) & 0x1F]);
  return r;
}

std::optional<std::string> base32_descodificar(std::string_view texto) {
  std::string r;
  uint32_t acumulado = 0;
  int bits = 0;
  for (size_t i = 0, n = 0; i < texto.size(); i += n) {
    char32_t c = ler_caracter_utf8(texto, i, n);
    if (c == U'-' || c == U'=' || espaco_unicode(c)) continue;
    if (c >= U'a' && c <= U'z') c -= 32;
    // Must come before the cast to char, which could cut a wider character down to a valid letter.
    if (c > 0x7F) return std::nullopt;
    size_t v = kAlfabeto.find(static_cast<char>(c));
    if (v == std::string_view::npos) return std::nullopt;
    acumulado = (acumulado << 5) | uint32_t(v);
    bits += 5;
    if (bits >= 8) {
      r.push_back(static_cast<char>((acumulado >> (bits - 8)) & 0xFF));
      bits -= 8;
    }
  }
  return r;
}

}  // namespace mercalo::acesso

/*
 * Turns bytes into Base64 text and back by table lookup, three bytes to four characters at a time.
 * The inverse table is built at compile time from the encoder's own alphabet, so the two
 * directions cannot disagree. The URL forms only swap two characters and drop or restore the
 * padding around the standard functions, and so share the decoder's strictness.
 */
#include "core/base64.h"

#include <array>

namespace mercalo {

namespace {
constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 marks a byte outside the alphabet. '=' is one of those, so padding in the wrong place is
// refused by the lookup itself.
constexpr std::array<int8_t, 256> tabela_inversa() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlfabeto[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kInversa = tabela_inversa();
}  // namespace

std::string base64_codificar(std::string_view b) {
  std::string r;
  r.reserve((b.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < b.size(); i += 3) {
    uint32_t v = (uint8_t(b[i]) << 16) | (uint8_t(b[i + 1]) << 8) | uint8_t(b[i + 2]);
    r += kAlfabeto[v >> 18];
    r += kAlfabeto[(v >> 12) & 63];
    r += kAlfabeto[(v >> 6) & 63];
    r += kAlfabeto[v & 63];
  }
  // One or two bytes may be left over: "M" (0x4D) is shifted to 0x4D0000, whose top two groups of
  // six bits are 19 and 16, giving "TQ==".
  size_t resto = b.size() - i;
  if (resto == 1) {
    uint32_t v = uint8_t(b[i]) << 16;
    r += kAlfabeto[v >> 18];
    r += kAlfabeto[(v >> 12) & 63];
    r += "==";
  } else if (resto == 2) {
    uint32_t v = (uint8_t(b[i]) << 16) | (uint8_t(b[i + 1]) << 8);
    r += kAlfabeto[v >> 18];
    r += kAlfabeto[(v >> 12) & 63];
    r += kAlfabeto[(v >> 6) & 63];
    r += '=';
  }
  return r;
}

std::optional<std::string> base64_decodificar(std::string_view t) {
  if (t.size() % 4 != 0) return std::nullopt;
  std::string r;
  r.reserve(t.size() / 4 * 3);
  for (size_t i = 0; i < t.size(); i += 4) {
    bool ultimo = i + 4 == t.size();
    int pad = 0;
    if (ultimo) pad = (t[i + 3] == '=') + (t[i + 2] == '=' && t[i + 3] == '=');
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      // A padded place still shifts in six zero bits, so v holds 24 bits in each case and the
      // bytes below sit at the same positions.
      if (k >= 4 - pad) {
        v <<= 6;
        continue;
      }
      int8_t d = kInversa[static_cast<unsigned char>(t[i + k])];
      if (d < 0) return std::nullopt;
      v = (v << 6) | uint32_t(d);
    }
    r += char(v >> 16);
    if (pad < 2) r += char((v >> 8) & 0xFF);
    if (pad < 1) r += char(v & 0xFF);
    // Bits the padding leaves unused must be zero, as the encoder writes them.
    if ((pad == 1 && (v & 0xFF)) || (pad == 2 && (v & 0xFFFF))) return std::nullopt;
  }
  return r;
}

std::string base64url_codificar(std::string_view bytes) {
  std::string r = base64_codificar(bytes);
  while (!r.empty() && r.back() == '=') r.pop_back();
  for (char& c : r) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return r;
}

std::optional<std::string> base64url_decodificar(std::string_view texto) {
  std::string t(texto);
  for (char& c : t) {
    // Refused before the swap, after which they would look like characters translated from '-' and
    // '_'.
    if (c == '+' || c == '/' || c == '=') return std::nullopt;
    c = c == '-' ? '+' : c == '_' ? '/' : c;
  }
  while (t.size() % 4 != 0) t += '=';
  // A length of 4n+1 has been given three '=', of which the decoder takes two as padding; the
  // third fails its lookup.
  return base64_decodificar(t);
}

}  // namespace mercalo

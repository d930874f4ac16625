/*
 * Normalises tax numbers and tests their format; normalising comes first, because nif_valido
 * refuses lower-case letters and inner separators.
 */
#include "services/entidades/entidades_nif.h"

#include "core/unicode.h"

namespace mercalo::servicos {

namespace {

bool digito(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> normalizar_nif(const std::optional<std::string>& nif) {
  if (!nif) return std::nullopt;
  std::string limpo;
  for (size_t i = 0; i < nif->size();) {
    size_t n;
    const char32_t c = ler_caracter_utf8(*nif, i, n);
    // Copies the whole character, n bytes, so multi-byte text is never split.
    if (!espaco_unicode(c) && c != '-' && c != '.') limpo.append(*nif, i, n);
    i += n;
  }
  return maiusculas_unicode(limpo);
}

bool nif_valido(std::string_view nif) {
  const std::string_view t = aparar_unicode(nif);
  if (t == kNifGenerico) return true;
  // Both valid forms are ASCII, so bytes are characters here.
  if (t.size() == 10) {
    for (char c : t)
      if (!digito(c)) return false;
    return true;
  }
  if (t.size() == 14) {
    for (size_t i = 0; i < 14; ++i) {
      // In "001234567LA041" indexes 9 and 10 hold "LA"; the other twelve must be digits.
      const bool ok = (i >= 9 && i < 11) ? (t[i] >= 'A' && t[i] <= 'Z') : digito(t[i]);
      if (!ok) return false;
    }
    return true;
  }
  return false;
}

}  // namespace mercalo::servicos

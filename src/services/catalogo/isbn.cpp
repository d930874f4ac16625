/*
 * Recognises ISBNs written with or without spaces and hyphens, and turns valid ones into 13 plain
 * digits. It also supplies the GS1 check digit that ISBN-13 shares with GTINs.
 */
#include "services/catalogo/isbn.h"

#include "core/texto.h"

namespace mercalo::servicos {

namespace {

std::string sem_espacos_nem_hifens(std::string_view t) {
  std::string r;
  for (char c : t)
    if (c != ' ' && c != '-') r += c;
  return r;
}

bool isbn13(std::string_view t) {
  return t.size() == 13 && so_digitos(t) && (t.starts_with("978") || t.starts_with("979"));
}

}  // namespace

// Expects digits only, without the check digit. Weights run 3, 1, 3 from the right, so the length
// does not matter: "978013468599" sums to 129 and gives 1. The last modulo turns 10 into 0.
int digito_controlo_gs1(std::string_view digitos) {
  int soma = 0;
  const size_t n = digitos.size();
  for (size_t i = 0; i < n; ++i) soma += (digitos[n - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
  return (10 - soma % 10) % 10;
}

// Tests the shape only; a wrong check digit still passes.
bool isbn_valido(std::string_view texto) {
  const std::string t = sem_espacos_nem_hifens(texto);
  if (isbn13(t)) return true;
  if (t.size() != 10 || !so_digitos(std::string_view(t).substr(0, 9))) return false;
  const char u = t[9];
  return (u >= '0' && u <= '9') || u == 'X' || u == 'x';
}

std::optional<std::string> normalizar_isbn(std::string_view texto) {
  std::string t = maiusculas_ascii(sem_espacos_nem_hifens(texto));
  if (isbn13(t)) {
    if (digito_controlo_gs1(std::string_view(t).substr(0, 12)) != t[12] - '0') return std::nullopt;
    return t;
  }
  if (t.size() != 10 || !so_digitos(std::string_view(t).substr(0, 9))) return std::nullopt;
  int ultimo;
  if (t[9] == 'X')
    ultimo = 10;
  else if (t[9] >= '0' && t[9] <= '9')
    ultimo = t[9] - '0';
  else
    return std::nullopt;
  int soma = ultimo;
  for (int i = 0; i < 9; ++i) soma += (10 - i) * (t[i] - '0');
  // The old check digit is dropped and a new one worked out: "0134685997" sums to 209 = 11 × 19
  // and becomes "9780134685991".
  if (soma % 11 != 0) return std::nullopt;
  std::string r = "978" + t.substr(0, 9);
  r += static_cast<char>('0' + digito_controlo_gs1(r));
  return r;
}

}  // namespace mercalo::servicos

/*
 * Reads and checks dates, trims and converts text, validates UTF-8 and starts outside programs.
 * The date checks rest on ler_data_iso: data_do_texto cuts a prefix for it, while data_ou_branco
 * and data_opcional trim first and take a blank as no date. Refusals meant for the user are thrown
 * as erro_msg, whereas the parsers answer with an empty optional. abrir_navegador turns the error
 * number from lancar_programa into such a message.
 */
#include "core/texto.h"

#include <algorithm>

#include <spawn.h>
#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

#include "core/erro.h"
#include "core/processos.h"
#include "core/unicode.h"

extern char** environ;

namespace mercalo {

namespace {
bool digitos(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}
// Takes digits already checked by digitos; the callers pass at most four, so the int cannot
// overflow.
int numero(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}
bool continuacao_utf8(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::optional<Data> ler_data_iso(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  auto a = t.substr(0, 4), m = t.substr(5, 2), d = t.substr(8, 2);
  if (!digitos(a) || !digitos(m) || !digitos(d)) return std::nullopt;
  Data data{std::chrono::year{numero(a)}, std::chrono::month{unsigned(numero(m))},
            std::chrono::day{unsigned(numero(d))}};
  // Digits in the right places are not enough: 2025-02-30 gets this far and is refused here.
  if (!data.ok()) return std::nullopt;
  return data;
}

std::optional<Data> data_do_texto(std::string_view texto) {
  if (texto.size() < 10) return std::nullopt;
  // A continuation byte here means that cutting after ten bytes would split a character, so the
  // text is refused.
  if (texto.size() > 10 && continuacao_utf8(static_cast<unsigned char>(texto[10]))) return std::nullopt;
  return ler_data_iso(texto.substr(0, 10));
}

bool data_ou_branco(std::string_view texto) {
  const std::string_view t = aparar_unicode(texto);
  return t.empty() || ler_data_iso(t);
}

void exigir_data(std::string_view texto, std::string_view campo) {
  if (data_ou_branco(texto)) return;
  throw erro_msg("Data inválida em " + nome_do_campo(campo) + ": «" + std::string(aparar_unicode(texto)) +
                 "» (AAAA-MM-DD).");
}

// Unlike exigir_data, hands back the trimmed text, so surrounding blanks are not carried on.
std::optional<std::string> data_opcional(const std::optional<std::string>& valor) {
  if (!valor) return std::nullopt;
  std::string_view t = aparar_unicode(*valor);
  if (t.empty()) return std::nullopt;
  if (!ler_data_iso(t)) throw erro_msg("Data inválida: " + std::string(t));
  return std::string(t);
}

std::optional<std::string> texto_opcional(const std::optional<std::string>& valor) {
  if (!valor) return std::nullopt;
  std::string_view t = aparar_unicode(*valor);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::string para_hex(std::span<const unsigned char> bytes) {
  static const char* digitos_hex = "0123456789abcdef";
  std::string r;
  r.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    r.push_back(digitos_hex[b >> 4]);
    r.push_back(digitos_hex[b & 0x0F]);
  }
  return r;
}

// Viewed as unsigned because a plain char may be negative, and its shifted value would then index
// outside the digit table.
std::string para_hex(std::string_view bytes) {
  return para_hex(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

bool so_digitos(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view aparar(std::string_view t) {
  auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!t.empty() && branco(t.front())) t.remove_prefix(1);
  while (!t.empty() && branco(t.back())) t.remove_suffix(1);
  return t;
}

std::string maiusculas_ascii(std::string_view texto) {
  std::string r(texto);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

std::string minusculas_ascii(std::string_view texto) {
  std::string r(texto);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

// The " e " goes before the last number only when the list is complete: {57, 58, 59} with total 3
// gives "57, 58 e 59". With total 43 and nomeados 3, {1, 2, 3} keeps the commas and ends in " e
// mais 40".
std::string numeros_por_extenso(const std::vector<int64_t>& numeros, int64_t total, size_t nomeados) {
  std::string r;
  // numeros may hold fewer entries than nomeados, and total may count more than numeros holds.
  const size_t n = std::min(numeros.size(), nomeados);
  for (size_t i = 0; i < n; ++i)
    r += (i == 0 ? "" : i + 1 == n && int64_t(n) == total ? " e " : ", ") + std::to_string(numeros[i]);
  if (int64_t(n) < total) r += " e mais " + std::to_string(total - int64_t(n));
  return r;
}

std::string decimal_curto(double valor) {
  if (!std::isfinite(valor)) return std::isnan(valor) ? "NaN" : (valor > 0 ? "inf" : "-inf");
  // Fixed form can be long: 1e-300 alone takes 302 characters.
  char buf[400];
  auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(valor);
  return std::string(buf, fim);
}

bool utf8_valido(std::string_view s) {
  for (size_t i = 0, n = 0; i < s.size(); i += n) {
    // Runs of ASCII (most of any text, and all of a picture in base64, such
    // as the company's logo every document carries) eight bytes at a time.
    for (uint64_t oito; i + 8 <= s.size(); i += 8) {
      // memcpy reads the eight bytes without needing them aligned.
      std::memcpy(&oito, s.data() + i, 8);
      // The mask tests the top bit of the eight bytes at once; on a hit, i stays at the start of
      // the block and decoding goes on one character at a time from there.
      if (oito & 0x8080808080808080ULL) break;
    }
    // The block loop may stop exactly at the end, where there is no character left to decode.
    if (i == s.size()) break;
    const char32_t c = ler_caracter_utf8(s, i, n);
    if (c >= 0x80 && n == 1) return false;  // a byte that starts no sequence, or a cut one
    // Indexed by sequence length: the smallest code point that needs that many bytes. A two-byte
    // form of 0x2F is below 0x80, so it is refused as overlong; surrogates and values past
    // 0x10FFFF are refused too.
    const char32_t menor[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < menor[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  }
  return true;
}

int lancar_programa(const std::vector<std::string>& argv) {
  // posix_spawnp wants writable char pointers, so they point into this copy, which must stay alive
  // and unchanged until the call returns.
  std::vector<std::string> copia = argv;
  std::vector<char*> ponteiros;
  for (auto& a : copia) ponteiros.push_back(a.data());
  // The null pointer marks the end of the vector. argv needs at least one element, as ponteiros[0]
  // names the program.
  ponteiros.push_back(nullptr);
  pid_t pid;
  // The error comes back as the return value, not through errno. The child gets this process's
  // environment.
  int r = posix_spawnp(&pid, ponteiros[0], nullptr, nullptr, ponteiros.data(), environ);
  if (r != 0) return r;
  // Reap the child in the background so that it never lingers as a zombie.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return 0;
}

// The address travels as a single argument that no shell parses. The exit status of xdg-open is
// discarded, so a failure after it starts is not reported here.
void abrir_navegador(const std::string& endereco) {
  if (int r = lancar_programa({"xdg-open", endereco}))
    throw erro_msg("Não foi possível abrir o navegador: " + std::string(std::strerror(r)));
}

}  // namespace mercalo

/*
 * Turns a scanned text into a cleaned code, its GS1 elements and the code texts to look up. The
 * cleaned text is read element by element, and that reading is kept only if its GTIN has a correct
 * check digit. The GTIN, or failing that the whole text, then becomes the base from which the
 * candidates are derived. Their order is the order in which they are added.
 */
#include "services/catalogo/gs1.h"

#include <algorithm>

#include "core/texto.h"
#include "core/unicode.h"
#include "services/catalogo/isbn.h"

namespace mercalo::servicos {

namespace {

constexpr char kGS = '\x1D';

// Fixed-length values must be all digits, which data_gs1 relies on when it cuts up a date.
struct Ai {
  std::string_view codigo, chave;
  size_t tamanho;  // 0: variable, up to the next group separator
  bool data;
};

constexpr Ai kAis[] = {
    {"01", "gtin", 14, false},      {"02", "gtin_conteudo", 14, false}, {"10", "lote", 0, false},
    {"11", "producao", 6, true},    {"13", "embalagem", 6, true},       {"15", "consumir_antes", 6, true},
    {"17", "validade", 6, true},    {"21", "serie", 0, false},
};

// Drops C0 and C1 control characters except the group separator.
std::string sem_controlo(std::string_view t) {
  std::string r;
  r.reserve(t.size());
  for (size_t i = 0, n = 0; i < t.size(); i += n) {
    const char32_t c = ler_caracter_utf8(t, i, n);
    const bool c0 = (c < 0x20 && c != 0x1D) || c == 0x7F;
    const bool c1 = n == 2 && c >= 0x80 && c <= 0x9F;  // a stray byte of that value is no character
    // Copies the original bytes, so accented letters and stray bytes pass through unchanged.
    if (!c0 && !c1) r.append(t.substr(i, n));
  }
  return r;
}

std::string sem_gs(std::string_view t) {
  std::string r;
  for (char c : t)
    if (c != kGS) r += c;
  return r;
}

void tirar_gs_iniciais(std::string_view& t) {
  while (!t.empty() && t.front() == kGS) t.remove_prefix(1);
}

std::string data_gs1(std::string_view v) {
  // "261231" becomes "2026-12-31". Day 00 means no particular day, so "261200" becomes "2026-12".
  // The century is always 20, and month and day are not checked against the calendar.
  std::string r = "20" + std::string(v.substr(0, 2)) + "-" + std::string(v.substr(2, 2));
  if (v.substr(4, 2) != "00") r += "-" + std::string(v.substr(4, 2));
  return r;
}

// Reads the element string; the elements read before a stop are kept.
Json ler_elementos(std::string_view t) {
  Json el = Json::object();
  while (t.size() >= 2) {
    const std::string_view ai = t.substr(0, 2);
    const Ai* def = nullptr;
    for (const Ai& a : kAis)
      if (a.codigo == ai) def = &a;
    // Without a known length there is no telling where the next element starts, so reading stops
    // here.
    if (!def) break;
    t.remove_prefix(2);
    std::string_view valor;
    if (def->tamanho) {
      if (t.size() < def->tamanho || !so_digitos(t.substr(0, def->tamanho))) break;
      valor = t.substr(0, def->tamanho);
      t.remove_prefix(def->tamanho);
    } else {
      // Without a separator, find gives npos and the value runs to the end: "10ABC17261231" is
      // read as the single lot "ABC17261231".
      const size_t fim = std::min(t.find(kGS), t.size());
      valor = t.substr(0, fim);
      t.remove_prefix(fim);
    }
    // A repeated identifier overwrites the earlier value.
    el[std::string(def->chave)] = def->data ? data_gs1(valor) : std::string(valor);
    tirar_gs_iniciais(t);
  }
  return el;
}

bool gtin_valido(const Json& el) {
  auto it = el.find("gtin");
  if (it == el.end() || !it->is_string()) return false;
  const std::string& g = it->get_ref<const std::string&>();
  if (!(g.size() == 8 || g.size() == 12 || g.size() == 13 || g.size() == 14) || !so_digitos(g)) return false;
  return digito_controlo_gs1(std::string_view(g).substr(0, g.size() - 1)) == g.back() - '0';
}

void acrescentar(std::vector<std::string>& lista, std::string t) {
  if (t.empty() || std::find(lista.begin(), lista.end(), t) != lista.end()) return;
  lista.push_back(std::move(t));
}

}  // namespace

CodigoGs1 interpretar_gs1(std::string_view texto) {
  std::string limpo(aparar_unicode(sem_controlo(texto)));
  // Scanners may put a three-character symbology identifier such as "]C1" in front. It is removed
  // only when something follows it.
  if (limpo.starts_with("]") && contar_caracteres(limpo) > 3)
    limpo = std::string(aparar_unicode(std::string_view(limpo).substr(bytes_dos_primeiros(limpo, 3))));

  std::string copia;
  // In the printed form each "(" becomes a separator, so a variable-length value ends where the
  // next identifier opens.
  if (limpo.starts_with("(01)")) {
    for (char c : limpo)
      if (c == '(')
        copia += kGS;
      else if (c != ')')
        copia += c;
  } else {
    copia = limpo;
  }
  std::string_view resto(copia);
  tirar_gs_iniciais(resto);

  CodigoGs1 r;
  const bool ascii = std::all_of(resto.begin(), resto.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // 16 is the identifier "01" plus its 14 digits. A text that begins with another identifier is
  // treated as a plain code.
  if (ascii && resto.size() >= 16 && resto.starts_with("01")) {
    Json el = ler_elementos(resto);
    if (gtin_valido(el)) r.gs1 = std::move(el);
  }

  std::string base;
  if (r.gs1) {
    base = (*r.gs1)["gtin"].get<std::string>();
  } else {
    base = sem_gs(limpo);
    acrescentar(r.candidatos, base);
  }
  std::string compacto;
  for (char c : base)
    if (c != ' ' && c != '-') compacto += c;
  if (so_digitos(compacto)) {
    const size_t n = compacto.size();
    acrescentar(r.candidatos, compacto);
    // Adds each shorter form down to 12 digits: "00012345678905" gives "0012345678905" and then
    // "012345678905".
    if (n == 13 || n == 14)
      for (std::string_view t(compacto); t.front() == '0' && t.size() > 12;) {
        t.remove_prefix(1);
        acrescentar(r.candidatos, std::string(t));
      }
    // Six leading zeros mark an 8-digit code padded to 14, a form the loop above does not reach.
    if (n == 14 && compacto.starts_with("000000")) acrescentar(r.candidatos, compacto.substr(6));
    if (n == 13) acrescentar(r.candidatos, "0" + compacto);
    if (n == 12) {
      acrescentar(r.candidatos, "0" + compacto);
      acrescentar(r.candidatos, "00" + compacto);
    }
  }
  // Outside the digits-only branch because an ISBN-10 may end in X. isbn_valido looks only at the
  // shape; normalizar_isbn also checks the check digit.
  if (isbn_valido(base))
    if (auto isbn = normalizar_isbn(base)) acrescentar(r.candidatos, *isbn);

  r.codigo = sem_gs(limpo);
  return r;
}

}  // namespace mercalo::servicos

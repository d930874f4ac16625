/*
 * Turns a suggested name into a file name for the export folder and puts a finished export under
 * it. provisorio_de_exportacao comes first and makes the folder and the provisional file; the
 * caller fills that file and hands it to publicar_exportacao, which takes the folder from the
 * file's own path. Both calls derive the name with nome_de_exportacao, so they should be given the
 * same suggestion. primeiro_nome_livre then walks through numbered names until the move succeeds.
 * System errors on the way become one message that names the export path.
 */
#include "services/sistema/ficheiro_exportacao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>

#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo::servicos {

namespace {

// Both limits are in bytes, and the extension's includes its dot. With the "_" before a device
// name a result has at most 141 bytes, and the longest number, " (10000)", adds 8, which stays
// within the usual 255 for a file name.
constexpr size_t kMaximoNome = 120;
constexpr size_t kMaximoExtensao = 20;
constexpr int kTentativas = 10000;

// A letter or digit in the Unicode sense.
bool letra_ou_algarismo_unicode(char32_t c) {
  if (u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)) return true;
  auto tipo = u_charType(UChar32(c));
  return tipo == U_DECIMAL_DIGIT_NUMBER || tipo == U_LETTER_NUMBER || tipo == U_OTHER_NUMBER;
}

// The first bytes of a UTF-8 text, at most `n`, never half a character.
std::string_view ate_bytes(std::string_view s, size_t n) {
  // Past this test s[n] exists. While it is a continuation byte the cut moves back to the
  // character's first byte: with n = 120 and a two-byte letter at offsets 119 and 120, 119 bytes
  // are kept.
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// The names the other systems give their devices, whatever follows a dot.
bool nome_de_dispositivo(std::string_view base) {
  // Cutting at the first dot matters because the caller splits at the last one: "con.tar.gz"
  // arrives here as "con.tar" and must still match CON.
  const std::string m = maiusculas_ascii(base.substr(0, base.find('.')));
  for (const char* d : {"CON", "PRN", "AUX", "NUL"})
    if (m == d) return true;
  return m.size() == 4 && (m.starts_with("COM") || m.starts_with("LPT")) && m[3] >= '1' && m[3] <= '9';
}

[[noreturn]] void falhar(const std::filesystem::path& caminho, int erro) {
  throw erro_msg("Não foi possível gravar " + caminho.string() + ": " + std::strerror(erro));
}

}  // namespace

std::string nome_de_exportacao(std::string_view sugerido) {
  std::string limpo;
  // The step n is set by ler_caracter_utf8, so a kept character is copied with all its bytes and a
  // refused one becomes a single "_", however many bytes it had.
  for (size_t i = 0, n = 0; i < sugerido.size(); i += n) {
    const char32_t c = ler_caracter_utf8(sugerido, i, n);
    if (letra_ou_algarismo_unicode(c) || c == ' ' || c == '-' || c == '.' || c == '_')
      limpo.append(sugerido.substr(i, n));
    else
      limpo += '_';
  }
  // v only points into limpo, so limpo must stay unchanged until nome is built. As an example,
  // "../../a.pdf" has become ".._.._a.pdf" and is trimmed to "a.pdf".
  std::string_view v = limpo;
  while (!v.empty() && (v.front() == '.' || v.front() == ' ' || v.front() == '_')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '.' || v.back() == ' ')) v.remove_suffix(1);
  if (v.empty()) return "Exportação";
  // The trimming above leaves no dot at either end, so when there is a dot both the base and the
  // extension have text.
  const size_t ponto = v.rfind('.');
  std::string_view base = ponto == std::string_view::npos ? v : v.substr(0, ponto);
  std::string_view extensao = ponto == std::string_view::npos ? std::string_view() : v.substr(ponto);
  base = ate_bytes(base, kMaximoNome);
  extensao = ate_bytes(extensao, kMaximoExtensao);
  std::string nome = nome_de_dispositivo(base) ? "_" : "";
  nome.append(base);
  nome.append(extensao);
  return nome;
}

namespace {

namespace fs = std::filesystem;

void criar_pasta_exportacao(const fs::path& pasta, const std::string& nome) {
  std::error_code ec;
  if (fs::is_directory(pasta, ec)) return;
  if (pasta.has_parent_path()) fs::create_directories(pasta.parent_path(), ec);
  // Parent folders get the default mode; only the last one is made here as 0700. Errors from
  // create_directories are ignored because mkdir then fails with its own errno. EEXIST is
  // accepted, since another process may have made the folder after the check above.
  if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) falhar(pasta / nome, errno);
}

// Gives the first of the export's names ("{nome}", "{nome} (2){.ext}"…) that
// `tomar` takes (true), or fails when none is free.
fs::path primeiro_nome_livre(const fs::path& pasta, const std::string& nome,
                             const std::function<bool(const fs::path&)>& tomar) {
  const size_t ponto = nome.rfind('.');
  const std::string base = ponto == std::string::npos ? nome : nome.substr(0, ponto);
  const std::string extensao = ponto == std::string::npos ? std::string() : nome.substr(ponto);
  for (int n = 1; n <= kTentativas; ++n) {
    // The first try uses the name as it is, and the number goes before the extension: "a.pdf", "a
    // (2).pdf", "a (3).pdf".
    const fs::path caminho = pasta / (n == 1 ? nome : base + " (" + std::to_string(n) + ")" + extensao);
    if (tomar(caminho)) return caminho;
  }
  throw erro_msg("Não foi possível gravar " + (pasta / nome).string() +
                 ": há ficheiros demais com este nome na pasta de exportação.");
}

}  // namespace

FicheiroProvisorio provisorio_de_exportacao(const fs::path& pasta, std::string_view sugerido) {
  const std::string nome = nome_de_exportacao(sugerido);
  criar_pasta_exportacao(pasta, nome);
  try {
    return FicheiroProvisorio(pasta);
  } catch (const std::system_error& e) {
    falhar(pasta / nome, e.code().value());
  }
}

fs::path publicar_exportacao(FicheiroProvisorio& provisorio, std::string_view sugerido) {
  const fs::path pasta = provisorio.caminho().parent_path();
  // A false from publicar moves the search to the next number, while a system error ends it at
  // once with the path being tried.
  return primeiro_nome_livre(pasta, nome_de_exportacao(sugerido), [&](const fs::path& caminho) {
    try {
      return provisorio.publicar(caminho, false);
    } catch (const std::system_error& e) {
      falhar(caminho, e.code().value());
    }
  });
}

}  // namespace mercalo::servicos

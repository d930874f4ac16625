/*
 * Decodes minisign public keys and signatures from text and checks a package's bytes against them.
 * Both decoders split the text into lines, decode Base64 and cut the fixed-size fields, giving
 * nothing and a reason in `porque` when the form is wrong. verificar_assinatura joins them: it
 * decodes the key, then the signature, and accepts only when the key ids match and two Ed25519
 * checks pass. It returns the trusted comment, which callers get in no other way, so they see it
 * only after it has been verified.
 */
#include "services/atualizacao/minisign.h"

#include <vector>

#include "core/base64.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/texto.h"
#include "services/atualizacao/manifesto.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kAlgoritmoChaveMinisign = "Ed";
constexpr std::string_view kAssinaturaPreResumida = "ED";  // Ed25519 over BLAKE2b-512 of the file
constexpr std::string_view kAssinaturaAntiga = "Ed";       // Ed25519 over the file itself
constexpr std::string_view kComentarioConfiavel = "trusted comment: ";

// The lines of a text, each without a final carriage return.
std::vector<std::string_view> linhas_minisign(std::string_view texto) {
  std::vector<std::string_view> r;
  // A final line break adds no empty line: "a\nb\n" gives two lines. Empty lines in between are
  // kept and counted, since the decoders find their fields by position. The views point into the
  // caller's text.
  while (!texto.empty()) {
    size_t fim = texto.find('\n');
    std::string_view linha = texto.substr(0, fim);
    if (linha.ends_with('\r')) linha.remove_suffix(1);
    r.push_back(linha);
    if (fim == std::string_view::npos) break;
    texto.remove_prefix(fim + 1);
  }
  return r;
}

struct AssinaturaMinisign {
  std::string algoritmo;    // 2 bytes
  std::string id;           // 8 bytes
  std::string assinatura;   // 64 bytes
  std::string comentario;   // the trusted comment
  std::string global;       // 64 bytes
};

std::optional<AssinaturaMinisign> decodificar_assinatura_minisign(std::string_view texto, std::string& porque) {
  auto linhas = linhas_minisign(texto);
  // Lines after the fourth are ignored.
  if (linhas.size() < 4) {
    porque = "o texto da assinatura tem " + std::to_string(linhas.size()) + " linhas, em vez de quatro";
    return std::nullopt;
  }
  if (!linhas[0].starts_with("untrusted comment:")) {
    porque = "a primeira linha não é um comentário (\"untrusted comment:\")";
    return std::nullopt;
  }
  auto bytes = base64_decodificar(aparar(linhas[1]));
  if (!bytes || bytes->size() != 74) {
    porque = bytes ? "a assinatura tem " + std::to_string(bytes->size()) + " bytes, em vez de 74"
                   : "a segunda linha não é Base64 válido";
    return std::nullopt;
  }
  // The 74 bytes are 2 of algorithm, 8 of key id and 64 of signature, in that order.
  AssinaturaMinisign a{bytes->substr(0, 2), bytes->substr(2, 8), bytes->substr(10, 64), {}, {}};
  // Both kinds are accepted as well formed here; verificar_assinatura then takes only the
  // pre-hashed one.
  if (a.algoritmo != kAssinaturaPreResumida && a.algoritmo != kAssinaturaAntiga) {
    porque = "algoritmo de assinatura desconhecido";
    return std::nullopt;
  }
  if (!linhas[2].starts_with(kComentarioConfiavel)) {
    porque = "a terceira linha não começa por \"trusted comment: \"";
    return std::nullopt;
  }
  // The comment is kept exactly, spaces included, because its bytes are part of what the global
  // signature covers.
  a.comentario = std::string(linhas[2].substr(kComentarioConfiavel.size()));
  auto global = base64_decodificar(aparar(linhas[3]));
  if (!global || global->size() != 64) {
    porque = global ? "a assinatura global tem " + std::to_string(global->size()) + " bytes, em vez de 64"
                    : "a quarta linha não é Base64 válido";
    return std::nullopt;
  }
  a.global = std::move(*global);
  return a;
}

}  // namespace

std::optional<ChaveMinisign> decodificar_chave_minisign(std::string_view texto, std::string& porque) {
  // Accepts the bare key line or the two-line key file; in the file the key is the line after the
  // comment.
  std::string_view linha = aparar(texto);
  if (linha.starts_with("untrusted comment")) {
    auto linhas = linhas_minisign(linha);
    if (linhas.size() < 2) {
      porque = "falta a linha da chave, a seguir ao comentário";
      return std::nullopt;
    }
    linha = aparar(linhas[1]);
  }
  auto bytes = base64_decodificar(linha);
  if (!bytes) {
    porque = "a chave não é Base64 válido";
    return std::nullopt;
  }
  if (bytes->size() != 42) {
    porque = "a chave tem " + std::to_string(bytes->size()) + " bytes, em vez de 42";
    return std::nullopt;
  }
  if (bytes->substr(0, 2) != kAlgoritmoChaveMinisign) {
    porque = "algoritmo de chave desconhecido";
    return std::nullopt;
  }
  // The 42 bytes are 2 of algorithm, 8 of key id and 32 of public key.
  return ChaveMinisign{bytes->substr(2, 8), bytes->substr(10, 32)};
}

std::string verificar_assinatura(std::string_view chave, std::string_view assinatura, std::string_view bytes) {
  std::string porque;
  auto k = decodificar_chave_minisign(ler_chave_publica(chave), porque);
  if (!k) throw erro_msg("Chave pública de actualização inválida: " + porque);
  // ler_chave_publica serves signatures too, so one may be given as its plain text or as the
  // Base64 of the whole text.
  auto a = decodificar_assinatura_minisign(ler_chave_publica(assinatura), porque);
  if (!a) throw erro_msg("Assinatura do pacote inválida: " + porque);
  // The first check ties the package to the key through its BLAKE2b-512 digest. The second covers
  // the signature followed by the comment, so a comment taken from another signature fails. The
  // tests run in order and stop at the first that fails, and the user gets the same message
  // whichever it was.
  bool confere = a->algoritmo == kAssinaturaPreResumida && a->id == k->id &&
                 ed25519_verificar(k->publica, a->assinatura, blake2b512(bytes)) &&
                 ed25519_verificar(k->publica, a->global, a->assinatura + a->comentario);
  if (!confere) throw erro_msg("A assinatura do pacote não confere com a chave pública: actualização recusada.");
  return a->comentario;
}

}  // namespace mercalo::servicos

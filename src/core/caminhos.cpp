/*
 * Compares two resolved paths component by component, so that "/dados2" is not taken as lying
 * inside "/dados", as a comparison of text prefixes would have it.
 */
#include "core/caminhos.h"

namespace mercalo {

namespace fs = std::filesystem;

namespace {

fs::path caminho_resolvido(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
  // When resolving fails, "." and ".." are still removed, by the text of the path alone.
  return ec ? fs::absolute(p, ec).lexically_normal() : r;
}

}  // namespace

bool na_pasta_ou_dentro(const fs::path& caminho, const fs::path& pasta) {
  const fs::path c = caminho_resolvido(caminho), p = caminho_resolvido(pasta);
  auto ic = c.begin();
  for (const fs::path& parte : p) {
    if (parte.empty()) continue;  // the trailing separator of "/pasta/"
    if (ic == c.end() || *ic != parte) return false;
    ++ic;
  }
  return true;
}

}  // namespace mercalo

/*
 * Builds an ordered list of likely folders, collects the ".doruna" files in each and in its direct
 * subfolders, and returns them as JSON with the newest first. The starting points come from
 * environment variables or from the caller, and are turned into concrete folders before any file
 * is looked at. One Procura travels through the whole walk, so a path reached from two starting
 * folders is listed once. Folder access reports through error codes, so a folder that is missing
 * or unreadable is passed over and the search goes on.
 */
#include "services/importacao/procura.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "core/relogio.h"
#include "core/unicode.h"

namespace mercalo::importacao {

namespace fs = std::filesystem;

namespace {

// The cut falls on the end of the list: the export folder and the home subfolders come first, so
// surplus volumes are what is dropped.
constexpr size_t kMaxPastas = 30;
// Counted per folder, with a fresh count for each subfolder; entries of other kinds count too, not
// just export files.
constexpr size_t kMaxEntradas = 500;

const char* const kSubpastasCasa[] = {"Desktop",           "Downloads", "Documents", "OneDrive/Desktop",
                                      "OneDrive/Ambiente de Trabalho", "OneDrive/Documentos"};

// The desktop, download and documents folders of the XDG user folders file,
// "$HOME/…" or absolute paths only.
std::vector<fs::path> pastas_xdg(const fs::path& casa) {
  // An unset or empty variable falls back to ".config" in the home folder. If the file cannot be
  // opened, the first getline fails and the result is empty.
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  const fs::path ficheiro = (cfg && *cfg ? fs::path(cfg) : casa / ".config") / "user-dirs.dirs";
  std::ifstream f(ficheiro);
  std::vector<fs::path> r;
  std::string linha;
  while (std::getline(f, linha)) {
    for (const char* chave : {"XDG_DESKTOP_DIR=", "XDG_DOWNLOAD_DIR=", "XDG_DOCUMENTS_DIR="}) {
      if (linha.rfind(chave, 0) != 0) continue;
      // With casa "/home/u", the line XDG_DESKTOP_DIR="$HOME/Mesa" loses its key, then its quotes,
      // then the six characters of "$HOME/", and gives "/home/u/Mesa". Other relative values are
      // ignored.
      std::string v = linha.substr(std::char_traits<char>::length(chave));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      if (v.rfind("$HOME/", 0) == 0)
        r.push_back(casa / v.substr(6));
      else if (!v.empty() && v.front() == '/')
        r.push_back(v);
    }
  }
  return r;
}

struct Procura {
  Json entradas = Json::array();
  // Paths already listed, compared as spelled and without resolving links.
  std::set<fs::path> vistos;
};

// Nanoseconds are cut, not rounded, to milliseconds: 1,999,999 ns adds 1 ms.
std::string modificado_local(const struct stat& st) {
  return local_iso_de_ms(int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

// `profundidade` is how many levels of subfolders may still be entered: the search passes 1, the
// nested call gets 0 and goes no deeper. Hidden subfolders are not entered.
void listar_pasta_exportacoes(const fs::path& pasta, int profundidade, Procura& p) {
  std::error_code ec;
  fs::directory_iterator it(pasta, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  size_t n = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (++n > kMaxEntradas) break;
    const fs::directory_entry& e = *it;
    std::error_code ec2;
    // Linked folders are not descended into, which keeps link cycles out of the walk. A link still
    // reaches the extension test, and stat below then describes its target.
    const bool ligacao = e.is_symlink(ec2);
    const std::string nome = utf8_substituido(e.path().filename().string());
    if (!ligacao && e.is_directory(ec2)) {
      if (profundidade > 0 && !nome.empty() && nome.front() != '.') listar_pasta_exportacoes(e.path(), profundidade - 1, p);
      continue;
    }
    // The last dot decides and case is ignored: "loja.1.DORUNA" is taken, a file named just
    // "doruna" is not.
    const size_t ponto = nome.rfind('.');
    if (ponto == std::string::npos || minusculas_unicode(nome.substr(ponto + 1)) != "doruna") continue;
    if (!p.vistos.insert(e.path()).second) continue;
    struct stat st {};
    Json entrada = {{"caminho", utf8_substituido(e.path().string())}, {"nome", nome}};
    if (::stat(e.path().c_str(), &st) == 0) {
      entrada["tamanho"] = int64_t(st.st_size);
      entrada["modificado"] = modificado_local(st);
    } else {
      // A file that cannot be examined, such as a link whose target is gone, is still listed; the
      // null date sends it to the end.
      entrada["tamanho"] = 0;
      entrada["modificado"] = nullptr;
    }
    p.entradas.push_back(std::move(entrada));
  }
}

}  // namespace

RaizesProcura raizes_do_sistema() {
  RaizesProcura r;
  const char* casa = std::getenv("HOME");
  if (casa && *casa) {
    r.casa = fs::path(casa);
    r.pastas_xdg = pastas_xdg(*r.casa);
  }
  const char* user = std::getenv("USER");
  if (user && *user) {
    r.montagens.push_back(fs::path("/media") / user);
    r.montagens.push_back(fs::path("/run/media") / user);
  }
  r.montagens.push_back("/mnt");
  return r;
}

std::vector<fs::path> pastas_de_procura(const fs::path& pasta_exportacao, const RaizesProcura& raizes) {
  std::vector<fs::path> r{pasta_exportacao};
  if (raizes.casa)
    for (const char* s : kSubpastasCasa) r.push_back(*raizes.casa / s);
  for (const fs::path& x : raizes.pastas_xdg) r.push_back(x);
  for (const fs::path& m : raizes.montagens) {
    std::error_code ec;
    fs::directory_iterator it(m, fs::directory_options::skip_permission_denied, ec);
    if (ec) continue;
    std::vector<fs::path> volumes;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code ec2;
      if (!it->is_symlink(ec2) && it->is_directory(ec2)) volumes.push_back(it->path());
    }
    // Directory order is unspecified, so sorting keeps the result, and which volumes survive the
    // cut below, the same between runs.
    std::sort(volumes.begin(), volumes.end());
    for (fs::path& v : volumes) r.push_back(std::move(v));
  }
  if (r.size() > kMaxPastas) r.resize(kMaxPastas);
  return r;
}

Json procurar_exportacoes(const fs::path& pasta_exportacao, const RaizesProcura& raizes) {
  Procura p;
  for (const fs::path& pasta : pastas_de_procura(pasta_exportacao, raizes)) {
    std::error_code ec;
    if (fs::is_directory(pasta, ec)) listar_pasta_exportacoes(pasta, 1, p);
  }
  std::vector<Json> lista(p.entradas.begin(), p.entradas.end());
  // Dates are compared as text. Entries without a date go last and count as equal to each other,
  // as a valid sort order requires, so the stable sort keeps them in search order.
  std::stable_sort(lista.begin(), lista.end(), [](const Json& a, const Json& b) {
    const bool ta = a["modificado"].is_string(), tb = b["modificado"].is_string();
    if (ta != tb) return ta;
    if (!ta) return false;
    return a["modificado"].get_ref<const std::string&>() > b["modificado"].get_ref<const std::string&>();
  });
  return Json(lista);
}

}  // namespace mercalo::importacao

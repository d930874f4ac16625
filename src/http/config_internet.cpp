/*
 * Keeps the process's proxy settings and the function that deciphers the proxy password, both
 * behind one read-write lock. Settings are read from a JSON file, checked as a whole and only then
 * installed; readers work on copies. A file that cannot be used ends as the default settings, not
 * as an error, so loading at start-up goes on.
 */
#include "http/config_internet.h"

#include <cerrno>
#include <fstream>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <system_error>

#include "core/erro.h"
#include "core/ficheiros_privados.h"
#include "core/json.h"

namespace mercalo {

namespace {

// `trinco` guards both members: setters take it exclusively, readers share it just long enough to
// copy.
struct Partilhado {
  std::shared_mutex trinco;
  std::optional<ConfigInternet> config;
  DecifradorSenha decifrador;
};

Partilhado& partilhado() {
  static Partilhado p;
  return p;
}

// The settings from a JSON value; none when it is not of the right shape.
std::optional<ConfigInternet> da_json(const Json& v) {
  ConfigInternet c;
  // Both tables keep the same order: index i pairs a name with its field and, in the array form,
  // is the value's position.
  std::string* textos[] = {&c.proxy, &c.utilizador, &c.senha, &c.excepcoes};
  const char* nomes[] = {"proxy", "utilizador", "senha", "excepcoes"};
  if (v.is_array()) {
    if (v.size() != 5) return std::nullopt;
    for (size_t i = 0; i < 4; ++i) {
      if (!v[i].is_string()) return std::nullopt;
      *textos[i] = v[i].get<std::string>();
    }
    if (!v[4].is_boolean()) return std::nullopt;
    c.do_sistema = v[4].get<bool>();
    return c;
  }
  if (!v.is_object()) return std::nullopt;
  // An absent member keeps its default, but one of the wrong kind rejects the whole value:
  // {"proxy": null} gives none.
  for (size_t i = 0; i < 4; ++i)
    if (auto it = v.find(nomes[i]); it != v.end()) {
      if (!it->is_string()) return std::nullopt;
      *textos[i] = it->get<std::string>();
    }
  if (auto it = v.find("do_sistema"); it != v.end()) {
    if (!it->is_boolean()) return std::nullopt;
    c.do_sistema = it->get<bool>();
  }
  return c;
}

}  // namespace

void definir_proxy(ConfigInternet config) {
  auto& p = partilhado();
  std::unique_lock trinco(p.trinco);
  p.config = std::move(config);
}

ConfigInternet proxy_atual() {
  auto& p = partilhado();
  std::shared_lock trinco(p.trinco);
  return p.config.value_or(ConfigInternet{});
}

ConfigInternet ler_config_internet(const std::filesystem::path& ficheiro) {
  std::ifstream f(ficheiro, std::ios::binary);
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) return {};
  // A member given twice makes the file unusable; the parser keeps the last
  // one, so the members of the top object are counted while parsing.
  bool repetida = false;
  std::set<std::string> vistas;
  auto observar = [&](int profundidade, Json::parse_event_t evento, Json& valor) {
    // Depth 1 is a key of the top object, so a "proxy" inside some unknown nested member does not
    // count as a repeat.
    if (evento == Json::parse_event_t::key && profundidade == 1) {
      std::string nome = valor.get<std::string>();
      bool conhecida = nome == "proxy" || nome == "utilizador" || nome == "senha" || nome == "excepcoes" ||
                       nome == "do_sistema";
      if (conhecida && !vistas.insert(nome).second) repetida = true;
    }
    // Returning false would drop the value from the result; this callback only watches.
    return true;
  };
  Json v = Json::parse(s.str(), observar, /*allow_exceptions=*/false);
  if (v.is_discarded() || repetida) return {};
  return da_json(v).value_or(ConfigInternet{});
}

void carregar_config_internet(const std::filesystem::path& pasta_dados) {
  definir_proxy(ler_config_internet(pasta_dados / "internet.json"));
}

void gravar_config_internet(const std::filesystem::path& ficheiro, const ConfigInternet& config) {
  // The ordered variant keeps insertion order; plain Json would sort the members by name.
  nlohmann::ordered_json j;
  j["proxy"] = config.proxy;
  j["utilizador"] = config.utilizador;
  j["senha"] = config.senha;
  j["excepcoes"] = config.excepcoes;
  j["do_sistema"] = config.do_sistema;
  // With `replace`, bytes that are not valid UTF-8 become U+FFFD instead of making dump throw.
  const std::string texto = j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";

  gravar_ficheiro_privado(ficheiro, texto);
}

void definir_decifrador_senha(DecifradorSenha decifrador) {
  auto& p = partilhado();
  std::unique_lock trinco(p.trinco);
  p.decifrador = std::move(decifrador);
}

std::string senha_do_proxy(const std::string& guardada) {
  // The function is copied out and called after the lock is released, so a decipherer that itself
  // calls definir_proxy does not deadlock.
  DecifradorSenha decifrador;
  {
    auto& p = partilhado();
    std::shared_lock trinco(p.trinco);
    decifrador = p.decifrador;
  }
  if (decifrador) return decifrador(guardada).value_or("");
  // With no decipherer, "mcs1:abc" gives the empty text and "segredo" comes back unchanged.
  bool cifrada = guardada.size() > 4 && guardada.starts_with("mcs1:");
  return cifrada ? std::string() : guardada;
}

}  // namespace mercalo

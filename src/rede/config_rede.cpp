/*
 * Keeps the network settings in two places, the rede.json file and one process-wide record behind
 * a mutex. Loading parses the file into a fresh record and installs it, or installs the defaults;
 * saving writes the file first and installs afterwards. The parser accepts or refuses the text as
 * a whole, so a half-read record never reaches the other threads.
 */
#include "rede/config_rede.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "core/erro.h"
#include "core/ficheiros_privados.h"
#include "core/json.h"
#include "core/unicode.h"

namespace mercalo::rede {

namespace {

struct ConfigGlobal {
  std::mutex m;
  ConfigRede c;
};

ConfigGlobal& config_global() {
  static ConfigGlobal g;
  return g;
}

// The record of a rede.json text; none when any member is malformed or given twice.
std::optional<ConfigRede> ler_texto_config_rede(const std::string& texto) {
  std::set<std::string> vistos;
  bool repetido = false;
  Json j;
  try {
    // The parser by itself would quietly keep just one of two equal keys, so the callback notes
    // each key at level 1, the top object's own members. Returning true keeps every value.
    j = Json::parse(texto, [&](int nivel, Json::parse_event_t evento, Json& valor) {
      if (nivel == 1 && evento == Json::parse_event_t::key && !vistos.insert(valor.get<std::string>()).second)
        repetido = true;
      return true;
    });
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  if (repetido || !j.is_object()) return std::nullopt;
  ConfigRede c;
  // An absent member is no error: true is returned and the field keeps its default. Only a value
  // of another type refuses the record.
  auto texto_em = [&](const char* nome, std::string& destino) {
    if (!j.contains(nome)) return true;
    if (!j[nome].is_string()) return false;
    destino = j[nome].get<std::string>();
    return true;
  };
  if (!texto_em("modo", c.modo) || !texto_em("servidor", c.servidor) || !texto_em("chave", c.chave) ||
      !texto_em("sal", c.sal))
    return std::nullopt;
  if (j.contains("porta")) {
    const Json& p = j["porta"];
    // Refuses 65536, -1, "7799" in quotes and 1e3, which parses as a floating-point number. Zero
    // passes, and the client reads it as the default port. The range test makes the narrowing
    // below lossless.
    if (!p.is_number_integer() || p.get<int64_t>() < 0 || p.get<int64_t>() > 65535 ||
        (p.is_number_unsigned() && p.get<uint64_t>() > 65535))
      return std::nullopt;
    c.porta = uint16_t(p.get<int64_t>());
  }
  if (j.contains("web")) {
    if (!j["web"].is_boolean()) return std::nullopt;
    c.web = j["web"].get<bool>();
  }
  return c;
}

// The six members in field order, two-space indent, no final line break.
std::string texto_config_rede(const ConfigRede& c) {
  // Json does the quoting and escaping; the replace handler substitutes invalid UTF-8 instead of
  // throwing, so a badly encoded field cannot stop the save.
  auto t = [](const std::string& s) { return Json(s).dump(2, ' ', false, Json::error_handler_t::replace); };
  return "{\n  \"modo\": " + t(c.modo) + ",\n  \"porta\": " + std::to_string(c.porta) + ",\n  \"servidor\": " +
         t(c.servidor) + ",\n  \"chave\": " + t(c.chave) + ",\n  \"sal\": " + t(c.sal) +
         ",\n  \"web\": " + (c.web ? "true" : "false") + "\n}";
}

}  // namespace

ConfigRede carregar_config_rede(const std::filesystem::path& pasta_dados) {
  ConfigRede c;
  std::ifstream f(pasta_dados / "rede.json", std::ios::binary);
  if (f) {
    std::stringstream texto;
    texto << f.rdbuf();
    if (auto lido = ler_texto_config_rede(texto.str())) c = *lido;
  }
  instalar_config_rede(c);
  return c;
}

void guardar_config_rede(const std::filesystem::path& pasta_dados, const ConfigRede& c) {
  auto caminho = pasta_dados / "rede.json";
  // It holds the network key: readable by this account only.
  gravar_ficheiro_privado(caminho, texto_config_rede(c));
  instalar_config_rede(c);
}

ConfigRede config_rede() {
  auto& g = config_global();
  std::lock_guard lk(g.m);
  return g.c;
}

void instalar_config_rede(const ConfigRede& c) {
  auto& g = config_global();
  std::lock_guard lk(g.m);
  g.c = c;
}

bool e_posto_cliente(const ConfigRede& c) { return c.modo == "cliente" && !aparar_unicode(c.servidor).empty(); }

}  // namespace mercalo::rede

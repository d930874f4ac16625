// The computer's Internet settings (internet.json) and the process-wide copy
// that every outgoing HTTP request reads.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mercalo {

struct ConfigInternet {
  std::string proxy{};       // the own proxy as the user wrote it; empty for none
  std::string utilizador{};  // proxy user
  std::string senha{};       // proxy password, enciphered ("mcs1:...") or empty
  std::string excepcoes{};   // destinations that bypass the own proxy
  bool do_sistema = true;  // with no own proxy, follow the system's settings
  bool operator==(const ConfigInternet&) const = default;
};

// Installs the settings process-wide; the next request uses them.
void definir_proxy(ConfigInternet config);
// A copy of the settings in force; the defaults (texts empty, do_sistema
// true) while none have been installed.
ConfigInternet proxy_atual();

// Reads internet.json: an object with the members "proxy", "utilizador",
// "senha", "excepcoes" (texts) and "do_sistema" (a boolean), or an array of
// the five values in that order. Missing members take their defaults and
// unknown members are ignored. A file that is missing, unreadable or not
// such a value (a member of the wrong kind or given twice included) gives
// the defaults. Never fails.
ConfigInternet ler_config_internet(const std::filesystem::path& ficheiro);

// Start-up: installs the settings of internet.json in the data directory, or
// the defaults when it cannot be used.
void carregar_config_internet(const std::filesystem::path& pasta_dados);

// Writes internet.json whole: an object indented by two spaces with the
// five members in the order of ConfigInternet, first into a new file of
// mode 0600 beside it, then renamed over it, so a failed write leaves the
// old file as it was. Failure: "Não foi possível gravar {}: {}" (the path
// of the file, the system's text).
void gravar_config_internet(const std::filesystem::path& ficheiro, const ConfigInternet& config);

// The proxy password is stored enciphered; the module of stored secrets
// installs its decipherer here at start-up. It returns none when the text
// cannot be deciphered. Until one is installed, plain texts pass unchanged
// and enciphered ones cannot be read.
using DecifradorSenha = std::function<std::optional<std::string>(const std::string&)>;
void definir_decifrador_senha(DecifradorSenha decifrador);
// The plain password of a stored value; the empty text when it cannot be deciphered.
std::string senha_do_proxy(const std::string& guardada);

}  // namespace mercalo

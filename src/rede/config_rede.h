// The network settings of this computer (rede.json in the data directory):
// alone, the server of the others, or a client workstation of a server. They
// are read before the database opens and are held process-wide; every reader
// works on a copy.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace mercalo::rede {

struct ConfigRede {
  std::string modo = "local";  // "local", "servidor" or "cliente"
  uint16_t porta = 7799;
  std::string servidor;  // the server's address as typed (client workstation)
  std::string chave;     // the network key shared by every computer of the business
  std::string sal;       // the server's random salt (Base64 of 16 bytes)
  bool web = true;       // browsers may use this computer's server

  bool operator==(const ConfigRede&) const = default;
};

// Reads rede.json of the folder (all defaults when it is missing or
// malformed, silently), installs it process-wide and gives it.
ConfigRede carregar_config_rede(const std::filesystem::path& pasta_dados);
// Writes rede.json (members in field order, two-space indent), then installs
// the record. Failure: "Não foi possível gravar {}: {}", nothing installed.
void guardar_config_rede(const std::filesystem::path& pasta_dados, const ConfigRede& c);
// A copy of the process-wide settings.
ConfigRede config_rede();
// Installs a record process-wide without writing the file.
void instalar_config_rede(const ConfigRede& c);
// Mode "cliente" with a server address that is not blank.
bool e_posto_cliente(const ConfigRede& c);

}  // namespace mercalo::rede

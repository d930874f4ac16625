// The local-network server: on the network port of the settings it answers
// GET /rede/info (the channel's parameters), POST /rpc and POST / (the
// enciphered call channel, whose calls run as remote calls), and the browser
// application's files. It stands on the HTTP server core (keep-alive, a
// bounded pool of workers, limits checked on the head).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "rede/config_rede.h"
#include "state/estado.h"

namespace mercalo {
class ServidorHttp;
}

namespace mercalo::rede {

// The program's version as the channel parameters announce it.
inline constexpr std::string_view kVersaoRede = "1.4.2";
// The largest request body, and the connections served at once.
inline constexpr size_t kCorpoRedeMaximo = 33'554'432;
inline constexpr size_t kLigacoesRedeMaximas = 48;
// Connections from one device at most, so that one cannot take the server.
inline constexpr size_t kLigacoesRedePorEndereco = 12;

struct OpcoesServidorRede {
  std::string endereco = "::";  // all interfaces, IPv6 and IPv4
  uint16_t porta = 7799;        // 0: any free port
  size_t fios = 0;              // network threads; 0: one per processor
  size_t trabalhadores = 0;     // calls running at once; 0: one per processor
  size_t ligacoes_maximas = kLigacoesRedeMaximas;
};

class ServidorRede {
 public:
  // Serves with the settings' salt and the channel key derived from them.
  ServidorRede(Estado estado, const ConfigRede& config, OpcoesServidorRede opcoes);
  ~ServidorRede();
  uint16_t porta() const;
  void parar();

 private:
  struct Dados;
  std::shared_ptr<Dados> dados_;
  std::unique_ptr<ServidorHttp> http_;
};

// Opens the process's server (start-up, when the mode is "servidor"): checks
// the network key, binds the port on all interfaces, creates and saves the
// salt when there is none, and serves until the process ends. Gives the port.
// Opening again on the same port does nothing; on another port it fails.
uint16_t iniciar_servidor_rede(Estado estado, ConfigRede config);
// The port being served; 0 while closed.
uint16_t porta_servida();
// Closes the process's server (a test that opened it, before its state goes).
void fechar_servidor_rede();

}  // namespace mercalo::rede

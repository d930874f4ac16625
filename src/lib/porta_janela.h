// The browser door: where there is no display (or with --sem-janela) the page
// is served on 127.0.0.1 and its three commands arrive over HTTP, behind a
// token that is new at every start (a restart asked through the door keeps
// the port and the token, so the open page goes on working).
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "state/estado.h"

namespace mercalo {

class ServidorHttp;

// Connections open at once at most; a browser uses a handful.
inline constexpr size_t kLigacoesPortaJanela = 256;
// The largest body of an "rpc" command, and of the other commands.
inline constexpr size_t kCorpoRpcPortaJanela = 16 * 1024 * 1024;
inline constexpr size_t kCorpoComandoPortaJanela = 4096;

class PortaJanela {
 public:
  // Opens the door on 127.0.0.1:porta (0: any free port), writes
  // porta-janela.json (mode 0600) in the data directory. An empty token
  // draws a new one.
  PortaJanela(Estado estado, uint16_t porta, std::string token = {},
              size_t ligacoes_maximas = kLigacoesPortaJanela);
  ~PortaJanela();
  uint16_t porta() const;
  const std::string& token() const { return token_; }
  // The address to open: http://127.0.0.1:N/#token=...
  std::string endereco() const;

 private:
  Estado estado_;
  std::string token_;
  std::unique_ptr<ServidorHttp> servidor_;
};

// The door of the process that asked for this restart (its port and token,
// read from porta-janela.json), when this process is such a restart; the mark
// is taken, so a later restart from elsewhere starts afresh.
struct PortaAnterior {
  uint16_t porta;
  std::string token;
};
std::optional<PortaAnterior> porta_antes_do_reinicio(const std::filesystem::path& pasta_dados);

}  // namespace mercalo

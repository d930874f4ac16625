// The browser door: where there is no display (or with --sem-janela) the page
// is served on 127.0.0.1 and its three commands arrive over HTTP, behind a
// token that is new at every start.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "state/estado.h"

namespace mercalo {

class ServidorHttp;

class PortaJanela {
 public:
  // Opens the door on 127.0.0.1:porta (0: any free port), writes
  // porta-janela.json (mode 0600) in the data directory.
  PortaJanela(Estado estado, uint16_t porta);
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

}  // namespace mercalo

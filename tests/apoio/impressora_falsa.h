// A network receipt printer on 127.0.0.1: keeps the bytes of every
// connection, one print job each.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "apoio/servidor_tcp.h"
#include "core/json.h"

namespace mercalo::teste {

class ImpressoraFalsa {
 public:
  ImpressoraFalsa();
  // "127.0.0.1:<port>", for the `destino` of a "rede" printer.
  std::string destino() const;
  // The bytes of the next finished job; "" when none ends within `espera`.
  std::string proximo_trabalho(std::chrono::milliseconds espera = std::chrono::seconds(5));
  // The `opcoes` of a workstation printing here with these extra settings.
  Json opcoes(const Json& escpos = Json::object()) const;

 private:
  std::mutex trinco_;
  std::condition_variable chegou_;
  std::deque<std::string> trabalhos_;
  std::unique_ptr<ServidorTcp> tcp_;
};

}  // namespace mercalo::teste

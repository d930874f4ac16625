// Raw HTTP/1.1 exchanges for server tests: a client connection on 127.0.0.1
// that writes bytes as given and reads answers one at a time (by their
// Content-Length), so keep-alive, refusals and closes can be seen.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "http/ligacao.h"

namespace mercalo::teste {

struct RespostaCrua {
  uint16_t estado = 0;  // 0: the connection ended (or timed out) before an answer
  std::string cabeca;   // the head, status line included, without the empty line
  std::string corpo;
  bool fecha() const;  // the answer says "Connection: close"
};

class ClienteCru {
 public:
  explicit ClienteCru(uint16_t porta, std::chrono::milliseconds tempo = std::chrono::seconds(5));
  // Writes the bytes; false when the server has already closed.
  bool enviar(const std::string& bytes);
  // The next answer (interim 1xx answers included).
  RespostaCrua ler();
  RespostaCrua trocar(const std::string& bytes) {
    enviar(bytes);
    return ler();
  }
  // Whether the server ended the connection (reads to the end, within the time-out).
  bool fechada();
  Ligacao& ligacao() { return lig_; }

 private:
  Ligacao lig_;
  std::string resto_;
};

// A POST with a JSON body, as the page sends it.
std::string post_json(const std::string& caminho, const std::string& corpo, const std::string& extra = "");

}  // namespace mercalo::teste

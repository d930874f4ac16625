/*
 * Writes raw bytes on one connection and cuts the incoming stream into HTTP answers. ler() works
 * from resto_ first and leaves there what arrived past the current answer, so answers that came in
 * one block still come out one per call. fechada() reads the connection directly and drops what it
 * gets, so it belongs after the last ler().
 */
#include "apoio/http_cru.h"

#include "http/cliente.h"
#include "http/mensagem.h"

namespace mercalo::teste {

bool RespostaCrua::fecha() const { return cabeca.find("\r\nConnection: close") != std::string::npos; }

ClienteCru::ClienteCru(uint16_t porta, std::chrono::milliseconds tempo)
    : lig_(abrir_ligacao_http("127.0.0.1", porta, 5, false)) {
  lig_.definir_tempos(tempo, tempo);
}

bool ClienteCru::enviar(const std::string& bytes) {
  try {
    lig_.escrever(bytes);
    return true;
  } catch (const FalhaLigacao&) {
    return false;
  }
}

RespostaCrua ClienteCru::ler() {
  RespostaCrua r;
  char bloco[16384];
  auto mais = [&] {
    try {
      size_t n = lig_.ler(bloco, sizeof bloco);
      resto_.append(bloco, n);
      return n > 0;
    } catch (const FalhaLigacao&) {
      return false;
    }
  };
  size_t fim;
  // fim is where the blank line starts: with a head of 100 bytes and a length of 20, the answer
  // takes 124 bytes of resto_.
  while ((fim = resto_.find("\r\n\r\n")) == std::string::npos)
    if (!mais()) return r;
  r.cabeca = resto_.substr(0, fim);
  const std::string linha = r.cabeca.substr(0, r.cabeca.find("\r\n"));
  auto p = palavras(linha);
  auto enq = enquadramento(ler_cabeca(r.cabeca).cabecalhos);
  size_t tamanho = enq.tamanho.value_or(0);
  while (resto_.size() < fim + 4 + tamanho)
    if (!mais()) return r;
  // A body cut short never gets here, so that answer keeps its head but has estado 0.
  r.corpo = resto_.substr(fim + 4, tamanho);
  resto_.erase(0, fim + 4 + tamanho);
  r.estado = p.size() >= 2 ? uint16_t(std::stoi(std::string(p[1]))) : 0;
  return r;
}

bool ClienteCru::fechada() {
  char bloco[4096];
  try {
    while (lig_.ler(bloco, sizeof bloco) > 0) {
    }
    return true;
  } catch (const FalhaLigacao& f) {
    return f.abrupta;  // reset: closed; time-out: still open
  }
}

std::string post_json(const std::string& caminho, const std::string& corpo, const std::string& extra) {
  return "POST " + caminho + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extra +
         "Content-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
}

}  // namespace mercalo::teste

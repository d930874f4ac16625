/*
 * Holds a TCP port that refuses connections and, on a thread of its own, answers UDP instance
 * queries with that port's number. The constructor gets the TCP port first, since the thread puts
 * it in its answers, and starts the thread only once the UDP port is bound. The destructor raises
 * the stop flag, joins the thread and only then closes the sockets.
 */
#include "apoio/browser_sql_falso.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace mercalo::teste {
namespace {

sockaddr_in local(int porta) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(porta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

BrowserSqlFalso::BrowserSqlFalso() {
  fechada_ = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system pick a free port; getsockname below writes the chosen one back into a.
  sockaddr_in a = local(0);
  socklen_t n = sizeof a;
  if (fechada_ < 0 || bind(fechada_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fechada_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
    return;
  porta_fechada_ = ntohs(a.sin_port);
  udp_ = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in b = local(1434);
  if (udp_ >= 0 && bind(udp_, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0) {
    close(udp_);
    udp_ = -1;
  }
  if (udp_ >= 0) fio_ = std::thread([this] { responder(); });
}

BrowserSqlFalso::~BrowserSqlFalso() {
  parar_ = true;
  if (fio_.joinable()) fio_.join();
  if (udp_ >= 0) close(udp_);
  if (fechada_ >= 0) close(fechada_);
}

// A request for one instance (0x04 and its name) gets the Browser's answer
// (0x05, the length of the text, the text) naming that instance and the closed port.
void BrowserSqlFalso::responder() {
  while (!parar_) {
    pollfd p{udp_, POLLIN, 0};
    // Waits at most 100 ms, so the thread sees the stop flag even when no request comes.
    if (poll(&p, 1, 100) <= 0) continue;
    char pedido[512];
    sockaddr_in de{};
    socklen_t n = sizeof de;
    const ssize_t lidos = recvfrom(udp_, pedido, sizeof pedido, 0, reinterpret_cast<sockaddr*>(&de), &n);
    if (lidos < 2 || pedido[0] != 0x04) continue;
    std::string instancia(pedido + 1, static_cast<size_t>(lidos - 1));
    while (!instancia.empty() && instancia.back() == '\0') instancia.pop_back();
    const std::string texto = "ServerName;TESTE;InstanceName;" + instancia + ";IsClustered;No;Version;15.0.2000.5;tcp;" +
                              std::to_string(porta_fechada_) + ";;";
    // The length goes low byte first: 300 bytes (0x012c) give 0x2c, 0x01.
    std::string resposta = {char(0x05), char(texto.size() & 0xff), char(texto.size() >> 8)};
    resposta += texto;
    sendto(udp_, resposta.data(), resposta.size(), 0, reinterpret_cast<sockaddr*>(&de), n);
  }
}

}  // namespace mercalo::teste

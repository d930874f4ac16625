/*
 * Stores each request and then answers it as the current mode says. atender runs on the server's
 * connection threads while the test calls the other methods, so trinco_ guards the requests and
 * the chosen answer, and the mode and byte count are atomic. A request is stored before anything
 * is written, so a client that has its answer will find it in pedidos().
 */
#include "apoio/receptor_webhook.h"

#include <thread>

namespace mercalo::teste {

ReceptorWebhook::ReceptorWebhook() : servidor_([this](Ligacao& lig) { atender(lig); }) {}

void ReceptorWebhook::responder(uint16_t estado, std::string corpo) {
  std::lock_guard t(trinco_);
  estado_ = estado;
  corpo_ = std::move(corpo);
}

std::vector<PedidoRecebido> ReceptorWebhook::pedidos() const {
  std::lock_guard t(trinco_);
  return pedidos_;
}

void ReceptorWebhook::atender(Ligacao& lig) {
  std::string cabeca = ler_cabeca_crua(lig);
  // A complete head ends in a blank line of four bytes, which the next line cuts off; anything
  // shorter is a peer that left.
  if (cabeca.size() < 4) return;
  CabecaHttp h = ler_cabeca(std::string_view(cabeca).substr(0, cabeca.size() - 4));
  PedidoRecebido p{h.primeira_linha, h.cabecalhos, {}};
  size_t tamanho = enquadramento(h.cabecalhos).tamanho.value_or(0);
  p.corpo.resize(tamanho);
  for (size_t lido = 0; lido < tamanho;) {
    size_t n = lig.ler(p.corpo.data() + lido, tamanho - lido);
    if (n == 0) break;
    lido += n;
  }
  uint16_t estado;
  std::string corpo;
  {
    // The answer is copied under the lock and written after it, so a slow client does not hold up
    // responder or pedidos.
    std::lock_guard t(trinco_);
    pedidos_.push_back(p);
    estado = estado_;
    corpo = corpo_;
  }
  switch (modo_.load()) {
    case Modo::Calar:
      esperar_fecho(lig);
      return;
    case Modo::CorpoSemFim: {
      lig.escrever("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 1073741824\r\n\r\n");
      std::string bloco(65536, 'x');
      try {
        // 16384 blocks of 65536 bytes make exactly the 1073741824 announced; a client that leaves
        // earlier ends the loop through the exception.
        for (int i = 0; i < 16384; ++i) {
          lig.escrever(bloco);
          enviados_ += bloco.size();
        }
      } catch (const std::exception&) {
      }
      return;
    }
    case Modo::Gotejar: {
      const std::string resposta = "HTTP/1.1 204 X\r\nConnection: close\r\n\r\n";
      try {
        for (size_t i = 0; i < 4; ++i) {
          lig.escrever(resposta.substr(i, 1));
          std::this_thread::sleep_for(std::chrono::seconds(5));
        }
      } catch (const std::exception&) {
      }
      return;
    }
    case Modo::Responder:
      break;
  }
  lig.escrever("HTTP/1.1 " + std::to_string(estado) + " X\r\nContent-Length: " + std::to_string(corpo.size()) +
               "\r\nConnection: close\r\n\r\n" + corpo);
  esperar_fecho(lig);
}

}  // namespace mercalo::teste

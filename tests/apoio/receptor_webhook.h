// A webhook receiver on 127.0.0.1: records each request's headers and raw
// body and answers with the chosen status and body; it can also stall
// without answering, answer with an endless body, or answer one byte every
// five seconds (four bytes, then it closes).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "apoio/servidores_falsos.h"
#include "http/mensagem.h"

namespace mercalo::teste {

struct PedidoRecebido {
  std::string primeira_linha;
  CabecalhosHttp cabecalhos;
  std::string corpo;  // the bytes as received
  std::optional<std::string> cabecalho(std::string_view nome) const { return mercalo::cabecalho(cabecalhos, nome); }
};

class ReceptorWebhook {
 public:
  enum class Modo { Responder, Calar, CorpoSemFim, Gotejar };
  ReceptorWebhook();
  void responder(uint16_t estado, std::string corpo = "");
  void modo(Modo m) { modo_ = m; }
  std::string url(const std::string& caminho = "/h") const { return servidor_.url(caminho); }
  uint16_t porta() const { return servidor_.porta(); }
  std::vector<PedidoRecebido> pedidos() const;
  // Bytes of body written in the endless mode before the client left.
  uint64_t bytes_enviados() const { return enviados_; }

 private:
  void atender(Ligacao& lig);

  mutable std::mutex trinco_;
  std::vector<PedidoRecebido> pedidos_;
  uint16_t estado_ = 204;
  std::string corpo_;
  std::atomic<Modo> modo_{Modo::Responder};
  std::atomic<uint64_t> enviados_{0};
  ServidorCru servidor_;
};

}  // namespace mercalo::teste

/*
 * Gathers print jobs on the server's side and hands them to the test in the order they finished.
 * Each connection is read to its end before trinco_ is taken, so a job enters the queue whole and
 * a slow sender does not hold up proximo_trabalho.
 */
#include "apoio/impressora_falsa.h"

#include <chrono>

namespace mercalo::teste {

ImpressoraFalsa::ImpressoraFalsa()
    : tcp_(std::make_unique<ServidorTcp>("127.0.0.1", 0, nullptr, std::chrono::seconds(5),
                                         [this](Ligacao& lig, const std::string&) {
                                           std::string bytes;
                                           char b[4096];
                                           for (size_t n; (n = lig.ler(b, sizeof b)) > 0;) bytes.append(b, n);
                                           std::lock_guard t(trinco_);
                                           trabalhos_.push_back(std::move(bytes));
                                           chegou_.notify_all();
                                         })) {}

std::string ImpressoraFalsa::destino() const { return "127.0.0.1:" + std::to_string(tcp_->porta()); }

std::string ImpressoraFalsa::proximo_trabalho(std::chrono::milliseconds espera) {
  std::unique_lock t(trinco_);
  // The queue is checked before sleeping, so a job that came earlier is given at once.
  if (!chegou_.wait_for(t, espera, [&] { return !trabalhos_.empty(); })) return "";
  std::string r = std::move(trabalhos_.front());
  trabalhos_.pop_front();
  return r;
}

Json ImpressoraFalsa::opcoes(const Json& escpos) const {
  Json e = {{"ativo", true}, {"ligacao", "rede"}, {"destino", destino()}};
  // Merged last, so a key in escpos replaces the default of the same name.
  e.update(escpos);
  return {{"escpos", std::move(e)}};
}

}  // namespace mercalo::teste

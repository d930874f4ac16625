#include "state/trabalho_bloqueante.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace mercalo {

struct TrabalhoBloqueante::Interno {
  explicit Interno(unsigned n) : pool(n) {}
  asio::thread_pool pool;
};

TrabalhoBloqueante::TrabalhoBloqueante(unsigned threads) : interno_(std::make_unique<Interno>(threads)) {}

TrabalhoBloqueante::~TrabalhoBloqueante() { interno_->pool.join(); }

void TrabalhoBloqueante::enviar(std::function<void()> tarefa) { asio::post(interno_->pool, std::move(tarefa)); }

}  // namespace mercalo

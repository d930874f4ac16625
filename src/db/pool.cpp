#include "db/pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/erro.h"
#include "core/relogio.h"

namespace mercalo::db {

struct PoolInterno {
  std::string caminho;
  ConfigPool config;
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::unique_ptr<Conexao>> livres;
  int abertas = 0;
  uint64_t proximo_bilhete = 0;
  std::deque<uint64_t> fila;

  void devolver(std::unique_ptr<Conexao> c) {
    if (c->em_transacao()) {
      try {
        c->executar_script("ROLLBACK");
      } catch (...) {
        c.reset();
      }
    }
    std::lock_guard lk(m);
    if (c) {
      c->usada_ms = agora_ms();
      livres.push_back(std::move(c));
    } else {
      --abertas;
    }
    cv.notify_all();
  }

  bool gasta(const Conexao& c, int64_t agora) const {
    return agora - c.usada_ms > config.inativa_ms || agora - c.criada_ms() > config.vida_ms;
  }
};

Pool::Pool(const std::string& caminho, ConfigPool config) : interno_(std::make_shared<PoolInterno>()) {
  interno_->caminho = caminho;
  interno_->config = config;
  // Eager: the first connection is made now, so a bad file fails here.
  Ligacao primeira = obter();
}

const std::string& Pool::caminho() const { return interno_->caminho; }

Ligacao Pool::obter() const {
  auto& p = *interno_;
  std::unique_lock lk(p.m);
  uint64_t bilhete = p.proximo_bilhete++;
  p.fila.push_back(bilhete);
  auto pronto = [&] { return p.fila.front() == bilhete && (!p.livres.empty() || p.abertas < p.config.max_conexoes); };
  if (!p.cv.wait_for(lk, std::chrono::milliseconds(p.config.espera_ms), pronto)) {
    std::erase(p.fila, bilhete);
    p.cv.notify_all();
    throw Erro::db("pool timed out while waiting for an open connection");
  }
  p.fila.pop_front();
  std::unique_ptr<Conexao> c;
  std::vector<std::unique_ptr<Conexao>> fechar;
  int64_t agora = agora_ms();
  while (!p.livres.empty() && !c) {
    auto candidata = std::move(p.livres.back());
    p.livres.pop_back();
    if (p.gasta(*candidata, agora)) {
      fechar.push_back(std::move(candidata));
      --p.abertas;
    } else {
      c = std::move(candidata);
    }
  }
  if (!c) ++p.abertas;
  p.cv.notify_all();
  lk.unlock();
  fechar.clear();
  if (!c) {
    try {
      c = std::make_unique<Conexao>(p.caminho);
    } catch (...) {
      std::lock_guard g(p.m);
      --p.abertas;
      p.cv.notify_all();
      throw;
    }
  }
  return Ligacao(interno_, std::move(c));
}

Ligacao::Ligacao(std::shared_ptr<PoolInterno> pool, std::unique_ptr<Conexao> c)
    : pool_(std::move(pool)), c_(std::move(c)) {}

Ligacao::Ligacao(Ligacao&& o) noexcept : pool_(std::move(o.pool_)), c_(std::move(o.c_)) {}

Ligacao::~Ligacao() {
  if (c_ && pool_) pool_->devolver(std::move(c_));
}

Transacao::Transacao(Ligacao ligacao) : ligacao_(std::move(ligacao)), ativa_(false) {
  ligacao_.executar_script("BEGIN IMMEDIATE");
  ativa_ = true;
}

Transacao::Transacao(Transacao&& o) noexcept : ligacao_(std::move(o.ligacao_)), ativa_(o.ativa_) { o.ativa_ = false; }

Transacao::~Transacao() {
  if (!ativa_) return;
  try {
    if (ligacao_.conexao().em_transacao()) ligacao_.executar_script("ROLLBACK");
  } catch (...) {
    // The connection is returned and checked again by the pool.
  }
}

void Transacao::commit() {
  ligacao_.executar_script("COMMIT");
  ativa_ = false;
}

Transacao iniciar_transacao(const Pool& pool) { return Transacao(pool.obter()); }

Json linhas_json(const Pool& pool, std::string_view sql) { return pool.obter().linhas(sql); }

Json linhas_json_args(const Pool& pool, std::string_view sql, int64_t arg) {
  return pool.obter().linhas(sql, {arg});
}

}  // namespace mercalo::db

#include "api/escrita_em_grupo.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/um_por_ficheiro.h"

namespace mercalo::api {

namespace {

// One thread's write waiting in a group; it lives on that thread's stack
// until `feito`, which the group's writer sets under the group's lock.
struct EscritaPendente {
  const std::function<void(db::Executor&)>* escrever;
  bool feito = false;
  bool gravada = false;
};

// The writes of one database file waiting for the next group.
struct GrupoDeEscrita {
  std::mutex m;
  std::condition_variable cv;
  std::vector<EscritaPendente*> pendentes;
  bool a_escrever = false;
};

GrupoDeEscrita& grupo_do_ficheiro(const std::string& caminho) { return db::um_por_ficheiro<GrupoDeEscrita>(caminho); }

// All or nothing: a write that throws rolls the whole group back.
bool gravar_grupo(const db::Pool& pool, const std::vector<EscritaPendente*>& grupo) noexcept {
  try {
    auto tx = db::iniciar_transacao(pool);
    for (auto* e : grupo) (*e->escrever)(tx);
    tx.commit();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool escrever_em_grupo(const db::Pool& pool, const std::function<void(db::Executor&)>& escrever) {
  const std::string& caminho = pool.caminho();
  // In memory every connection is a database of its own; a thread inside a
  // write transaction would wait for its own lock.
  if (caminho.empty() || caminho == ":memory:" || db::TransacaoDaChamada::atual(pool) ||
      db::escrita_aberta_nesta_thread(pool))
    return false;
  GrupoDeEscrita& g = grupo_do_ficheiro(caminho);
  EscritaPendente eu{&escrever};
  std::unique_lock lk(g.m);
  g.pendentes.push_back(&eu);
  g.cv.wait(lk, [&] { return eu.feito || !g.a_escrever; });
  if (eu.feito) return eu.gravada;

  g.a_escrever = true;
  std::vector<EscritaPendente*> grupo;
  grupo.swap(g.pendentes);
  lk.unlock();
  const bool gravado = gravar_grupo(pool, grupo);
  lk.lock();
  // Past this point a caller of the group may return and drop its entry.
  for (auto* e : grupo) {
    e->feito = true;
    e->gravada = gravado;
  }
  g.a_escrever = false;
  lk.unlock();
  g.cv.notify_all();
  return gravado;
}

}  // namespace mercalo::api

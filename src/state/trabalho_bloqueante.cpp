#include "state/trabalho_bloqueante.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/erro.h"
#include "core/faixa_lenta.h"
#include "core/paragem.h"
#include "core/processadores.h"
#include "core/trabalhadores.h"

namespace mercalo {

// ---- Trabalhadores (core/trabalhadores.h): the pools that run calls ----------

namespace {
thread_local Trabalhadores::Interno* pool_do_fio = nullptr;
thread_local bool fio_na_faixa_lenta = false;
thread_local int fio_em_espera = 0;  // EsperaLonga open on this thread
}

struct Trabalhadores::Interno {
  size_t ativos_maximos;
  size_t fila_maxima;
  size_t fios_maximos;
  std::mutex trinco;
  std::condition_variable acordar;
  std::condition_variable vez_lenta;  // a place of the slow lane freed
  std::deque<std::function<void()>> fila;
  std::vector<std::thread> fios;
  size_t lentos_maximos;
  size_t lentos = 0;   // calls running in the slow lane, those in a long wait left out
  size_t ativos = 0;   // calls running in the quick lane, those in a long wait left out
  size_t ociosos = 0;  // threads waiting for a call
  bool parado = false;
  // At rest: what each thread that ran calls runs once the pool has been quiet for a while.
  std::function<void()> ao_sossego;
  std::chrono::milliseconds sossego{0};
  std::chrono::steady_clock::time_point ultimo_fim;  // of the last call
  bool trabalhou = false;  // calls ran since the pool was last at rest
  bool vigiado = false;    // a thread is waiting out the quiet
  uint64_t sossegos = 0;   // times at rest so far

  bool pode_comecar() const { return !fila.empty() && ativos < ativos_maximos; }
  bool quieto() const { return ativos == 0 && lentos == 0 && fila.empty(); }

  // With the lock held, on an idle thread: waits until the pool has been
  // quiet for `sossego` since its last call ended, then marks a time at rest
  // (each thread that ran calls runs ao_sossego), unless a call comes first
  // (this thread then takes it).
  void vigiar_sossego(std::unique_lock<std::mutex>& l) {
    vigiado = true;
    for (;;) {
      if (acordar.wait_until(l, ultimo_fim + sossego, [&] { return parado || pode_comecar(); })) break;
      if (!quieto()) break;  // a call runs: the thread that ends it waits out the quiet
      if (std::chrono::steady_clock::now() < ultimo_fim + sossego) continue;  // one ended meanwhile
      trabalhou = false;
      ++sossegos;
      acordar.notify_all();
      break;
    }
    vigiado = false;
  }

  // With the lock held: a thread to take the queue's next call, woken or started.
  void chamar_fio() {
    if (!pode_comecar()) return;
    if (ociosos > 0) return acordar.notify_one();
    if (fios.size() >= fios_maximos) return;
    try {
      fios.emplace_back([this] { servir(); });
    } catch (const std::system_error&) {
      // No thread now: the call waits for one of the others to free itself.
    }
  }

  void servir() {
    pool_do_fio = this;
    bool fio_trabalhou = false;  // this thread ran a call since the pool was last at rest
    uint64_t sossego_visto = 0;
    std::unique_lock l(trinco);
    for (;;) {
      ++ociosos;
      if (ao_sossego && trabalhou && !vigiado && !parado) vigiar_sossego(l);
      for (;;) {
        acordar.wait(l, [&] { return parado || pode_comecar() || (fio_trabalhou && sossego_visto != sossegos); });
        if (parado || pode_comecar()) break;
        // The pool at rest: this thread's own part, busy meanwhile (a call that comes goes to another thread).
        sossego_visto = sossegos;
        fio_trabalhou = false;
        --ociosos;
        l.unlock();
        ao_sossego();
        l.lock();
        ++ociosos;
      }
      --ociosos;
      if (parado) return;
      auto tarefa = std::move(fila.front());
      fila.pop_front();
      ++ativos;
      fio_trabalhou = true;
      sossego_visto = sossegos;
      l.unlock();
      tarefa();
      tarefa = nullptr;  // what it holds goes outside the lock
      l.lock();
      --ativos;
      trabalhou = true;
      ultimo_fim = std::chrono::steady_clock::now();
    }
  }
};

Trabalhadores::Trabalhadores(size_t ativos, size_t fila, size_t extra) : interno_(std::make_shared<Interno>()) {
  interno_->ativos_maximos = std::max<size_t>(1, ativos);
  interno_->lentos_maximos = lugares_da_faixa_lenta(interno_->ativos_maximos, processadores_disponiveis());
  interno_->fila_maxima = fila;
  interno_->fios_maximos = interno_->ativos_maximos + extra;
}

Trabalhadores::~Trabalhadores() { parar(); }

void Trabalhadores::ao_sossegar(std::chrono::milliseconds apos, std::function<void()> f) {
  std::lock_guard l(interno_->trinco);
  interno_->sossego = apos;
  interno_->ao_sossego = std::move(f);
}

bool Trabalhadores::enviar(std::function<void()> tarefa) {
  auto& p = *interno_;
  std::lock_guard l(p.trinco);
  // The queue's bound is on the calls that wait for a place: those that free
  // places take at once (their threads still on their way to the queue, as
  // in a burst) are not waiting.
  const size_t livres = p.ativos_maximos - std::min(p.ativos, p.ativos_maximos);
  if (p.parado || p.fila.size() >= p.fila_maxima + livres) return false;
  p.fila.push_back(std::move(tarefa));
  p.chamar_fio();
  if (p.fios.empty()) {  // the system refused the first thread
    p.fila.pop_back();
    return false;
  }
  return true;
}

void Trabalhadores::parar() {
  auto& p = *interno_;
  std::deque<std::function<void()>> largadas;
  std::vector<std::thread> fios;
  {
    std::lock_guard l(p.trinco);
    if (p.parado) return;
    p.parado = true;
    largadas.swap(p.fila);
    fios.swap(p.fios);  // no thread starts once stopped
  }
  p.acordar.notify_all();
  p.vez_lenta.notify_all();
  for (auto& f : fios) f.join();
}

// In the slow lane a long wait frees a slow place; the lane does not change
// while it lasts (FaixaLenta neither starts nor ends inside it).
EsperaLonga::EsperaLonga() : pool_(pool_do_fio) {
  if (!pool_) return;
  ++fio_em_espera;
  std::lock_guard l(pool_->trinco);
  if (fio_na_faixa_lenta) {
    --pool_->lentos;
    pool_->vez_lenta.notify_one();
  } else {
    --pool_->ativos;
    pool_->chamar_fio();
  }
}

EsperaLonga::~EsperaLonga() {
  if (!pool_) return;
  --fio_em_espera;
  std::lock_guard l(pool_->trinco);
  ++(fio_na_faixa_lenta ? pool_->lentos : pool_->ativos);
}

size_t lugares_da_faixa_lenta(size_t ativos, unsigned processadores) {
  return std::clamp<size_t>(processadores / 3, 1, std::max<size_t>(1, ativos / 2));
}

FaixaLenta::FaixaLenta() : pool_(fio_na_faixa_lenta || fio_em_espera ? nullptr : pool_do_fio) {
  if (!pool_) return;
  std::unique_lock l(pool_->trinco);
  --pool_->ativos;
  pool_->chamar_fio();
  pool_->vez_lenta.wait(l, [p = pool_] { return p->parado || p->lentos < p->lentos_maximos; });
  ++pool_->lentos;
  fio_na_faixa_lenta = true;
}

FaixaLenta::~FaixaLenta() {
  if (!pool_) return;
  std::lock_guard l(pool_->trinco);
  fio_na_faixa_lenta = false;
  --pool_->lentos;
  pool_->vez_lenta.notify_one();
  ++pool_->ativos;
}

// ---- TrabalhoBloqueante -------------------------------------------------------

std::string_view nome_servico_externo(ServicoExterno s) {
  switch (s) {
    case ServicoExterno::Email: return "o servidor de email";
    case ServicoExterno::FacturacaoElectronica: return "o serviço de facturação electrónica";
    case ServicoExterno::ServicoOnline: return "o serviço online do Mercalo";
    case ServicoExterno::Actualizacoes: return "o servidor de actualizações";
    case ServicoExterno::Diagnostico: return "o diagnóstico da ligação";
  }
  return "o serviço externo";
}

struct TrabalhoBloqueante::Interno {
  Interno(unsigned locais, unsigned por_servico, unsigned fila)
      : local(locais),
        externos{{{por_servico, fila, 0}, {por_servico, fila, 0}, {por_servico, fila, 0}, {por_servico, fila, 0},
                  {por_servico, fila, 0}}} {}
  asio::thread_pool local;
  // Threads start as the calls need them, so an idle lane costs none.
  std::array<Trabalhadores, kServicosExternos> externos;
};

TrabalhoBloqueante::TrabalhoBloqueante(unsigned locais, unsigned por_servico, unsigned fila_por_servico)
    : interno_(std::make_unique<Interno>(locais, por_servico, fila_por_servico)) {}

TrabalhoBloqueante::~TrabalhoBloqueante() {
  for (auto& faixa : interno_->externos) faixa.parar();
  interno_->local.join();
}

void TrabalhoBloqueante::enviar(std::function<void()> tarefa) { asio::post(interno_->local, std::move(tarefa)); }

void TrabalhoBloqueante::enviar_fora(ServicoExterno servico, std::function<void()> tarefa) {
  // A call still queued at the stop is dropped unrun: its caller's wait ends
  // with a broken promise.
  auto fora = [tarefa = std::move(tarefa)] {
    if (!em_paragem()) tarefa();
  };
  if (!interno_->externos.at(size_t(servico)).enviar(std::move(fora))) {
    std::string nome(nome_servico_externo(servico));
    // "o servidor" → "do servidor"
    throw erro_msg("Demasiados pedidos à espera d" + nome + ": tente daqui a pouco.");
  }
}

void TrabalhoBloqueante::interrompido_na_paragem(ServicoExterno servico) {
  // "o servidor" → "ao servidor"
  throw erro_msg("O Mercalo está a fechar: o pedido a" + std::string(nome_servico_externo(servico)) +
                 " foi interrompido.");
}

}  // namespace mercalo

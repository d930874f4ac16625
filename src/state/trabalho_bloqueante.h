// The threads for blocking work, so that the threads that serve calls stay
// free. Local work (key generation, copies, the import, reading files) has
// a lane of its own; every outside service a call may wait for (a mail
// server, the tax authority, Mercalo's online service…) has another, bounded,
// so a service that accepts and never answers holds only its own lane: local
// work never queues behind it, and neither does another service.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <string_view>

#include "core/paragem.h"
#include "core/trabalhadores.h"

namespace mercalo {

// The outside services, one lane each.
enum class ServicoExterno { Email, FacturacaoElectronica, ServicoOnline, Actualizacoes, Diagnostico };
inline constexpr size_t kServicosExternos = 5;

// The service as the refusal of a full lane names it ("o servidor de email").
std::string_view nome_servico_externo(ServicoExterno s);

class TrabalhoBloqueante {
 public:
  // `locais`: the threads of local work. Each outside service runs at most
  // `por_servico` calls at once and keeps at most `fila_por_servico` more
  // waiting; past that a call is refused at once.
  explicit TrabalhoBloqueante(unsigned locais = 4, unsigned por_servico = 4, unsigned fila_por_servico = 16);
  ~TrabalhoBloqueante();
  // Queues a local task; it runs on one of the local lane's threads.
  void enviar(std::function<void()> tarefa);

  // Runs a function on the local lane and waits for its result (or its
  // exception). A call's worker that waits here leaves its place to the next
  // call.
  template <class F>
  auto correr(F f) -> decltype(f()) {
    return esperar<F>(std::move(f), [this](std::function<void()> t) { enviar(std::move(t)); });
  }

  // The same on the lane of an outside service. A full lane: the Erro
  // "Demasiados pedidos à espera d{o serviço}: tente daqui a pouco." At the
  // program's stop (core/paragem.h) a running call is cut and a queued one
  // never starts; either way the caller gets "O Mercalo está a fechar: o
  // pedido a{o serviço} foi interrompido."
  template <class F>
  auto correr_fora(ServicoExterno servico, F f) -> decltype(f()) {
    try {
      return esperar<F>(std::move(f), [this, servico](std::function<void()> t) { enviar_fora(servico, std::move(t)); });
    } catch (...) {
      if (em_paragem()) interrompido_na_paragem(servico);
      throw;
    }
  }

 private:
  void enviar_fora(ServicoExterno servico, std::function<void()> tarefa);
  [[noreturn]] static void interrompido_na_paragem(ServicoExterno servico);

  template <class F, class Enviar>
  static auto esperar(F f, Enviar enviar) -> decltype(f()) {
    using R = decltype(f());
    auto tarefa = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto futuro = tarefa->get_future();
    // The lane holds the only reference: a task it drops unrun breaks the
    // promise, and the wait below ends.
    enviar([tarefa = std::move(tarefa)] { (*tarefa)(); });
    EsperaLonga espera;
    return futuro.get();
  }

  struct Interno;
  std::unique_ptr<Interno> interno_;
};

}  // namespace mercalo

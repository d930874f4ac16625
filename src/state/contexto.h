// The context of a call that arrived from outside the desktop window (a
// browser, a client workstation or an integration client). It is set for the
// call's thread while the call runs; work handed to other threads does not
// see it. A call of the desktop window runs without one.
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "state/posto.h"
#include "state/sessao.h"

namespace mercalo {

// A remote caller's session slot, shared with the registry of remote sessions
// so that a change made during a call is seen there. The record is read-only
// and replaced whole, so a reader takes the pointer, never a copy.
struct SlotSessao {
  std::mutex m;
  std::shared_ptr<const Sessao> sessao;

  std::optional<Sessao> copiar() {
    auto s = partilhada();
    return s ? std::optional<Sessao>(*s) : std::nullopt;
  }
  std::shared_ptr<const Sessao> partilhada() {
    std::lock_guard lk(m);
    return sessao;
  }
  void substituir(std::optional<Sessao> nova) {
    auto s = nova ? std::make_shared<const Sessao>(std::move(*nova)) : nullptr;
    std::lock_guard lk(m);
    sessao = std::move(s);
  }
};

struct ContextoChamada {
  enum class Tipo { Rede, Api };
  Tipo tipo = Tipo::Rede;
  bool internet = false;  // a Rede call that came through web access
  Posto posto;
  std::optional<std::string> token;  // absent for Api
  std::shared_ptr<SlotSessao> sessao = std::make_shared<SlotSessao>();
  std::optional<int64_t> api_chave_id;  // the integration key of an Api call
  // The Idempotency-Key of an Api issue: the issue records it with the
  // document, in the same transaction.
  std::optional<std::string> idempotencia;
  // The digest of the body its client sent (resumo_do_pedido), kept with it.
  std::optional<std::string> resumo_idempotencia;
};

// The context of the running call, or nullptr for the desktop window.
ContextoChamada* contexto_atual();

// Sets a context for the current thread for as long as it lives.
class ComContexto {
 public:
  explicit ComContexto(ContextoChamada& ctx);
  ~ComContexto();
  ComContexto(const ComContexto&) = delete;
  ComContexto& operator=(const ComContexto&) = delete;

 private:
  ContextoChamada* anterior_;
};

}  // namespace mercalo

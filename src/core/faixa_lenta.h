// The slow lane of a pool of workers (core/trabalhadores.h). A call known to
// be slow (a report, a long list, an export, a copy) moves itself there with
// FaixaLenta: it leaves its place among the running calls to the next in the
// queue and waits for one of the lane's places (lugares_da_faixa_lenta). So
// slow calls never fill every worker while quick ones wait, and the queue and
// its refusals stay as they are.
#pragma once
#include <cstddef>

#include "core/trabalhadores.h"

namespace mercalo {

// The slow lane's places in a pool of `ativos` running calls on a process
// that may use `processadores` processors: a third of the processors, at
// least one and at most half the pool. A slow call keeps a processor busy in
// its query and about as much again while its long answer is written out and
// sent, so with more places the slow calls take the processors the quick ones
// need (issuing a document beside eight long lists loses most of its rate);
// more places than processors would only make each slow call slower.
size_t lugares_da_faixa_lenta(size_t ativos, unsigned processadores);

// While alive on a pool's thread, that thread's call runs in the slow lane
// (made once it has a place there); elsewhere, already in it or in a long
// wait, it does nothing. A long wait inside it frees its slow place meanwhile.
class FaixaLenta {
 public:
  FaixaLenta();
  ~FaixaLenta();
  FaixaLenta(const FaixaLenta&) = delete;
  FaixaLenta& operator=(const FaixaLenta&) = delete;

 private:
  Trabalhadores::Interno* pool_;
};

}  // namespace mercalo

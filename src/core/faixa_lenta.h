// The slow lane of a pool of workers (core/trabalhadores.h). A call known to
// be slow (a report, a long list, an export, a copy) moves itself there with
// FaixaLenta: it leaves its place among the running calls to the next in the
// queue and waits for one of the lane's places (half the pool's, at least
// one). So slow calls never fill every worker while quick ones wait, and the
// queue and its refusals stay as they are.
#pragma once
#include "core/trabalhadores.h"

namespace mercalo {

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

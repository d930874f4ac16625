// Memory given back to the system after a large answer. The allocator keeps
// what a call freed for the next one, in the arena of the thread that used
// it: after the list of a whole catalogue (tens of MiB of text) the process
// would stay that large at rest, though nothing holds that memory any more.
#pragma once
#include <atomic>
#include <cstddef>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mercalo {

// An answer at least this large (its text) leaves enough behind to give it back.
inline constexpr size_t kRespostaGrande = size_t(4) << 20;

// Blocks at least this large (a large answer's text) are mapped apart, and
// unmapped as soon as they are freed. An arena's free end is given back once
// it passes kFimDeArenaGuardado.
inline constexpr size_t kBlocoMapadoApartir = kRespostaGrande;
inline constexpr size_t kFimDeArenaGuardado = size_t(16) << 20;

// Set once for the process, before serving. Left to itself, glibc raises
// both limits after the first large block it frees (up to 32 and 64 MiB),
// and then keeps that much in the arena of each thread that wrote a large
// answer, where devolver_memoria_livre cannot reach it. Lower limits cost
// more than they give back: the lists of a busy shop (hundreds of KiB each)
// would map, unmap and fault their pages again at every call, and every
// thread of the process waits on the system's lock of its memory map for
// that.
inline void preparar_memoria_para_respostas() {
#if defined(__GLIBC__)
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    mallopt(M_MMAP_THRESHOLD, int(kBlocoMapadoApartir));
    mallopt(M_TRIM_THRESHOLD, int(kFimDeArenaGuardado));
  });
#endif
}

// Gives back to the system the free memory the allocator holds, in every
// arena. One at a time: a call while another gives back returns at once (the
// one running takes that memory too).
inline void devolver_memoria_livre() {
#if defined(__GLIBC__)
  static std::atomic<bool> a_devolver{false};
  if (a_devolver.exchange(true, std::memory_order_acquire)) return;
  malloc_trim(0);
  a_devolver.store(false, std::memory_order_release);
#endif
}

}  // namespace mercalo

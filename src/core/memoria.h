// Memory given back to the system after a large answer. The allocator keeps
// what a call freed for the next one, in the arena of the thread that used
// it: after the list of a whole catalogue (tens of MiB of text) the process
// would stay that large at rest, though nothing holds that memory any more.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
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

// A server none of whose calls ran for this long is at rest: the memory its
// calls left free in the arenas of the threads that ran them goes back then
// (devolver_memoria_do_fio on each of those threads).
inline constexpr std::chrono::milliseconds kSossegoAntesDeDevolver{1000};

// A block this large, freed, makes its arena look at its free end (and it
// is far below kBlocoMapadoApartir, so it comes from the arena).
inline constexpr size_t kBlocoQueApara = size_t(128) << 10;

// How many times the free memory was given back since the process started.
inline std::atomic<uint64_t>& vezes_memoria_devolvida() {
  static std::atomic<uint64_t> n{0};
  return n;
}

// Gives back to the system the free memory the allocator holds, in every
// arena. One at a time: a call while another gives back returns at once (the
// one running takes that memory too).
inline void devolver_memoria_livre() {
#if defined(__GLIBC__)
  static std::atomic<bool> a_devolver{false};
  if (a_devolver.exchange(true, std::memory_order_acquire)) return;
  malloc_trim(0);
  vezes_memoria_devolvida().fetch_add(1, std::memory_order_relaxed);
  a_devolver.store(false, std::memory_order_release);
#endif
}

// On a thread at rest, the free end of its own arena goes back too, with
// the free memory of every arena. The allocator gives back the free end of
// a thread's arena (other than the first) only when a large block of that
// arena is freed and the end has passed the trim threshold, and malloc_trim
// never does: each worker would keep up to kFimDeArenaGuardado of what its
// calls freed. With the threshold lowered for that moment, a block freed on
// the thread gives its arena's free end back.
inline void devolver_memoria_do_fio() {
#if defined(__GLIBC__)
  static std::mutex trinco;
  static int a_aparar = 0;  // threads inside: the threshold stays lowered until the last one leaves
  {
    std::lock_guard l(trinco);
    if (a_aparar++ == 0) mallopt(M_TRIM_THRESHOLD, 0);
  }
  void* volatile bloco = malloc(kBlocoQueApara);
  free(bloco);
  {
    std::lock_guard l(trinco);
    if (--a_aparar == 0) mallopt(M_TRIM_THRESHOLD, int(kFimDeArenaGuardado));
  }
#endif
  devolver_memoria_livre();
}

}  // namespace mercalo

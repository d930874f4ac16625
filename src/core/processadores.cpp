/*
 * Counts the processors in the affinity mask; hardware_concurrency is the fallback, and its
 * possible 0 (unknown) becomes 1.
 */
#include "core/processadores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace mercalo {

unsigned processadores_disponiveis() {
  cpu_set_t conjunto;
  CPU_ZERO(&conjunto);
  if (sched_getaffinity(0, sizeof conjunto, &conjunto) == 0 && CPU_COUNT(&conjunto) > 0)
    return unsigned(CPU_COUNT(&conjunto));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace mercalo

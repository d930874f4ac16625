#include "core/paragem.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace mercalo {

namespace {

std::atomic<bool> paragem_pedida{false};

// Made at the first use and never closed: it stays readable from the stop on.
int aviso_de_paragem() {
  static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}

}  // namespace

void iniciar_paragem() {
  paragem_pedida = true;
  const uint64_t um = 1;
  const int fd = aviso_de_paragem();
  // Only a full counter refuses the write, and a full one is readable all the same.
  [[maybe_unused]] const ssize_t escrito = fd >= 0 ? ::write(fd, &um, sizeof um) : 0;
}

bool em_paragem() { return paragem_pedida; }

int descritor_de_paragem() { return aviso_de_paragem(); }

}  // namespace mercalo

#include "core/dinheiro.h"

namespace mercalo {

std::string formatar_centimos(int64_t centimos) {
  // The magnitude as unsigned, so that the smallest int64 has one too.
  uint64_t m = centimos < 0 ? uint64_t(0) - uint64_t(centimos) : uint64_t(centimos);
  std::string r = centimos < 0 ? "-" : "";
  r += std::to_string(m / 100);
  r += '.';
  r += char('0' + (m % 100) / 10);
  r += char('0' + m % 10);
  return r;
}

}  // namespace mercalo

// Money is int64 cêntimos of kwanza. One rounding rule serves every area:
// half away from zero.
#pragma once
#include <cmath>
#include <cstdint>

namespace mercalo {

// Rounds a real amount of cêntimos to whole cêntimos, half away from zero.
inline int64_t arredondar_centimos(double valor) { return static_cast<int64_t>(std::llround(valor)); }

}  // namespace mercalo

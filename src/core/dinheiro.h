// Money is int64 cêntimos of kwanza. One rounding rule serves every area:
// half away from zero.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

namespace mercalo {

// Rounds a real amount of cêntimos to whole cêntimos, half away from zero.
inline int64_t arredondar_centimos(double valor) { return static_cast<int64_t>(std::llround(valor)); }

// Cêntimos as "[-]units.cc": no grouping, always two decimals (0 gives
// "0.00", -250 gives "-2.50"). The form of signed texts and of the SAF-T files.
std::string formatar_centimos(int64_t centimos);

}  // namespace mercalo

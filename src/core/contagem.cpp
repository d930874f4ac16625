/*
 * Joins a number to whichever of the caller's two noun forms agrees with it. The two functions
 * differ only in how the number is written, plain or grouped by numero_no_ecra.
 */
#include "core/contagem.h"

#include "core/dinheiro.h"

namespace mercalo {

std::string contagem(int64_t n, std::string_view singular, std::string_view plural) {
  return std::to_string(n) + " " + std::string(n == 1 || n == -1 ? singular : plural);
}

std::string contagem_no_ecra(int64_t n, std::string_view singular, std::string_view plural) {
  return numero_no_ecra(n) + " " + std::string(n == 1 || n == -1 ? singular : plural);
}

}  // namespace mercalo

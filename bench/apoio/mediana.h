// The median wall time of a step run several times, for the benchmarks that
// print their own figures.
#pragma once
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace mercalo::bench {

inline double mediana_ms(const std::function<void()>& passo, int repeticoes = 15) {
  std::vector<double> tempos;
  for (int i = 0; i < repeticoes; ++i) {
    const auto inicio = std::chrono::steady_clock::now();
    passo();
    tempos.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count());
  }
  std::nth_element(tempos.begin(), tempos.begin() + tempos.size() / 2, tempos.end());
  return tempos[tempos.size() / 2];
}

}  // namespace mercalo::bench

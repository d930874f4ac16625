// The sentence of the Erro a piece of test code throws, or "(sem erro)".
#pragma once
#include <functional>
#include <string>

#include "core/erro.h"

namespace mercalo::teste {

inline std::string erro_de(const std::function<void()>& f) {
  try {
    f();
  } catch (const Erro& e) {
    return e.mensagem();
  }
  return "(sem erro)";
}

}  // namespace mercalo::teste

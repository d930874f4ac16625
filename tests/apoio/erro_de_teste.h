// The sentence of the Erro a piece of test code throws, or "(sem erro)".
#pragma once
#include <functional>
#include <string>

#include "core/erro.h"

namespace mercalo::teste {

// Sentences that many tests expect.
inline const std::string kSemSessao = "Sessão inválida. Inicie sessão novamente.";
inline const std::string kIncorrectos = "Utilizador ou senha incorrectos.";

// The text repeated n times.
inline std::string repetir(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

inline std::string erro_de(const std::function<void()>& f) {
  try {
    f();
  } catch (const Erro& e) {
    return e.mensagem();
  }
  return "(sem erro)";
}

}  // namespace mercalo::teste

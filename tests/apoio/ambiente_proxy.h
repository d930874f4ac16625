// A clean slate for proxy decisions: no proxy variables in the environment,
// default Internet settings and no password decipherer; all restored after.
#pragma once
#include <memory>
#include <vector>

#include "apoio/certificados.h"

namespace mercalo::teste {

class AmbienteDeProxyLimpo {
 public:
  AmbienteDeProxyLimpo();
  ~AmbienteDeProxyLimpo();
  // Sets one variable for the rest of this scope.
  void definir(const std::string& nome, const std::optional<std::string>& valor);

 private:
  std::vector<std::unique_ptr<VariavelDeAmbiente>> variaveis_;
};

}  // namespace mercalo::teste

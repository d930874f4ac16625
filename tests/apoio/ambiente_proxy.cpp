/*
 * Unsets the eight proxy variables through the same definir that tests call later, so one list of
 * saved values undoes both the clearing and the tests' own settings.
 */
#include "apoio/ambiente_proxy.h"

#include "http/config_internet.h"

namespace mercalo::teste {

AmbienteDeProxyLimpo::AmbienteDeProxyLimpo() {
  for (const char* nome : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                           "NO_PROXY", "no_proxy"})
    definir(nome, std::nullopt);
  definir_proxy({});
  definir_decifrador_senha(nullptr);
}

AmbienteDeProxyLimpo::~AmbienteDeProxyLimpo() {
  definir_proxy({});
  definir_decifrador_senha(nullptr);
  // Restored in reverse, so a variable set twice ends as it began.
  while (!variaveis_.empty()) variaveis_.pop_back();
}

void AmbienteDeProxyLimpo::definir(const std::string& nome, const std::optional<std::string>& valor) {
  // Held by pointer because a guard can't be copied or moved when the vector grows.
  variaveis_.push_back(std::make_unique<VariavelDeAmbiente>(nome, valor));
}

}  // namespace mercalo::teste

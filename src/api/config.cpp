#include "api/config.h"

#include <map>

#include "core/texto.h"
#include "http/mensagem.h"

namespace mercalo::api {

ConfigApi ler_config_api(const db::Pool& pool) {
  auto lig = pool.obter();
  std::map<std::string, std::string> valores;
  auto st = lig.consultar("SELECT chave, valor FROM config WHERE chave LIKE 'api.%'");
  while (st.passo()) valores[st.texto(0)] = st.texto(1);

  auto valor = [&](const char* chave) -> const std::string* {
    auto i = valores.find(chave);
    return i == valores.end() ? nullptr : &i->second;
  };
  ConfigApi c;
  if (auto* v = valor("api.ativo")) c.ativo = *v == "1";
  if (auto* v = valor("api.porta")) {
    auto porta = ler_decimal(aparar(*v), 65535);
    if (porta && *porta != 0) c.porta = uint16_t(*porta);
  }
  if (auto* v = valor("api.rede")) c.rede = *v != "0";
  if (auto* v = valor("api.cf_equipa")) c.cf_equipa = *v;
  if (auto* v = valor("api.cf_aud")) c.cf_aud = *v;
  return c;
}

}  // namespace mercalo::api

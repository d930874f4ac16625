// The e-mail settings (config key `email`, the password enciphered under
// `email.senha`), the preparation of every send and the settings screen's
// methods: email.config, email.configGuardar, email.testar.
#pragma once
#include <string>
#include <vector>

#include "core/json.h"
#include "db/pool.h"
#include "rpc/records/email.h"
#include "smtp/mensagem.h"
#include "state/estado.h"

namespace mercalo::servicos {

using rpc::email::EmailCfg;

// The stored settings; the defaults when none are stored or they do not
// decode. Only a database failure fails.
EmailCfg ler_config_email(const db::Pool& pool);

// One send prepared from the settings: the server, account, password and
// sender, and the parsed copy addresses (which only the senders that want
// them put in the message). Fails with "O envio por email não está
// configurado (Configurações › Email)." without a server or a valid sender.
struct EnvioPreparado {
  smtp::ParametrosSmtp parametros;
  std::vector<std::string> copia;
};
EnvioPreparado enviar_email(const db::Pool& pool);

Json email_config(EstadoApp& estado);
Json email_config_guardar(EstadoApp& estado, const rpc::email::ConfigIn& in);
Json email_testar(EstadoApp& estado, const rpc::email::TesteIn& in);

}  // namespace mercalo::servicos

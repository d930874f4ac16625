// Web access from the Internet: the four "web" methods around the tunnel
// supervisor, their preconditions, the web.* settings and the start-up step.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json.h"
#include "db/pool.h"
#include "rpc/records/rede.h"
#include "state/estado.h"

namespace mercalo::acesso_web {

// The local-network port when this computer serves the others with browser
// access on; otherwise the sentence saying what to switch on first.
std::variant<uint16_t, std::string> exigir_servidor_web();

// A web.* setting; none for a missing row, NULL or an empty text.
std::optional<std::string> ler_config_acesso_web(const db::Pool& pool, std::string_view chave);
void gravar_config_web(const db::Pool& pool, std::string_view chave, std::string_view valor);

// What this installation sends the online service to name itself (see the
// README of this folder): its identifier, its key, the company and version.
Json identificacao_instalacao(const EstadoApp& estado);

// The host name an address typed for the company's own domain stands for;
// none when it is not a proper one.
std::optional<std::string> host_do_endereco(std::string_view endereco);
// The tunnel token in a pasted text (the token alone or the whole install
// command); none when no word is one.
std::optional<std::string> token_do_texto(std::string_view texto);

Json web_estado(EstadoApp& estado, const rpc::web::EstadoIn& in);
Json web_activar(EstadoApp& estado, const rpc::web::ActivarIn& in);
Json web_activar_proprio(EstadoApp& estado, const rpc::web::ProprioIn& in);
Json web_desactivar(EstadoApp& estado);

// The start-up step: starts the tunnel when a token is stored.
void iniciar_acesso_web(const EstadoApp& estado);

}  // namespace mercalo::acesso_web

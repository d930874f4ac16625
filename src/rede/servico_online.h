// The client of the maker's online service: its base address, and one POST
// of a JSON body to a path under it, answered with the service's JSON value.
#pragma once
#include <string>
#include <string_view>

#include "core/json.h"
#include "state/trabalho_bloqueante.h"

namespace mercalo::rede {

// The address used when MERCALO_SERVICO_URL is not set (or blank).
inline constexpr std::string_view kServicoOnline = "https://servico.mercalo.ao";

// The value of an environment variable naming an address when it is set and
// not blank, else the built-in address; without trailing "/". Tests point
// the maker's addresses at fakes through these variables.
std::string url_do_ambiente(const char* variavel, std::string_view omissao);

// MERCALO_SERVICO_URL when set and not blank, else the built-in address;
// without trailing "/". Read on every call.
std::string url_servico();

// Refuses an address that would send the body in clear: only https, or plain
// http to a loopback address (127.0.0.0/8, ::1) for a service on this computer.
void exigir_servico_cifrado(std::string_view url);

// POSTs the body to url_servico() + caminho on the blocking pool. Gives the
// answer's JSON value when the status is below 400 and the value is not an
// object with "ok": false; otherwise a Msg: the answer's "erro" text, or a
// sentence for no connection, an unreadable answer or a refusal. An https
// answer comes only from a server whose certificate the system trusts.
Json chamar_servico(TrabalhoBloqueante& bloqueante, std::string_view caminho, const Json& corpo);

}  // namespace mercalo::rede

// The routing of the desktop window's calls: on a client workstation every
// call goes to the server, except the areas that concern this computer
// itself; the server's answers about the session and the workstation are
// mirrored here so the window and the local methods see the same user.
#pragma once
#include <array>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "core/json_texto.h"
#include "state/estado.h"

namespace mercalo::rede {

// Method-name prefixes a client workstation runs on itself.
inline constexpr std::array<std::string_view, 6> prefixos_locais = {
    "rede.", "impressao.", "sistema.exportar", "atualizacao.", "partilha.", "internet."};

// The window's call: run here, or forwarded to the server and mirrored.
RespostaJson encaminhar_rpc(EstadoApp& estado, std::string_view metodo, const Json& params);

// This workstation's record as the server holds it, installed here unless
// another choice of workstation came while it was fetched (then that one
// stays and is given); on a computer that is not a client workstation the
// current one, unchanged.
Posto obter_posto_remoto(EstadoApp& estado);

// A session read from a server's answer (an object, or an array of the
// eleven values); none when it does not read as one.
std::optional<Sessao> sessao_da_resposta(const Json& resposta);

}  // namespace mercalo::rede

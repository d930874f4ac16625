// The network settings methods (rede.estado, rede.guardar, rede.testar): the
// settings and the state of this computer's server, their validation and
// application, and the test of the way to a server.
#pragma once
#include <cstdint>
#include <string>

#include "core/json.h"
#include "rede/config_rede.h"
#include "rpc/records/rede.h"
#include "state/estado.h"

namespace mercalo::rede {

// Start-up records the application once, so rede.guardar can open the server.
void registar_aplicacao_rede(const Estado& estado);

// "setup.estado" on the server of the settings, on behalf of a workstation.
Json estado_servidor_remoto(const ConfigRede& config, int64_t posto, const std::string& descricao_posto);

Json rede_estado(EstadoApp& estado);
Json rede_guardar(EstadoApp& estado, const rpc::rede::GuardarIn& in);
Json rede_testar(EstadoApp& estado);
// rede.postosServidor: the workstations of the server named by settings being
// set up (its setup.postos), for the choice of which one this computer is.
Json rede_postos_servidor(EstadoApp& estado, const rpc::rede::GuardarIn& in);
// setup.postos: this server's workstations {id, descricao, em_uso}, em_uso
// naming the other tills that use each (this server's own window, and every
// other device the registry of remote sessions holds).
Json postos_do_servidor(EstadoApp& estado);

inline constexpr size_t kChaveRedeMinima = 10;

}  // namespace mercalo::rede

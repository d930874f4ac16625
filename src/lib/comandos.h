// The three commands of the page: "rpc", "imprimir" and "reiniciar". The
// desktop window and the browser door both hand their commands here.
#pragma once
#include <string_view>

#include "core/json.h"
#include "core/json_texto.h"
#include "state/estado.h"

namespace mercalo {

// The "rpc" command: runs the call as the desktop window's own (on a client
// workstation, mostly on the server). Its answer may be text already written.
RespostaJson comando_rpc(EstadoApp& estado, std::string_view metodo, const Json& params);

// Restarts the program: the same executable with the same arguments.
[[noreturn]] void reiniciar_aplicacao();

// The arguments this process was started with (kept for the restart).
void guardar_argumentos(int argc, char** argv);

}  // namespace mercalo

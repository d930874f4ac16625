// The desktop window: GTK 3 with a WebKitGTK web view that shows the
// front-end and hands the page's three commands to the back-end. Built as a
// module of its own (lib/janela_modulo.h loads it); the names it uses from the
// program are resolved against the executable when the module is loaded.
#pragma once

#include "state/estado.h"

// The module's one entry: opens the window and runs its event loop until it
// closes, with the exit status in *estado_saida; false when no display can be
// opened.
extern "C" bool mercalo_executar_janela(mercalo::Estado estado, int* estado_saida);

namespace mercalo {

using ExecutarJanela = bool (*)(Estado, int*);
inline constexpr const char* kSimboloExecutarJanela = "mercalo_executar_janela";

}  // namespace mercalo

// The desktop window lives in a module of its own beside the executable
// (libmercalo_janela.so), loaded only when a window is to open: a process
// without a window never maps GTK, WebKit and the libraries they bring.
#pragma once
#include <optional>

#include "state/estado.h"

namespace mercalo {

// The module's file name, looked for in the executable's own folder.
inline constexpr const char* kModuloJanela = "libmercalo_janela.so";

// Loads the module and runs its window until it closes: the exit status.
// Nothing, with one line on the standard error stream, when the module is
// missing or cannot be loaded, or no display opens (the caller then serves
// the browser door).
std::optional<int> abrir_janela_do_modulo(Estado estado);

}  // namespace mercalo

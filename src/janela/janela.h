// The desktop window: GTK 3 with a WebKitGTK web view that shows the
// front-end and hands the page's three commands to the back-end.
#pragma once
#include "state/estado.h"

namespace mercalo {

// Opens the window and runs its event loop until it closes; the exit status.
int executar_janela(Estado estado);

}  // namespace mercalo

// The desktop window: GTK 3 with a WebKitGTK web view that shows the
// front-end and hands the page's three commands to the back-end.
#pragma once
#include <optional>

#include "state/estado.h"

namespace mercalo {

// Opens the window and runs its event loop until it closes; the exit status.
// Nothing when no display can be opened (the caller serves the browser door).
std::optional<int> executar_janela(Estado estado);

}  // namespace mercalo

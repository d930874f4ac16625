// Start-up of the program: the fixed order of steps that bring Mercalo up,
// then the desktop window or, without a display, the browser door.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

#include "state/estado.h"

namespace mercalo {

struct OpcoesArranque {
  bool sem_janela = false;  // --sem-janela
  uint16_t porta = 7700;    // --porta N (the browser door; 0 picks a free port)
};

// Reads the command line; an unknown option is an Erro.
OpcoesArranque ler_opcoes(int argc, char** argv);

// The set-up steps, from the data directory to the background tasks. A
// failure of the data directory, the master key, the database or the
// workstation stops start-up (thrown); any other failing step writes one line
// to the standard error stream and start-up goes on.
Estado preparar_arranque(const std::filesystem::path& pasta_dados);

// The desktop window's event loop, when this build has one: the exit status,
// or nothing when no window could be opened (it says why on the standard
// error stream).
using AbrirJanela = std::optional<int> (*)(Estado);

// The program's entry: arguments, set-up, then the window or, without a
// display that opens, the door.
int iniciar_aplicacao(int argc, char** argv, AbrirJanela janela);

}  // namespace mercalo

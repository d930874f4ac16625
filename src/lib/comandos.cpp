/*
 * Passes the page's calls on to the network layer, and restarts the process in place from the
 * arguments saved at start-up, which must be stored before a restart.
 */
#include "lib/comandos.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "rede/encaminhar.h"

namespace mercalo {

namespace {
std::vector<std::string> g_argumentos;
}

RespostaJson comando_rpc(EstadoApp& estado, std::string_view metodo, const Json& params) {
  return rede::encaminhar_rpc(estado, metodo, params);
}

void guardar_argumentos(int argc, char** argv) { g_argumentos.assign(argv, argv + argc); }

void reiniciar_aplicacao() {
  std::vector<char*> argv;
  for (auto& a : g_argumentos) argv.push_back(a.data());
  if (argv.empty()) argv.push_back(const_cast<char*>("mercalo"));
  argv.push_back(nullptr);
  // A successful execv discards buffered output, so it is flushed first.
  std::cout.flush();
  ::execv("/proc/self/exe", argv.data());
  // Reached only when execv fails.
  std::cerr << "Não foi possível reiniciar o Mercalo: " << std::strerror(errno) << std::endl;
  std::_Exit(1);
}

}  // namespace mercalo

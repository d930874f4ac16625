/*
 * Loads the window module found beside the running executable and hands it the program's state;
 * each failure is reported through nao_abriu and returned as nullopt.
 */
#include "lib/janela_modulo.h"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "janela/janela.h"

namespace mercalo {

namespace {

void nao_abriu(const std::string& porque) {
  std::cerr << "Não foi possível abrir a janela (" << porque << "): a página fica na porta do navegador." << std::endl;
}

}  // namespace

std::optional<int> abrir_janela_do_modulo(Estado estado) {
  std::error_code erro;
  const auto executavel = std::filesystem::read_symlink("/proc/self/exe", erro);
  // When the link cannot be read, the path is the bare file name, which dlopen looks for in its
  // usual library search path.
  const auto caminho = (erro ? std::filesystem::path() : executavel.parent_path()) / kModuloJanela;
  // Never closed: GTK and WebKit cannot be unloaded from a running process.
  void* modulo = ::dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!modulo) {
    const char* porque = ::dlerror();
    nao_abriu(porque ? porque : caminho.string());
    return std::nullopt;
  }
  auto executar = reinterpret_cast<ExecutarJanela>(::dlsym(modulo, kSimboloExecutarJanela));
  if (!executar) {
    nao_abriu(caminho.string() + " sem " + kSimboloExecutarJanela);
    return std::nullopt;
  }
  int estado_saida = 0;
  // The return value tells whether the window opened; the exit status comes back separately
  // through the pointer.
  if (!executar(std::move(estado), &estado_saida)) {
    nao_abriu("ecrã inacessível");
    return std::nullopt;
  }
  return estado_saida;
}

}  // namespace mercalo

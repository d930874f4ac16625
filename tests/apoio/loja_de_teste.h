// A shop for tests: a fresh database, the application state, and a caller
// that runs calls through executar_rpc as the front-end would.
#pragma once
#include <string>
#include <vector>

#include "apoio/base_de_teste.h"
#include "core/json.h"
#include "state/estado.h"

namespace mercalo::teste {

class LojaDeTeste {
 public:
  LojaDeTeste();
  EstadoApp& estado() { return *estado_; }
  db::Pool& pool() { return base_.pool(); }
  const PastaTemporaria& pasta() const { return base_.pasta(); }

  // Runs a call; a failure fails the test with the call's sentence.
  Json chamar(const std::string& metodo, const Json& params = nullptr);
  // Runs a call that must fail; gives its sentence.
  std::string erro(const std::string& metodo, const Json& params = nullptr);

  // Puts a session in the desktop window without signing in: user 1, an
  // administrator, with the given permissions (all by default).
  Sessao entrar_como_admin();
  Sessao entrar_com(std::vector<std::string> permissoes, int64_t id = 1);
  void sair();

 private:
  BaseDeTeste base_;
  Estado estado_;
};

}  // namespace mercalo::teste

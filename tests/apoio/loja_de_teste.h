// A shop for tests: a fresh database, the application state, and a caller
// that runs calls through executar_rpc as the front-end would.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apoio/base_de_teste.h"
#include "apoio/certificados.h"
#include "core/json.h"
#include "state/estado.h"

namespace mercalo::teste {

// A user row to create. Its password and PIN are stored hashed (with small
// Argon2 costs, so tests stay fast). Built as NovoUtilizador("ana").com_pin("1234").
struct NovoUtilizador {
  explicit NovoUtilizador(std::string l) : login(std::move(l)) {}
  std::string login;
  std::string senha = "senha-certa";
  std::string perfil = "CAIXA";
  std::optional<std::string> nome;        // the login when absent
  std::optional<std::string> pin;
  std::optional<std::string> permissoes;  // the user's own list, as JSON text
  double limite_desconto = 0;
  int64_t ativo = 1;
  int64_t mudar_senha = 0;
  std::optional<int64_t> armazem_id;

  NovoUtilizador& com_senha(std::string v) { senha = std::move(v); return *this; }
  NovoUtilizador& com_perfil(std::string v) { perfil = std::move(v); return *this; }
  NovoUtilizador& com_nome(std::string v) { nome = std::move(v); return *this; }
  NovoUtilizador& com_pin(std::string v) { pin = std::move(v); return *this; }
  NovoUtilizador& com_permissoes(std::string v) { permissoes = std::move(v); return *this; }
  NovoUtilizador& com_limite_desconto(double v) { limite_desconto = v; return *this; }
  NovoUtilizador& com_ativo(int64_t v) { ativo = v; return *this; }
  NovoUtilizador& com_mudar_senha(int64_t v) { mudar_senha = v; return *this; }
  NovoUtilizador& com_armazem(int64_t v) { armazem_id = v; return *this; }
};

// The session of user 1, an administrator, with the given permissions, put
// in the desktop window of any application state (a shop reopened on a file).
Sessao entrar_como_administrador(EstadoApp& estado, std::vector<std::string> permissoes);
Sessao entrar_como_administrador(EstadoApp& estado);

// A remote device: a browser or client workstation with its own session
// token, reaching the shop over the local network or through the Internet.
struct Aparelho {
  std::string token;
  bool internet = false;
  int64_t posto = 1;
};

class LojaDeTeste {
 public:
  // With user 1, an administrator whose password is not usable.
  LojaDeTeste();
  // Without any user, as a new installation before first-run setup.
  struct Vazia {};
  explicit LojaDeTeste(Vazia);
  EstadoApp& estado() { return *estado_; }
  ::mercalo::Estado estado_partilhado() const { return estado_; }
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

  // Creates a user; gives its id.
  int64_t criar_utilizador(const NovoUtilizador& u);
  // Signs in through auth.login from the desktop window; gives the session.
  Json entrar(const std::string& login, const std::string& senha);

  // Runs `n` copies of one call at once from the desktop window, each on its
  // own thread and released together; gives how many times each answer came
  // (the error's sentence, or "" for a success).
  std::map<std::string, int> rajada(int n, const std::string& metodo, const Json& params);

  // Runs a call as a remote device does: its entry in the registry of remote
  // sessions is refreshed before the call and after it, and the call runs
  // with the device's context (its session slot, workstation and origin).
  Json chamar_em(const Aparelho& a, const std::string& metodo, const Json& params = nullptr);
  std::string erro_em(const Aparelho& a, const std::string& metodo, const Json& params = nullptr);

 private:
  // The maker's online service is a closed port here unless a test points
  // MERCALO_SERVICO_URL at a fake one (after the shop is made).
  VariavelDeAmbiente servico_{"MERCALO_SERVICO_URL", "http://127.0.0.1:1"};
  BaseDeTeste base_;
  ::mercalo::Estado estado_;
};

}  // namespace mercalo::teste

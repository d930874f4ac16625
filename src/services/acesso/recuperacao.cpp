/*
 * Lets a user who forgot the password set a new one by proving the second step. The first call
 * checks login and code and issues a random token; the second exchanges that token for the
 * password change. The tokens are shared through one map guarded by a mutex, which is held only
 * around work on the map, never during database or hashing work. Both calls refuse requests that
 * come over the Internet.
 */
#include "services/acesso/recuperacao.h"

#include <map>
#include <mutex>

#include "acesso/bloqueio.h"
#include "acesso/dois_passos.h"
#include "acesso/entrada.h"
#include "acesso/politica.h"
#include "acesso/registo_acessos.h"
#include "acesso/senhas.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/tabela.h"

namespace mercalo::servicos {

namespace {

// 600,000 ms is 10 minutes, and the reply derives its "minutos" from the same constant.
constexpr int64_t kVidaTokenMs = 600'000;
// One text for an unknown login, a disabled account, an account without a second step and a wrong
// code that does not lock it. The caller cannot tell these apart; the access record has the exact
// reason.
const std::string kRecusa =
    "Utilizador ou código de verificação incorrectos. Sem a verificação em dois passos, peça ao administrador uma "
    "senha provisória.";
const std::string kExpirou = "O pedido para mudar a senha expirou. Comece de novo.";

struct Pedido {
  int64_t utilizador_id;
  std::string expira;  // local date-time
};

// Issued recovery tokens, in memory for the life of the process.
struct Pedidos {
  std::mutex m;
  std::map<std::string, Pedido> por_token;

  // Under the lock: drops the tokens whose expiry is not later than now.
  void podar() {
    // The dates are compared as text, which works only while agora_iso and local_iso_de_ms write
    // the same fixed layout, largest unit first.
    const std::string agora = agora_iso();
    std::erase_if(por_token, [&](const auto& e) { return e.second.expira <= agora; });
  }
};

// Built on first use; C++ makes that initialisation thread-safe, so only the contents need the
// mutex.
Pedidos& pedidos() {
  static Pedidos p;
  return p;
}

void recusar_pela_internet() {
  if (acesso::pela_internet())
    throw erro_msg(
        "A senha não se recupera pela Internet. Use um posto da loja, ou peça ao administrador uma senha provisória.");
}

}  // namespace

Json auth_recuperar_verificar(EstadoApp& estado, const rpc::auth::RecuperarVerificarIn& in) {
  recusar_pela_internet();
  auto politica = acesso::ler_politica(estado);
  const std::string login(aparar_unicode(in.login));
  auto u = estado.pool.obter().linha("SELECT * FROM utilizadores WHERE login = ?", {login});
  if (!u) {
    acesso::registar_acesso(estado, std::nullopt, login, "FALHA", "recuperação da senha: utilizador inexistente");
    throw erro_msg(kRecusa);
  }
  const int64_t id = u->at("id").get<int64_t>();
  auto falha = [&](const char* detalhe) { acesso::registar_acesso(estado, id, login, "FALHA", detalhe); };
  // The lockout is tested before the code, so a locked account cannot go on trying codes here.
  if (auto ate = acesso::ler_bloqueio(*u)) {
    falha("recuperação da senha: conta bloqueada");
    throw erro_msg(acesso::mensagem_bloqueio_em_curso(*ate));
  }
  if ((*u)["ativo"] != 1) {
    falha("recuperação da senha: conta desactivada");
    throw erro_msg(kRecusa);
  }
  switch (acesso::verificar_codigo_dois_passos(estado, *u, in.codigo, "Recuperação da senha")) {
    case acesso::ResultadoCodigo::SemSegredo:
      falha("recuperação da senha: conta sem dois passos");
      throw erro_msg(kRecusa);
    case acesso::ResultadoCodigo::Recusado: {
      // Counts towards the lockout like a wrong password. Of its message only
      // the lockout is shown, never the attempts left: the flag decides, as
      // the attempts-left sentence also contains the word "bloqueada".
      auto f = acesso::registar_falha_login(estado, politica, login, "recuperação da senha: código errado", id);
      if (f.bloqueada) throw f.erro;
      throw erro_msg(kRecusa);
    }
    case acesso::ResultadoCodigo::Aceite:
      break;
  }
  // 32 random bytes, written as 64 hex digits. Expired tokens are dropped on each issue, which
  // keeps the map from growing with abandoned requests.
  const std::string token = para_hex(bytes_aleatorios(32));
  {
    auto& p = pedidos();
    std::lock_guard lk(p.m);
    p.podar();
    p.por_token[token] = {id, local_iso_de_ms(agora_ms() + kVidaTokenMs)};
  }
  acesso::registar_acesso(estado, id, login, "RECUPERACAO", "código de dois passos conferido");
  return {{"token", token}, {"nome", u->value("nome", "")}, {"minutos", kVidaTokenMs / 60'000}};
}

Json auth_recuperar_concluir(EstadoApp& estado, const rpc::auth::RecuperarConcluirIn& in) {
  recusar_pela_internet();
  const std::string token(aparar_unicode(in.token));
  int64_t id;
  {
    auto& p = pedidos();
    std::lock_guard lk(p.m);
    p.podar();
    auto it = p.por_token.find(token);
    if (it == p.por_token.end()) throw erro_msg(kExpirou);
    // The id is copied out because the iterator is not protected once the lock is released. The
    // token stays in the map, so a new password refused below can be corrected and sent again
    // until the token expires.
    id = it->second.utilizador_id;
  }
  acesso::senha_fraca(in.nova, acesso::ler_politica(estado).senha_min);
  auto u = estado.pool.obter().linha("SELECT login, senha_hash, ativo FROM utilizadores WHERE id = ?", {id});
  if (!u) throw Erro::db("Query returned no rows");
  if ((*u)["ativo"] != 1) throw erro_msg("Esta conta está desactivada. Fale com o administrador.");
  // An account without a stored hash has nothing to compare with and skips this test.
  if ((*u)["senha_hash"].is_string() && acesso::verificar_senha(in.nova, (*u)["senha_hash"].get<std::string>()))
    throw erro_msg("A nova senha tem de ser diferente da actual.");
  {
    auto& p = pedidos();
    std::lock_guard lk(p.m);
    // The token is spent here, just before the update. If two calls bring the same token, both may
    // pass the lookup above, but erase returns 1 for only one of them and the other stops.
    if (p.por_token.erase(token) == 0) throw erro_msg(kExpirou);
  }
  // Besides the hash, this lifts the demand to change the password and resets the failed attempts
  // and the lockout, so the user can sign in at once.
  estado.pool.obter().executar(
      "UPDATE utilizadores SET senha_hash = ?, mudar_senha = 0, senha_alterada_em = ?, tentativas = 0, "
      "bloqueado_ate = NULL WHERE id = ?",
      {acesso::hash_senha(in.nova), agora_iso(), id});
  acesso::registar_acesso(estado, id, u->value("login", ""), "SENHA", "recuperada com a verificação em dois passos");
  return {{"ok", true}};
}

void esquecer_pedidos_recuperacao() {
  auto& p = pedidos();
  std::lock_guard lk(p.m);
  p.por_token.clear();
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_recuperacao(Tabela& t) {
  t.adicionar("auth.recuperarVerificar", com_registo(&servicos::auth_recuperar_verificar));
  t.adicionar("auth.recuperarConcluir", com_registo(&servicos::auth_recuperar_concluir));
}

}  // namespace mercalo::rpc

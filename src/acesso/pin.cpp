/*
 * Limits wrong PINs per workstation and finds the user a PIN belongs to. An attempt is reserved
 * before the PIN is tried and ends in exactly one way: failed, right, or given back by the
 * reservation's destructor. Authorising an operation goes through these steps in that order, then
 * checks the owner's permissions and discount limit. Sign-in and authorisation have separate
 * counters, each shared by all threads under its own mutex.
 */
#include "acesso/pin.h"

#include "acesso/senhas.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "state/permissoes.h"

namespace mercalo::acesso {

namespace {

constexpr uint32_t kFalhas = 5;
constexpr int64_t kEsperaMs = 300'000;

}  // namespace

bool TentativasPin::reservar(int64_t posto) {
  std::lock_guard lk(m_);
  auto it = postos_.find(posto);
  if (it != postos_.end()) {
    // With 3 failures and 2 attempts running the sum is 5, so a sixth is barred whatever the time.
    // With 5 failures and none running, the wait decides: after 300,000 ms one attempt gets in,
    // and while it runs the next is barred again. The failure count is not reset by waiting, so
    // one more failure starts a new wait.
    const Entrada& e = it->second;
    // Attempts still being tried count as failures made now. A clock set
    // back gives a negative difference, which also bars.
    if (e.falhas + e.em_curso >= kFalhas && (e.em_curso > 0 || agora_ms() - e.ultima_ms < kEsperaMs)) return false;
  }
  postos_[posto].em_curso += 1;
  return true;
}

void TentativasPin::terminar(int64_t posto, Fim fim) {
  std::lock_guard lk(m_);
  auto it = postos_.find(posto);
  if (it == postos_.end()) return;  // forgotten meanwhile
  Entrada& e = it->second;
  if (e.em_curso > 0) e.em_curso -= 1;
  if (fim == Fim::Falhou) {
    e.falhas += 1;
    e.ultima_ms = agora_ms();
  } else if (fim == Fim::Acertou) {
    e.falhas = 0;
  }
  // An entry with nothing left to remember is dropped, so the map holds only workstations with
  // failures or running attempts.
  if (e.falhas == 0 && e.em_curso == 0) postos_.erase(it);
}

void TentativasPin::esquecer_tudo() {
  std::lock_guard lk(m_);
  postos_.clear();
}

ReservaPin::ReservaPin(TentativasPin& tentativas, int64_t posto)
    : tentativas_(tentativas), posto_(posto), aberta_(tentativas.reservar(posto)) {}

// Covers the paths that called neither `falhou` nor `acertou`, exceptions included; without it the
// attempt would stay counted as running.
ReservaPin::~ReservaPin() {
  if (aberta_) tentativas_.terminar(posto_, TentativasPin::Fim::Devolvida);
}

void ReservaPin::falhou() {
  if (aberta_) tentativas_.terminar(posto_, TentativasPin::Fim::Falhou);
  // Closed here so that the destructor does not end the same attempt twice.
  aberta_ = false;
}

void ReservaPin::acertou() {
  if (aberta_) tentativas_.terminar(posto_, TentativasPin::Fim::Acertou);
  aberta_ = false;
}

TentativasPin& tentativas_pin_posto() {
  static TentativasPin t;
  return t;
}

TentativasPin& tentativas_autorizacao_posto() {
  static TentativasPin t;
  return t;
}

// The stored hashes are salted, so the PIN cannot be looked up in the query: each candidate is
// verified in turn, and a wrong PIN costs one verification per user with a PIN.
std::optional<Json> utilizador_do_pin(const EstadoApp& estado, const std::string& pin) {
  if (pin.empty()) return std::nullopt;
  Json linhas = estado.pool.obter().linhas("SELECT * FROM utilizadores WHERE ativo = 1 AND pin_hash IS NOT NULL");
  for (auto& u : linhas)
    if (u["pin_hash"].is_string() && verificar_senha(pin, u["pin_hash"].get_ref<const std::string&>()))
      return std::move(u);
  return std::nullopt;
}

std::optional<Autorizacao> autorizar_por_pin(const EstadoApp& estado, const std::string& pin_dado,
                                             const std::vector<std::string>& permissoes, double desconto) {
  ReservaPin tentativa(tentativas_autorizacao_posto(), posto_atual(estado).id);
  if (!tentativa.concedida()) throw erro_msg("Demasiadas tentativas com PIN neste posto. Aguarde 5 minutos.");
  auto u = utilizador_do_pin(estado, std::string(aparar_unicode(pin_dado)));
  if (!u) {
    tentativa.falhou();
    return std::nullopt;
  }
  std::optional<std::string> proprias;
  if ((*u)["permissoes"].is_string()) proprias = (*u)["permissoes"].get<std::string>();
  auto efectivas = permissoes_do_perfil(estado.pool, (*u)["perfil"].get<std::string>(), proprias);
  double limite = (*u)["limite_desconto"].is_number() ? (*u)["limite_desconto"].get<double>() : 0.0;
  bool pode = true;
  for (const auto& p : permissoes) pode = pode && tem_permissao(efectivas.permissoes, p);
  // The small margin absorbs floating-point rounding: with a limit of 10, a discount of
  // 10.0000000001 passes and 10.01 does not. A limit of 0 or none sets no ceiling here.
  if (limite > 0 && desconto > limite + 0.000000001) pode = false;
  // Thrown with the attempt still open, so it is given back: the right PIN of a user without the
  // permission neither adds a failure nor clears earlier ones.
  if (!pode) throw erro_msg("O utilizador deste PIN não tem permissão (ou limite de desconto) para esta operação.");
  tentativa.acertou();
  return Autorizacao{(*u)["id"].get<int64_t>(), (*u)["nome"].get<std::string>(), limite};
}

}  // namespace mercalo::acesso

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

bool TentativasPin::barrado(int64_t posto) const {
  std::lock_guard lk(m_);
  auto it = postos_.find(posto);
  // A clock set back gives a negative difference, which also bars.
  return it != postos_.end() && it->second.falhas >= kFalhas && agora_ms() - it->second.ultima_ms < kEsperaMs;
}

void TentativasPin::falhou(int64_t posto) {
  std::lock_guard lk(m_);
  auto& e = postos_[posto];
  e.falhas += 1;
  e.ultima_ms = agora_ms();
}

void TentativasPin::limpar(int64_t posto) {
  std::lock_guard lk(m_);
  postos_.erase(posto);
}

void TentativasPin::esquecer_tudo() {
  std::lock_guard lk(m_);
  postos_.clear();
}

TentativasPin& tentativas_pin_posto() {
  static TentativasPin t;
  return t;
}

TentativasPin& tentativas_autorizacao_posto() {
  static TentativasPin t;
  return t;
}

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
  const int64_t posto = posto_atual(estado).id;
  auto& tentativas = tentativas_autorizacao_posto();
  if (tentativas.barrado(posto)) throw erro_msg("Demasiadas tentativas com PIN neste posto. Aguarde 5 minutos.");
  auto u = utilizador_do_pin(estado, std::string(aparar_unicode(pin_dado)));
  if (!u) {
    tentativas.falhou(posto);
    return std::nullopt;
  }
  std::optional<std::string> proprias;
  if ((*u)["permissoes"].is_string()) proprias = (*u)["permissoes"].get<std::string>();
  auto efectivas = permissoes_do_perfil(estado.pool, (*u)["perfil"].get<std::string>(), proprias);
  double limite = (*u)["limite_desconto"].is_number() ? (*u)["limite_desconto"].get<double>() : 0.0;
  bool pode = true;
  for (const auto& p : permissoes) pode = pode && tem_permissao(efectivas.permissoes, p);
  if (limite > 0 && desconto > limite + 0.000000001) pode = false;
  if (!pode) throw erro_msg("O utilizador deste PIN não tem permissão (ou limite de desconto) para esta operação.");
  tentativas.limpar(posto);
  return Autorizacao{(*u)["id"].get<int64_t>(), (*u)["nome"].get<std::string>(), limite};
}

}  // namespace mercalo::acesso

// The robot check of password sign-ins from the Internet: the site key that
// the sign-in screen needs (fetched from the maker's online service and kept
// for a while) and the verification of the box's token by that service.
#include <cstdio>
#include <map>
#include <mutex>

#include "acesso/entrada.h"
#include "acesso/verificacoes_entrada.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/unicode.h"
#include "db/config.h"
#include "http/cliente.h"
#include "rede/servico_online.h"

namespace mercalo::acesso {

namespace {

constexpr int64_t kVidaSemResposta = 300'000;  // ms: no answer, or an unreadable one
// ms: one hour. It also applies when the service answered properly but sent no key.
constexpr int64_t kVidaComResposta = 3'600'000;
// ms: a session that passed is not asked again for ten minutes.
constexpr int64_t kValidadePassagem = 600'000;
constexpr const char* kCaminho = "/v1/web/humano";
const std::string kRobo =
    "Confirme que não é um robô (a caixa da Cloudflare, por cima do botão Entrar) e tente outra vez.";

// One cache for the whole process. `preenchida` with an empty `chave` means "known to have no
// key", which is kept like a key and differs from nothing fetched yet.
struct CacheChave {
  std::mutex m;
  bool preenchida = false;
  int64_t desde_ms = 0, vida_ms = 0;
  std::optional<std::string> chave;
};

// Each device's session key → when it last passed the check.
struct Passagens {
  std::mutex m;
  std::map<std::string, int64_t> por_sessao;
};

CacheChave& cache_chave() {
  static CacheChave c;
  return c;
}

Passagens& passagens() {
  static Passagens p;
  return p;
}

// The device's session key; none for a call that carries no token, which
// therefore never counts as having passed.
std::optional<std::string> chave_da_sessao() {
  auto* ctx = contexto_atual();
  if (!ctx || !ctx->token || ctx->token->empty()) return std::nullopt;
  return ctx->token;
}

// Gives the key and how long to keep the result. A failure of the request or of its parsing never
// leaves here as an exception: it becomes no key with the short life, so the service is asked
// again after five minutes and not on every sign-in.
std::pair<std::optional<std::string>, int64_t> buscar_chave(const EstadoApp& estado) {
  RespostaHttp r;
  try {
    const std::string url = rede::url_servico() + kCaminho;
    r = estado.bloqueante.correr_fora(ServicoExterno::ServicoOnline, [&] {
      return pedido_http("GET", url, {{"Accept", "application/json"}}, std::nullopt, 10, 0, std::chrono::seconds(15));
    });
  } catch (const std::exception&) {
    return {std::nullopt, kVidaSemResposta};
  }
  if (r.estado >= 400) return {std::nullopt, kVidaSemResposta};
  Json v;
  try {
    v = ler_json(r.corpo);
  } catch (const Erro&) {
    return {std::nullopt, kVidaSemResposta};
  }
  std::optional<std::string> chave;
  // A missing, empty or non-text key is still a valid answer, so it gets the long life.
  if (v.is_object())
    if (auto it = v.find("site_key"); it != v.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      chave = it->get<std::string>();
  return {chave, kVidaComResposta};
}

// A call without a session token leaves no trace, so its next sign-in is checked again.
void registar_passagem(const std::optional<std::string>& sessao) {
  if (!sessao) return;
  auto& p = passagens();
  std::lock_guard lk(p.m);
  p.por_sessao[*sessao] = agora_ms();
}

}  // namespace

// No key means no check is asked for: the call is not from the Internet, the setting turns it off
// or cannot be read, or the service gave none.
std::optional<std::string> chave_humano(const EstadoApp& estado) {
  if (!pela_internet()) return std::nullopt;
  try {
    if (db::ler_config(estado.pool, "web.proprio") == "1") return std::nullopt;
  } catch (const Erro&) {
    return std::nullopt;
  }
  auto& c = cache_chave();
  {
    // The lock is released before the request, so a slow service does not hold up other threads on
    // this mutex. Two calls that find the cache expired may both fetch, and the later store
    // stands.
    std::lock_guard lk(c.m);
    if (c.preenchida && agora_ms() - c.desde_ms < c.vida_ms) return c.chave;
  }
  auto [chave, vida] = buscar_chave(estado);
  std::lock_guard lk(c.m);
  c.preenchida = true;
  c.desde_ms = agora_ms();
  c.vida_ms = vida;
  c.chave = chave;
  return chave;
}

// Runs the check only when a key is available, skips it for a session that passed lately, and
// throws when the token is blank or the service refuses it.
void verificar_humano(const EstadoApp& estado, const std::optional<std::string>& token) {
  if (!chave_humano(estado)) return;
  const auto sessao = chave_da_sessao();
  if (sessao) {
    auto& p = passagens();
    std::lock_guard lk(p.m);
    const int64_t agora = agora_ms();
    // Expired entries of all sessions go first, so finding the key below is proof enough of a
    // current pass. One aged 599,999 ms stays, one aged 600,000 ms is dropped.
    std::erase_if(p.por_sessao, [&](const auto& e) { return agora - e.second >= kValidadePassagem; });
    if (p.por_sessao.contains(*sessao)) return;
  }
  const std::string_view aparado = token ? aparar_unicode(*token) : std::string_view{};
  if (aparado.empty()) throw erro_msg(kRobo);
  Json resposta;
  try {
    resposta = rede::chamar_servico(estado.bloqueante, kCaminho, {{"token", std::string(aparado)}});
  } catch (const Erro& e) {
    std::fprintf(stderr, "Verificação de robô sem resposta do serviço online; a entrada segue (%s).\n",
                 e.mensagem().c_str());
    // Recorded as a pass too, so further tries of this session in the next ten minutes do not wait
    // for the service again.
    registar_passagem(sessao);
    return;
  }
  // Only an explicit boolean false refuses the sign-in.
  if (resposta.is_object())
    if (auto it = resposta.find("humano"); it != resposta.end() && it->is_boolean() && !it->get<bool>())
      throw erro_msg(kRobo);
  registar_passagem(sessao);
}

// The two mutexes are locked one after the other, never together, so no lock order has to be kept.
void esquecer_verificacoes_humano() {
  {
    auto& c = cache_chave();
    std::lock_guard lk(c.m);
    c.preenchida = false;
    c.chave.reset();
  }
  auto& p = passagens();
  std::lock_guard lk(p.m);
  p.por_sessao.clear();
}

}  // namespace mercalo::acesso

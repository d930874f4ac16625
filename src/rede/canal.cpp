/*
 * Seals and opens the encrypted JSON messages of the network channel, and holds the checks that go
 * with them: failures per address, clock difference and repeated ids. Keys derived from a secret
 * and a salt serve AES-256-GCM, and the opened text is decoded into a Pedido. The key cache, the
 * seen ids and the shared limiter live in memory for the whole process, each behind its own mutex,
 * so a restart empties them.
 */
#include "rede/canal.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "core/base64.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "rpc/decodificador.h"

namespace mercalo::rede {

// The prefix enters every derived key, so changing it changes them all; a slip that alters one of
// these lengths stops the build.
static_assert(kPrefixoSalRede.size() == 13 && kRotuloPedidoRede.size() == 22 && kRotuloRespostaRede.size() == 24);

namespace {

// Serves both as the window in which failures are counted and as the length of a block.
constexpr auto kJanelaFalhasChave = std::chrono::seconds(600);
constexpr uint32_t kFalhasAteBloqueio = 10;
constexpr int64_t kDesvioRelogioMs = 900'000;
constexpr size_t kPedidosVistosAteLimpar = 50'000;
// Twice kDesvioRelogioMs: a request stamped 15 minutes ahead still passes the clock check 30
// minutes after it first arrives, so its id must be remembered that long.
constexpr int64_t kIdadePedidoEsquecidoMs = 1'800'000;

struct CacheChavesRede {
  std::mutex m;
  std::map<std::pair<std::string, std::string>, std::string> chaves;
  size_t derivacoes = 0;
};
CacheChavesRede& cache_chaves_rede() {
  static CacheChavesRede c;
  return c;
}

struct PedidosVistos {
  std::mutex m;
  std::unordered_map<std::string, int64_t> vistos;
  // No seen time is older than this; while it is younger than the cut-off a
  // sweep would remove nothing, so none is made.
  int64_t mais_antigo = 0;
};
PedidosVistos& pedidos_vistos() {
  static PedidosVistos p;
  return p;
}

}  // namespace

std::string derivar_chave_rede(std::string_view chave, std::string_view sal) {
  auto& cache = cache_chaves_rede();
  std::pair<std::string, std::string> par{std::string(chave), std::string(sal)};
  {
    std::lock_guard lk(cache.m);
    if (auto it = cache.chaves.find(par); it != cache.chaves.end()) return it->second;
  }
  // Derived outside the lock, so a slow derivation does not hold up other keys. Two threads may
  // derive the same pair at once; both get the same result, and the counter rises by two.
  std::string k = pbkdf2_sha256(chave, std::string(kPrefixoSalRede) + par.second, kIteracoesChaveRede, 32);
  std::lock_guard lk(cache.m);
  ++cache.derivacoes;
  cache.chaves[std::move(par)] = k;
  return k;
}

size_t derivacoes_chave_rede() {
  auto& cache = cache_chaves_rede();
  std::lock_guard lk(cache.m);
  return cache.derivacoes;
}

// The nonce must never repeat under the same key, or GCM loses its protection; selar_resposta
// draws a random one for each message.
Json selar_com_nonce(std::string_view chave, std::string_view rotulo, std::string_view claro,
                     std::string_view nonce) {
  return Json{{"v", 2},
              {"n", base64_codificar(nonce)},
              {"c", base64_codificar(aes256gcm_selar(chave, nonce, rotulo, claro))}};
}

Json selar_resposta(std::string_view chave, std::string_view rotulo, std::string_view claro) {
  return selar_com_nonce(chave, rotulo, claro, bytes_aleatorios(kNonceAesGcm));
}

std::optional<std::string> abrir_pedido_cifrado(std::string_view chave, std::string_view rotulo, const Json& v) {
  if (!v.is_object()) return std::nullopt;
  auto n = texto_do_membro(v, "n");
  auto c = texto_do_membro(v, "c");
  if (!n || !c) return std::nullopt;
  auto nonce = base64_decodificar(*n);
  auto selado = base64_decodificar(*c);
  // The sealed text ends up at least as long as the tag, and the nonce has its exact size, before
  // either reaches the cipher.
  if (!nonce || !selado || nonce->size() != kNonceAesGcm || selado->size() < kTagAesGcm) return std::nullopt;
  return aes256gcm_abrir(chave, *nonce, rotulo, *selado);
}

}  // namespace mercalo::rede

namespace mercalo::rpc {
const Registo<::mercalo::rede::Pedido>& registo(tag<::mercalo::rede::Pedido>) {
  using ::mercalo::rede::Pedido;
  static const Registo<Pedido> r{"Pedido",
                                 {
                                     obrigatorio("token", &Pedido::token),
                                     omissao("posto", &Pedido::posto),
                                     obrigatorio("metodo", &Pedido::metodo),
                                     omissao("params", &Pedido::params),
                                     opcional("descricao_posto", &Pedido::descricao_posto),
                                     obrigatorio("t", &Pedido::t),
                                     obrigatorio("id", &Pedido::id),
                                 }};
  return r;
}
}  // namespace mercalo::rpc

namespace mercalo::rede {

Pedido decodificar_pedido(std::string_view claro) { return rpc::decodificar<Pedido>(ler_json(claro)); }

void LimitadorChaveRede::registar_falha(const std::string& endereco, Instante agora) {
  std::lock_guard lk(m_);
  auto [it, novo] = entradas_.try_emplace(endereco, Entrada{agora, 0, std::nullopt});
  Entrada& e = it->second;
  // The window runs from the first failure, not the latest. With failures starting at 0 s and the
  // tenth at 540 s, the block is set to end at 1140 s; a failure at 601 s after only nine opens a
  // new window with a count of 1.
  if (agora - e.inicio > kJanelaFalhasChave) {
    e = Entrada{agora, 1, std::nullopt};
    return;
  }
  if (++e.falhas >= kFalhasAteBloqueio) e.bloqueado_ate = agora + kJanelaFalhasChave;
}

bool LimitadorChaveRede::bloqueado(const std::string& endereco, Instante agora) {
  std::lock_guard lk(m_);
  auto it = entradas_.find(endereco);
  if (it == entradas_.end() || !it->second.bloqueado_ate) return false;
  if (agora < *it->second.bloqueado_ate) return true;
  // Dropping the expired entry makes the count start from zero again.
  entradas_.erase(it);
  return false;
}

void LimitadorChaveRede::esquecer_tudo() {
  std::lock_guard lk(m_);
  entradas_.clear();
}

LimitadorChaveRede& falhas_chave() {
  static LimitadorChaveRede l;
  return l;
}

std::optional<std::string> recusa_relogio(int64_t t) {
  int64_t agora = agora_ms();
  // Differences beyond the 64-bit range are as far off as any: saturate.
  __int128 diferenca = __int128(agora) - __int128(t);
  if (diferenca < 0) diferenca = -diferenca;
  if (diferenca <= kDesvioRelogioMs) return std::nullopt;
  // Rounded down: 1,199,999 ms is reported as 19 minutes. After the division even the widest
  // difference fits in 64 bits.
  __int128 minutos = diferenca / 60'000;
  return "O relógio deste posto difere do servidor em " + std::to_string(int64_t(minutos)) +
         " minutos. Acerte a data e a hora (nos dois computadores) e tente de novo.";
}

bool pedido_repetido(const std::string& id) {
  auto& p = pedidos_vistos();
  std::lock_guard lk(p.m);
  int64_t agora = agora_ms();
  int64_t corte = agora - kIdadePedidoEsquecidoMs;
  // Both conditions are needed for a sweep: a large map of recent ids would otherwise be walked in
  // full at each request.
  if (p.vistos.size() > kPedidosVistosAteLimpar && p.mais_antigo <= corte) {
    std::erase_if(p.vistos, [&](const auto& par) { return par.second <= corte; });
    p.mais_antigo = agora;
    for (const auto& [i, t] : p.vistos) p.mais_antigo = std::min(p.mais_antigo, t);
  }
  // After a clear, or at first use, the old bound describes no entry.
  if (p.vistos.empty()) p.mais_antigo = agora;
  // Keeps the bound true when the clock has been set back.
  p.mais_antigo = std::min(p.mais_antigo, agora);
  // A repeated id also gets its time renewed, so it is remembered for longer.
  auto [it, novo] = p.vistos.insert_or_assign(id, agora);
  return !novo;
}

void esquecer_pedidos_vistos() {
  auto& p = pedidos_vistos();
  std::lock_guard lk(p.m);
  p.vistos.clear();
}

}  // namespace mercalo::rede

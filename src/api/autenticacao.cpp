/*
 * Extracts a request's key, checks it against its database row and builds the context that route
 * handlers run in. Two in-memory tables, each behind its own mutex, hold failures by address and
 * requests by key id. The caller asks verificar_bloqueio before trying a key, reports failures
 * through contar_falha_api, and calls aplicar_limite_minuto once the key is accepted. Both tables
 * use wall-clock time and are lost when the process ends.
 */
#include "api/autenticacao.h"

#include <openssl/crypto.h>

#include <mutex>
#include <unordered_map>

#include "api/chaves.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "rede/enderecos.h"
#include "state/permissoes.h"
#include "state/postos.h"

namespace mercalo::api {

namespace {

// Finds the row by the key's stored prefix; the digest is compared afterwards in code. The u_
// aliases keep the user's nome and permissoes apart from the key's columns of the same name. Being
// an inner join, it gives no row for a key whose user does not exist.
constexpr std::string_view kSelectChaveApi = R"(
    SELECT c.*, u.nome AS u_nome, u.login AS u_login, u.perfil AS u_perfil, u.permissoes AS u_permissoes,
           u.limite_desconto AS u_limite, u.ativo AS u_ativo
    FROM api_chaves c JOIN utilizadores u ON u.id = c.utilizador_id WHERE c.prefixo = ?)";

// One address's window. It starts at the first failure and later failures do not extend it.
struct FalhasDoEndereco {
  int64_t primeira = 0;
  uint32_t falhas = 0;
};

struct TabelaFalhasApi {
  std::mutex m;
  std::unordered_map<std::string, FalhasDoEndereco> enderecos;
};
TabelaFalhasApi& falhas_api() {
  static TabelaFalhasApi t;
  return t;
}

// The minute, as Unix time divided by 60, and the requests counted in it; older minutes are not
// kept.
struct PedidosDoMinuto {
  int64_t minuto = 0;
  int64_t pedidos = 0;
};
struct TabelaPedidosPorMinuto {
  std::mutex m;
  std::unordered_map<int64_t, PedidosDoMinuto> chaves;
};
TabelaPedidosPorMinuto& pedidos_por_minuto() {
  static TabelaPedidosPorMinuto t;
  return t;
}

// If the system clock is set back the age would be negative; holding it at 0 keeps the announced
// wait within the window's length.
int64_t idade_da_janela(const FalhasDoEndereco& f, int64_t agora) { return std::max<int64_t>(0, agora - f.primeira); }

RespostaApi com_realm(RespostaApi r) { return com_cabecalho(std::move(r), "WWW-Authenticate", "Bearer realm=\"Mercalo\""); }

RespostaApi resposta_chave_invalida() { return com_realm(resposta_erro_texto(401, "chave_invalida", "Chave de API inválida.")); }

// A cheap test of length, prefix and ASCII letters or digits that turns away malformed keys before
// the database is asked.
bool formato_de_chave_api(std::string_view chave) {
  if (chave.size() != kTamanhoChaveApi || !chave.starts_with(kPrefixoChaveApi)) return false;
  for (char c : chave.substr(kPrefixoChaveApi.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// Every byte compared, whatever the first difference.
bool digestos_iguais(const std::string& a, const std::string& b) {
  // The sizes must be compared first, because CRYPTO_memcmp reads the same number of bytes from
  // both.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<std::string> chave_do_pedido(const std::map<std::string, std::string>& cabecalhos) {
  if (auto a = cabecalhos.find("authorization"); a != cabecalhos.end()) {
    std::string_view valor = aparar(a->second);
    // "bearer abc" gives "abc". Another scheme, such as Basic, falls through to X-API-Key.
    if (valor.size() >= 7 && minusculas_ascii(valor.substr(0, 7)) == "bearer ") {
      std::string_view chave = aparar(valor.substr(7));
      if (chave.empty()) return std::nullopt;
      return std::string(chave);
    }
  }
  if (auto x = cabecalhos.find("x-api-key"); x != cabecalhos.end()) {
    std::string_view chave = aparar(x->second);
    if (!chave.empty()) return std::string(chave);
  }
  return std::nullopt;
}

std::optional<RespostaApi> verificar_bloqueio(const std::string& ip) {
  const int64_t agora = agora_unix();
  int64_t idade;
  {
    auto& t = falhas_api();
    std::lock_guard lk(t.m);
    auto i = t.enderecos.find(ip);
    if (i == t.enderecos.end()) return std::nullopt;
    idade = idade_da_janela(i->second, agora);
    // An entry past its window is ignored here but not removed; the address's next failure
    // restarts it, or a purge drops it.
    if (idade >= kJanelaFalhasApi || i->second.falhas < kFalhasApiMaximas) return std::nullopt;
  }
  // The minutes are rounded up: at age 30 the text says (600 + 59 - 30) / 60 = 10 min, while
  // Retry-After gives the exact 570 s.
  return com_cabecalho(resposta_erro(429, "demasiadas_falhas",
                                     "Demasiadas chaves inválidas deste endereço. Tente daqui a " +
                                         std::to_string((kJanelaFalhasApi + 59 - idade) / 60) + " min."),
                       "Retry-After", std::to_string(kJanelaFalhasApi - idade));
}

void contar_falha_api(const std::string& ip) {
  const int64_t agora = agora_unix();
  auto& t = falhas_api();
  std::lock_guard lk(t.m);
  // Purging comes before the entry is looked up, since erasing could invalidate its iterator.
  // Entries still within their window are kept, so the table may stay above the threshold.
  if (t.enderecos.size() > kEnderecosComFalhas)
    std::erase_if(t.enderecos, [&](const auto& e) { return idade_da_janela(e.second, agora) >= kJanelaFalhasApi; });
  // A new entry starts at 0 and is raised to 1 just below. With a first failure at 1000 and the
  // twentieth at 1300, the address is locked out until 1600.
  auto i = t.enderecos.try_emplace(ip, FalhasDoEndereco{agora, 0}).first;
  if (idade_da_janela(i->second, agora) < kJanelaFalhasApi)
    ++i->second.falhas;
  else
    i->second = {agora, 1};
}

RespostaApi resposta_sem_chave() {
  return com_realm(resposta_erro_texto(
      401, "nao_autenticado", "Falta a chave de API: envie «Authorization: Bearer mc_…» ou «X-API-Key: mc_…»."));
}

// Refusals up to and including the digest check carry no key id, later ones do. The caller relies
// on this: a 401 without an id counts toward the address's lock-out, while a revoked or expired
// key does not.
std::variant<ChamadaApi, RecusaChave> autenticar_chave(EstadoApp& estado, std::string_view chave,
                                                       const std::string& ip) {
  if (!formato_de_chave_api(chave)) return RecusaChave{resposta_chave_invalida(), std::nullopt};
  std::optional<Json> achada;
  try {
    achada = estado.pool.obter().linha(kSelectChaveApi, {chave.substr(0, kPrefixoGuardadoApi)});
  } catch (const Erro& e) {
    return RecusaChave{resposta_erro_api(e), std::nullopt};
  }
  // An unknown prefix and a wrong digest get the same answer, so it does not reveal which of them
  // failed.
  if (!achada || !digestos_iguais(hash_chave_api(chave), texto_do_membro(*achada, "hash").value_or("")))
    return RecusaChave{resposta_chave_invalida(), std::nullopt};
  const Json& linha = *achada;
  const int64_t id = inteiro_do_membro(linha, "id").value_or(0);
  auto recusa = [id](uint16_t estado_http, std::string_view codigo, std::string mensagem) {
    return RecusaChave{resposta_erro(estado_http, codigo, std::move(mensagem)), id};
  };

  if (!linha["revogada_em"].is_null()) return recusa(401, "chave_revogada", "Esta chave de API foi revogada.");
  if (inteiro_do_membro(linha, "ativa").value_or(0) == 0)
    return recusa(401, "chave_inactiva", "Esta chave de API está desactivada.");
  // A comparison of texts, which follows time order for ISO dates. A value equal to hoje_iso() is
  // still accepted, and a null or empty one means no expiry.
  if (auto expira = texto_do_membro(linha, "expira_em"); expira && !expira->empty() && *expira < hoje_iso())
    return recusa(401, "chave_expirada", "Esta chave de API expirou em " + *expira + ".");
  std::vector<RedeIp> ips;
  try {
    ips = ler_lista_ips(texto_do_membro(linha, "ips").value_or(""));
  } catch (const Erro&) {
    // An unreadable list refuses the key instead of being treated as no restriction.
    return recusa(403, "ip_nao_autorizado", "A lista de IPs desta chave é inválida.");
  }
  if (!ip_autorizado(ips, ip))
    return recusa(403, "ip_nao_autorizado",
                  "O endereço " + rede::ip_canonico(ip) + " não está autorizado a usar esta chave.");
  if (inteiro_do_membro(linha, "u_ativo").value_or(0) == 0)
    return recusa(403, "utilizador_inactivo", "O utilizador em nome de quem esta chave age está inactivo.");

  ChamadaApi ch;
  ch.chave_id = id;
  ch.nome = texto_do_membro(linha, "nome").value_or("");
  ch.prefixo = texto_do_membro(linha, "prefixo").value_or("");
  ch.limite_minuto = inteiro_do_membro(linha, "limite_minuto").value_or(0);
  auto perfil = permissoes_do_perfil(estado.pool, texto_do_membro(linha, "u_perfil").value_or(""),
                                     texto_do_membro(linha, "u_permissoes"));
  // The user's own permissions are worked out first because they limit what the key may keep of
  // its stored list.
  ch.permissoes = permissoes_efetivas_chave(texto_do_membro(linha, "permissoes").value_or(""), perfil.permissoes);
  ch.sessao.id = inteiro_do_membro(linha, "utilizador_id").value_or(0);
  ch.sessao.nome = texto_do_membro(linha, "u_nome").value_or("");
  ch.sessao.login = texto_do_membro(linha, "u_login").value_or("");
  ch.sessao.perfil = texto_do_membro(linha, "u_perfil").value_or("");
  // The session gets the key's effective permissions, not the user's, so code that checks the
  // session is bound by the key's restrictions too.
  ch.sessao.permissoes = ch.permissoes;
  ch.sessao.limite_desconto = linha["u_limite"].is_number() ? linha["u_limite"].get<double>() : 0.0;
  ch.sessao.nivel = perfil.nivel;
  try {
    const Json& posto = linha["posto_id"];
    ch.posto = ler_posto(estado.pool, posto.is_number_integer() ? posto.get<int64_t>() : 1);
  } catch (const Erro& e) {
    // A workstation that cannot be read refuses the request even though the key is good; the id
    // goes along because the key is known.
    return RecusaChave{resposta_erro_api(e), id};
  }
  return ch;
}

std::variant<std::optional<int64_t>, RespostaApi> aplicar_limite_minuto(int64_t chave_id, int64_t limite_minuto) {
  if (limite_minuto <= 0) return std::optional<int64_t>{};
  const int64_t agora = agora_unix();
  const int64_t minuto = agora / 60;
  int64_t contados;
  {
    auto& t = pedidos_por_minuto();
    std::lock_guard lk(t.m);
    // A new entry starts at 0 so that the increment below makes this request the first. The count
    // must be copied out before the lock is released.
    auto& e = t.chaves.try_emplace(chave_id, PedidosDoMinuto{minuto, 0}).first->second;
    if (e.minuto != minuto)
      e = {minuto, 1};
    else
      ++e.pedidos;
    contados = e.pedidos;
  }
  const int64_t restantes = limite_minuto - contados;
  // With a limit of 60, the 60th request leaves 0 and passes; the 61st gives -1 and is refused.
  if (restantes >= 0) return std::optional<int64_t>{restantes};
  // Seconds to the next minute, from 1 to 60: at 125 the minute is 2, so the wait is 60 - (125 -
  // 120) = 55.
  const std::string espera = std::to_string(60 - (agora - minuto * 60));
  RespostaApi r = resposta_erro(429, "limite_pedidos",
                                "Limite de " + std::to_string(limite_minuto) + " pedidos por minuto atingido. Tente daqui a " +
                                    espera + " s.");
  r = com_cabecalho(std::move(r), "Retry-After", espera);
  r = com_cabecalho(std::move(r), "X-RateLimit-Limit", std::to_string(limite_minuto));
  return com_cabecalho(std::move(r), "X-RateLimit-Remaining", "0");
}

// The first lock is released before the second is taken, so the two mutexes are not held together.
void reiniciar_limites_api() {
  {
    auto& t = falhas_api();
    std::lock_guard lk(t.m);
    t.enderecos.clear();
  }
  auto& t = pedidos_por_minuto();
  std::lock_guard lk(t.m);
  t.chaves.clear();
}

}  // namespace mercalo::api

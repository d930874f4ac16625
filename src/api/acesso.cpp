/*
 * Takes an API request through its checks in a fixed order and runs the route handler if none of
 * them answers first. Each check hands back either what the next one needs or a finished answer,
 * which ends the request at once. The second half verifies Cloudflare tokens: it finds the JWT,
 * gets the team's RSA keys, checks the signature and then the claims. Those keys live in one
 * process-wide set guarded by a mutex, with an atomic time that spaces out forced refreshes. Both
 * outlast the request and are shared by concurrent ones.
 */
#include "api/acesso.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "api/autenticacao.h"
#include "api/config.h"
#include "api/despacho.h"
#include "core/base64.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "http/cliente.h"

namespace mercalo::api {

// In each result the key's id stays empty until the key has been identified, and the last field
// becomes true once authentication has accepted it, so a 429 from the per-minute limit already
// carries true.
ResultadoApi acesso_e_rota_api(EstadoApp& estado, const PedidoApi& pedido, const std::string& ip,
                               const std::vector<std::string>& segmentos) {
  // The settings are read on every request, so a change applies at once.
  ConfigApi config;
  try {
    config = ler_config_api(estado.pool);
  } catch (const Erro& e) {
    return {std::nullopt, resposta_erro_api(e), false};
  }
  // Requests that came through Cloudflare carry its token as well as a key.
  if (!config.cf_equipa.empty() && !config.cf_aud.empty() &&
      (pedido.cabecalhos.contains("cf-ray") || pedido.cabecalhos.contains("cf-connecting-ip")))
    if (auto recusa = verificar_cloudflare_access(pedido.cabecalhos, config.cf_equipa, config.cf_aud)) {
      contar_falha_api(ip);
      return {std::nullopt, std::move(*recusa), false};
    }
  // This comes before the key is even looked for, so a locked-out address gets its 429 without a
  // database lookup of the key, even if it now sends a good one.
  if (auto bloqueio = verificar_bloqueio(ip)) return {std::nullopt, std::move(*bloqueio), false};

  auto chave = chave_do_pedido(pedido.cabecalhos);
  if (!chave) {
    contar_falha_api(ip);
    return {std::nullopt, resposta_sem_chave(), false};
  }
  auto autenticada = autenticar_chave(estado, *chave, ip);
  if (auto* recusa = std::get_if<RecusaChave>(&autenticada)) {
    // Only an unidentified key counts toward the address's lock-out.
    if (recusa->resposta.estado == 401 && !recusa->chave_id) contar_falha_api(ip);
    // The id is copied before the answer is moved out; it is present when the key was recognised
    // but refused, for example as revoked.
    return {recusa->chave_id, std::move(recusa->resposta), false};
  }
  const ChamadaApi& chamada = std::get<ChamadaApi>(autenticada);

  // Counting happens after authentication, so refused keys use up none of a key's minute.
  auto limite = aplicar_limite_minuto(chamada.chave_id, chamada.limite_minuto);
  if (auto* recusa = std::get_if<RespostaApi>(&limite)) return {chamada.chave_id, std::move(*recusa), true};
  // Empty when the key has no limit; the two rate headers are then left out of the answer.
  const auto restantes = std::get<std::optional<int64_t>>(limite);

  RespostaApi r = executar_rota_api(estado, chamada, pedido, segmentos);
  // The headers go on whatever the route answered, errors included, and tell the client how much
  // of the current minute is left.
  if (restantes) {
    r = com_cabecalho(std::move(r), "X-RateLimit-Limit", std::to_string(chamada.limite_minuto));
    r = com_cabecalho(std::move(r), "X-RateLimit-Remaining", std::to_string(*restantes));
  }
  return {chamada.chave_id, std::move(r), true};
}

namespace {

// The kept key set and what decides whether it may be reused. Apart from the mutex itself, the
// fields are read and written with m held.
struct ChavesCloudflareGuardadas {
  std::mutex m;
  // Tells a filled set from one that was never fetched or was forgotten; while false, the other
  // fields are not consulted.
  bool cheio = false;
  std::string equipa;
  // Seconds on the monotonic clock, not Unix time, so a change of the system's date neither ages
  // nor rejuvenates the set.
  int64_t obtidas_em = 0;
  std::vector<ChaveCloudflare> chaves;
};
ChavesCloudflareGuardadas& chaves_cloudflare() {
  static ChavesCloudflareGuardadas c;
  return c;
}
// Unix time of the last refresh forced by an unknown kid; 0 lets the first such refresh through.
// Ordinary fetches of an expired set do not touch it.
std::atomic<int64_t> ultima_renovacao_cf{0};
std::atomic<RelogioMonotonicoCloudflare> relogio_monotonico_cf{nullptr};

int64_t segundos_monotonicos_cf() {
  if (auto r = relogio_monotonico_cf.load()) return r();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

using BigNumCf = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
// Reads the bytes as a big-endian unsigned number, the form JWK uses. Empty input gives zero,
// which the oddness tests in ler_chave_cloudflare then refuse.
BigNumCf inteiro_sem_sinal_cf(const std::string& bytes) {
  return BigNumCf(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), nullptr),
                  &BN_free);
}

// An RSA public key from its modulus and exponent; null when OpenSSL refuses them.
std::shared_ptr<evp_pkey_st> chave_publica_rsa(const BIGNUM* n, const BIGNUM* e) {
  // The builder keeps pointers to n and e rather than copies, so both must stay alive until
  // OSSL_PARAM_BLD_to_param has run.
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(), &OSSL_PARAM_BLD_free);
  if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e))
    return nullptr;
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()),
                                                                 &OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                  &EVP_PKEY_CTX_free);
  EVP_PKEY* chave = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &chave, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
    return nullptr;
  // Shared ownership lets copies of the key set use the same OpenSSL key; it is freed when the
  // last copy goes, even if the kept set was replaced meanwhile.
  return std::shared_ptr<evp_pkey_st>(chave, &EVP_PKEY_free);
}

// RSASSA-PKCS1-v1_5 with SHA-256.
bool assinatura_rs256_confere(evp_pkey_st* chave, std::string_view dados, const std::string& assinatura) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // OpenSSL returns 1 for a match, 0 for a mismatch and may return a negative number on error, so
  // the comparison with 1 matters: a plain truth test would accept errors.
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, chave) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size(),
                          reinterpret_cast<const unsigned char*>(dados.data()), dados.size()) == 1;
}

// Bad base64url and bad JSON both come back as a discarded value instead of an exception. Such a
// value is not an object either, so is_object() also filters it out.
Json json_de_base64url(std::string_view texto) {
  auto bytes = decodificar_base64url(texto);
  if (!bytes) return Json(Json::value_t::discarded);
  return Json::parse(*bytes, nullptr, false);
}

// Values above INT64_MAX are clamped, because a plain cast would turn a far-future time negative
// and make it look expired. Negative numbers, fractions and other types give none.
std::optional<int64_t> inteiro_nao_negativo_cf(const Json& v) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    return u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
  }
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return v.get<int64_t>();
  return std::nullopt;
}

// The names are looked up in lower case, so the map must hold them that way. The header wins
// whenever it is present, even if a cookie exists too.
std::optional<std::string> token_cloudflare(const std::map<std::string, std::string>& cabecalhos) {
  if (auto i = cabecalhos.find("cf-access-jwt-assertion"); i != cabecalhos.end()) return i->second;
  auto c = cabecalhos.find("cookie");
  if (c == cabecalhos.end()) return std::nullopt;
  std::string_view resto = c->second;
  constexpr std::string_view kCookie = "CF_Authorization=";
  while (true) {
    // Walks the cookie pair by pair: in "a=1; CF_Authorization=abc" the first piece is "a=1", the
    // second loses its leading space and yields "abc". Without a further ";" the piece is the
    // whole remainder and the search ends there.
    size_t fim = resto.find(';');
    std::string_view pedaco = aparar(resto.substr(0, fim));
    if (pedaco.starts_with(kCookie)) return std::string(pedaco.substr(kCookie.size()));
    if (fim == std::string_view::npos) return std::nullopt;
    resto.remove_prefix(fim + 1);
  }
}

std::optional<RespostaApi> recusa_cloudflare(std::string_view razao) {
  return resposta_erro(403, "cloudflare_access",
                       "Pedido sem a autorização do Cloudflare Access: " + std::string(razao) + ".");
}
std::optional<RespostaApi> falha_chaves_cloudflare(const std::string& razao) {
  return resposta_erro(503, "cloudflare_access", "Não foi possível confirmar o Cloudflare Access: " + razao + ".");
}

}  // namespace

std::optional<std::string> decodificar_base64url(std::string_view texto) {
  while (texto.ends_with('=')) texto.remove_suffix(1);
  return base64url_decodificar(texto);
}

std::optional<ChaveCloudflare> ler_chave_cloudflare(const Json& membro) {
  if (!membro.is_object()) return std::nullopt;
  auto kty = membro.find("kty"), n = membro.find("n"), e = membro.find("e");
  // The order of these tests matters: each iterator is compared with end() before it is
  // dereferenced.
  if (kty == membro.end() || *kty != "RSA" || n == membro.end() || !n->is_string() || e == membro.end() ||
      !e->is_string())
    return std::nullopt;
  auto n_bytes = decodificar_base64url(n->get<std::string>()), e_bytes = decodificar_base64url(e->get<std::string>());
  if (!n_bytes || !e_bytes) return std::nullopt;
  BigNumCf modulo = inteiro_sem_sinal_cf(*n_bytes), expoente = inteiro_sem_sinal_cf(*e_bytes);
  if (!modulo || !expoente) return std::nullopt;
  // Bounds on the numbers before OpenSSL sees them: an odd modulus of at most 4096 bits, and an
  // odd exponent above 1, of at most 33 bits and below the modulus. The usual 65537 has 17 bits
  // and passes.
  if (!BN_is_odd(modulo.get()) || BN_num_bits(modulo.get()) > 4096 || !BN_is_odd(expoente.get()) ||
      BN_is_one(expoente.get()) || BN_num_bits(expoente.get()) > 33 || BN_cmp(expoente.get(), modulo.get()) >= 0)
    return std::nullopt;
  auto chave = chave_publica_rsa(modulo.get(), expoente.get());
  if (!chave) return std::nullopt;
  auto kid = membro.find("kid");
  // A key without a kid gets an empty one and is then tried only for tokens that name no kid
  // themselves.
  return ChaveCloudflare{kid != membro.end() && kid->is_string() ? kid->get<std::string>() : "", std::move(chave)};
}

std::variant<std::vector<ChaveCloudflare>, std::string> obter_chaves_cloudflare(const std::string& equipa,
                                                                                bool forcar) {
  auto& guardadas = chaves_cloudflare();
  {
    // The lock covers the check and the copy, not the download below, so a slow fetch does not
    // hold up requests that can use the kept set. A set obtained at second 1000 serves up to 4599
    // and is fetched again from 4600.
    std::lock_guard lk(guardadas.m);
    if (guardadas.cheio && guardadas.equipa == equipa && !forcar &&
        segundos_monotonicos_cf() - guardadas.obtidas_em <= kValidadeChavesCloudflare)
      return guardadas.chaves;
  }
  RespostaHttp r;
  try {
    r = pedido_http("GET", "https://" + equipa + "/cdn-cgi/access/certs", {}, std::nullopt, 120, 0,
                    std::chrono::seconds(120));
  } catch (const Erro& e) {
    return e.mensagem();
  }
  // This and the other failure returns leave the kept set as it was, so a failed forced refresh
  // does not throw away keys that are still valid.
  if (r.estado != 200) return "o Cloudflare Access respondeu " + std::to_string(r.estado);
  Json documento = Json::parse(r.corpo, nullptr, false);
  if (documento.is_discarded()) return std::string("resposta ilegível do Cloudflare Access");
  std::vector<ChaveCloudflare> chaves;
  if (documento.is_object())
    if (auto keys = documento.find("keys"); keys != documento.end() && keys->is_array())
      for (const auto& membro : *keys)
        if (auto chave = ler_chave_cloudflare(membro)) chaves.push_back(std::move(*chave));
  // An empty result counts as a failure and is not stored; otherwise tokens would be refused until
  // that set expired.
  if (chaves.empty()) return std::string("o Cloudflare Access não devolveu chaves");
  std::lock_guard lk(guardadas.m);
  guardadas.cheio = true;
  guardadas.equipa = equipa;
  guardadas.obtidas_em = segundos_monotonicos_cf();
  guardadas.chaves = chaves;
  return chaves;
}

std::optional<RespostaApi> verificar_cloudflare_access(const std::map<std::string, std::string>& cabecalhos,
                                                       const std::string& equipa, const std::string& aud) {
  // Holds the token's text for the whole function; the string views cut from it below point into
  // it.
  const auto lido = token_cloudflare(cabecalhos);
  if (!lido) return recusa_cloudflare("falta o JWT");
  const std::string& token = *lido;
  auto obtidas = obter_chaves_cloudflare(equipa, false);
  if (auto* falha = std::get_if<std::string>(&obtidas)) return falha_chaves_cloudflare(*falha);
  auto chaves = std::get<std::vector<ChaveCloudflare>>(std::move(obtidas));

  // The header is read here before the token is verified, just to learn whether its kid is among
  // the kept keys. Without a dot the whole text is tried, and the shape test further down refuses
  // it.
  Json cabecalho_lido = json_de_base64url(std::string_view(token).substr(0, token.find('.')));
  if (cabecalho_lido.is_object())
    if (auto kid = cabecalho_lido.find("kid"); kid != cabecalho_lido.end() && kid->is_string() &&
                                               !kid->get_ref<const std::string&>().empty()) {
      const auto& procurado = kid->get_ref<const std::string&>();
      bool conhecido = std::any_of(chaves.begin(), chaves.end(), [&](const auto& c) { return c.kid == procurado; });
      const int64_t agora = agora_unix();
      int64_t ultima = ultima_renovacao_cf.load();
      // Picks up a key the team has started using since the last fetch, at most once per interval:
      // after a refresh at 1000, an unknown kid at 1299 uses the kept keys and one at 1300 fetches
      // again. If the kid stays unknown, no signature can match and the answer is 403.
      if (!conhecido && agora - ultima >= kIntervaloRenovacaoCloudflare) {
        // Set before the fetch, so a failed attempt also closes the gate for the interval.
        ultima_renovacao_cf.exchange(agora);
        auto renovadas = obter_chaves_cloudflare(equipa, true);
        if (auto* falha = std::get_if<std::string>(&renovadas)) return falha_chaves_cloudflare(*falha);
        chaves = std::get<std::vector<ChaveCloudflare>>(std::move(renovadas));
      }
    }

  // Read after any download, so the time limits are judged at the present moment.
  const int64_t agora = agora_unix();
  if (std::count(token.begin(), token.end(), '.') != 2) return recusa_cloudflare("JWT malformado");
  // Exactly two dots were counted, so both positions exist. For "aaa.bb.c" they are 3 and 6,
  // giving "aaa", "bb" (6 - 3 - 1 = 2 characters) and "c".
  const size_t p1 = token.find('.'), p2 = token.find('.', p1 + 1);
  const std::string_view partes[] = {std::string_view(token).substr(0, p1),
                                     std::string_view(token).substr(p1 + 1, p2 - p1 - 1),
                                     std::string_view(token).substr(p2 + 1)};
  Json cabecalho = json_de_base64url(partes[0]);
  if (cabecalho.is_discarded()) return recusa_cloudflare("JWT malformado");
  // The signature check below is fixed to RSA with SHA-256, so a token naming another algorithm is
  // refused here.
  if (!cabecalho.is_object() || !cabecalho.contains("alg") || cabecalho["alg"] != "RS256")
    return recusa_cloudflare("algoritmo do JWT não aceite");
  std::string kid;
  if (auto k = cabecalho.find("kid"); k != cabecalho.end() && k->is_string()) kid = k->get<std::string>();
  auto assinatura = decodificar_base64url(partes[2]);
  if (!assinatura) return recusa_cloudflare("assinatura malformada");
  // The signature covers the first two parts as sent, still encoded and with the dot between them,
  // not their decoded JSON.
  const std::string_view assinado = std::string_view(token).substr(0, p2);
  bool confere = false;
  for (const auto& c : chaves) {
    // A token with a kid is tried against keys of that kid alone; one without is tried against
    // each key until one matches.
    if (!kid.empty() && c.kid != kid) continue;
    if (assinatura_rs256_confere(c.chave.get(), assinado, *assinatura)) {
      confere = true;
      break;
    }
  }
  if (!confere) return recusa_cloudflare("assinatura do JWT não confere");

  // The claims are read only once the signature has matched.
  Json carga = json_de_base64url(partes[1]);
  if (carga.is_discarded()) return recusa_cloudflare("JWT malformado");
  const Json vazio;
  auto membro = [&](const char* nome) -> const Json& {
    if (!carga.is_object()) return vazio;
    auto i = carga.find(nome);
    return i == carga.end() ? vazio : *i;
  };
  const Json& aud_lido = membro("aud");
  // A JWT may carry its audience as one string or as a list; in a list, one match is enough.
  bool da_aplicacao = aud_lido.is_string() ? aud_lido == aud
                                           : aud_lido.is_array() && std::any_of(aud_lido.begin(), aud_lido.end(),
                                                                                [&](const Json& a) { return a == aud; });
  if (!da_aplicacao) return recusa_cloudflare("o JWT é de outra aplicação (AUD)");
  if (membro("iss") != Json("https://" + equipa)) return recusa_cloudflare("o JWT é de outra equipa");
  auto exp = inteiro_nao_negativo_cf(membro("exp"));
  if (!exp) return recusa_cloudflare("JWT sem validade");
  // A minute of tolerance for clocks that differ: at 1000, an exp of 940 still passes and 939 is
  // refused.
  if (*exp < agora - 60) return recusa_cloudflare("JWT expirado");
  // Unlike exp, nbf may be missing. The same tolerance applies: at 1000, 1060 passes and 1061 is
  // refused.
  if (auto nbf = inteiro_nao_negativo_cf(membro("nbf")); nbf && *nbf > agora + 60)
    return recusa_cloudflare("JWT ainda não válido");
  return std::nullopt;
}

void usar_relogio_monotonico_cloudflare(RelogioMonotonicoCloudflare relogio) { relogio_monotonico_cf.store(relogio); }

// Opens the refresh gate as well, so the next unknown kid may fetch at once. A clock installed by
// usar_relogio_monotonico_cloudflare stays in place.
void esquecer_chaves_cloudflare() {
  auto& guardadas = chaves_cloudflare();
  std::lock_guard lk(guardadas.m);
  guardadas.cheio = false;
  guardadas.chaves.clear();
  ultima_renovacao_cf.store(0);
}

}  // namespace mercalo::api

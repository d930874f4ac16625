/*
 * Hashes passwords and PINs with Argon2id and verifies stored texts in two forms, PBKDF2 and the
 * PHC form of Argon2. The stored text's prefix picks the path; a malformed text counts as a
 * mismatch, not an error. Every Argon2 run, for hashing or verifying, passes through one
 * process-wide queue that limits how many run at once, and maps its working memory only after its
 * turn has come. The queue also keeps the run and mapping counters.
 */
#include "acesso/senhas.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/base64.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/unicode.h"

namespace mercalo::acesso {

namespace {

constexpr std::string_view kPadrao = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The PBKDF2 texts use this URL alphabet, the PHC texts the standard one above; they differ only
// in the last two characters.
constexpr std::string_view kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kPrefixoPbkdf2 = "pbkdf2-sha256$";

// Memory is in KiB (19456 = 19 MiB), salt and output in bytes. The first three are also written
// out in the text that `hash_senha` returns and must change together with it.
constexpr uint32_t kMemoria = 19456, kPassagens = 2, kParalelismo = 1, kSal = 16, kSaida = 32;

// PHC texts write Base64 without its "=" padding.
std::string b64_sem_padding(std::string_view bytes) {
  std::string r = base64_codificar(bytes);
  while (!r.empty() && r.back() == '=') r.pop_back();
  return r;
}

// Unpadded Base64 in the given alphabet; a padding sign, a foreign character,
// an impossible length or non-zero leftover bits give none.
std::optional<std::string> ler_b64(std::string_view texto, std::string_view alfabeto) {
  // One character left over carries 6 bits, too few for a byte.
  if (texto.size() % 4 == 1) return std::nullopt;
  std::string r;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : texto) {
    auto pos = alfabeto.find(c);
    if (pos == std::string_view::npos) return std::nullopt;
    acc = (acc << 6) | uint32_t(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      r.push_back(char((acc >> bits) & 0xFF));
    }
  }
  // Makes each byte string have one accepted spelling. "TWE" gives the bytes "Ma" with two zero
  // bits left; "TWF" would give the same bytes but leaves the bits 01, so it is refused.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return r;
}

// Digits only, after one optional plus sign where allowed. Empty text or a value beyond 32 bits
// gives none.
std::optional<uint32_t> ler_decimal(std::string_view t, bool mais_permitido) {
  if (mais_permitido && !t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  uint32_t v = 0;
  auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || fim != t.data() + t.size()) return std::nullopt;
  return v;
}

// Empty pieces are kept, so "$a$b" gives "", "a" and "b", and a text without the separator gives
// one piece. The views point into `t`, which must outlive them.
std::vector<std::string_view> partir(std::string_view t, char sep) {
  std::vector<std::string_view> r;
  size_t i = 0;
  while (true) {
    size_t j = t.find(sep, i);
    if (j == std::string_view::npos) {
      r.push_back(t.substr(i));
      return r;
    }
    r.push_back(t.substr(i, j - i));
    i = j + 1;
  }
}

// The time taken does not show how many leading bytes match. Only a difference in length returns
// early.
bool iguais_tempo_constante(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// `resto` is "iterations$salt$hash", the part after the prefix.
bool verificar_pbkdf2(std::string_view segredo, std::string_view resto) {
  auto partes = partir(resto, '$');
  if (partes.size() != 3) return false;
  auto iteracoes = ler_decimal(partes[0], true);
  // Bounded before any work is done, so a stored count cannot ask for an unlimited run.
  if (!iteracoes || *iteracoes < 10'000 || *iteracoes > 1'000'000) return false;
  auto sal = ler_b64(partes[1], kUrl);
  auto esperado = ler_b64(partes[2], kUrl);
  if (!sal || !esperado || esperado->empty()) return false;
  std::string obtido;
  try {
    // Derives as many bytes as the stored hash has, so the lengths compared below agree.
    obtido = pbkdf2_sha256(segredo, *sal, int(*iteracoes), esperado->size());
  } catch (const Erro&) {
    return false;
  }
  return iguais_tempo_constante(obtido, *esperado);
}

// The turn of Argon2 runs: a ticket taken on arrival, and a run starts when
// its ticket is the next one and fewer than the limit are running.
class FilaArgon2 {
 public:
  static FilaArgon2& unica() {
    static FilaArgon2 f;
    return f;
  }
  // With a limit of 2, tickets 0 and 1 run and ticket 2 waits until one of them leaves. Ticket 3
  // cannot overtake it even when a place is free, because `seguinte_` moves on only when ticket 2
  // enters. Each `entrar` needs one `sair`, or its place is lost for the life of the process.
  void entrar() {
    std::unique_lock lk(m_);
    const uint64_t bilhete = emitidos_++;
    vez_.wait(lk, [&] { return bilhete == seguinte_ && em_curso_ < limite_; });
    ++seguinte_;
    ++em_curso_;
    ++contagem_.feitas;
    contagem_.simultaneas = std::max(contagem_.simultaneas, em_curso_);
    vez_.notify_all();  // the next ticket may find a free place too
  }
  void sair() {
    std::lock_guard lk(m_);
    --em_curso_;
    // All waiters are woken because only the holder of the next ticket can go on; waking a single
    // one could pick another, which would sleep again and leave the place unused.
    vez_.notify_all();
  }
  void mapeou() {
    std::lock_guard lk(m_);
    ++contagem_.mapeadas;
  }
  void desmapeou() {
    std::lock_guard lk(m_);
    ++contagem_.desmapeadas;
  }
  CorridasArgon2 contagem() {
    std::lock_guard lk(m_);
    return contagem_;
  }
  // Clears the counters only. Tickets and running places stay, since resetting them would break
  // the turn of runs under way; such a run may still add its unmapping after the reset.
  void repor() {
    std::lock_guard lk(m_);
    contagem_ = {};
  }

 private:
  // `hardware_concurrency` may return 0 when the number is unknown; with a limit of 0 no run would
  // ever start.
  FilaArgon2() : limite_(std::max(1u, std::thread::hardware_concurrency())) {}
  const unsigned limite_;
  std::mutex m_;
  std::condition_variable vez_;
  uint64_t emitidos_ = 0, seguinte_ = 0;
  unsigned em_curso_ = 0;
  CorridasArgon2 contagem_;
};

// Holds a place in the turn for one Argon2 run.
struct VezArgon2 {
  // The destructor gives the place back on every way out of the scope.
  VezArgon2() { FilaArgon2::unica().entrar(); }
  ~VezArgon2() { FilaArgon2::unica().sair(); }
  VezArgon2(const VezArgon2&) = delete;
  VezArgon2& operator=(const VezArgon2&) = delete;
};

// A run's working memory (19 MiB) is mapped for that run alone and unmapped
// at its end, so it goes back to the system at once: from malloc it would
// stay in the arena of each thread that ran a sign-in, free but held.
int mapear_memoria_argon2(uint8_t** memoria, size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    *memoria = nullptr;
    // Argon2 hands this code back from the run, and nothing is counted as mapped.
    return ARGON2_MEMORY_ALLOCATION_ERROR;
  }
  *memoria = static_cast<uint8_t*>(p);
  FilaArgon2::unica().mapeou();
  return ARGON2_OK;
}

void desmapear_memoria_argon2(uint8_t* memoria, size_t bytes) {
  munmap(memoria, bytes);
  FilaArgon2::unica().desmapeou();
}

// A PHC string of Argon2: "$id[$v=N][$k=v,...]$salt$hash".
struct Phc {
  // Has no default: whoever builds a `Phc` must set it.
  argon2_type tipo;
  uint32_t versao = ARGON2_VERSION_13;
  // Defaults used for new hashes, and for parameters that a stored text leaves out.
  uint32_t m = kMemoria, t = kPassagens, p = kParalelismo;
  std::string dados;  // associated data ("data"); the key id names a secret we never hold
  std::string sal, hash;
};

std::optional<Phc> ler_phc(std::string_view texto) {
  auto partes = partir(texto, '$');
  // The text starts with "$", so the first piece is empty; the shortest form has four pieces:
  // empty, variant, salt and hash.
  if (partes.size() < 4 || !partes[0].empty()) return std::nullopt;
  Phc r;
  if (partes[1] == "argon2id") r.tipo = Argon2_id;
  else if (partes[1] == "argon2i") r.tipo = Argon2_i;
  else if (partes[1] == "argon2d") r.tipo = Argon2_d;
  else return std::nullopt;
  size_t i = 2;
  // The version piece is optional; without it the default of `Phc` stands.
  if (partes[i].starts_with("v=")) {
    auto v = ler_decimal(partes[i].substr(2), false);
    if (!v || (*v != ARGON2_VERSION_10 && *v != ARGON2_VERSION_13)) return std::nullopt;
    r.versao = *v;
    ++i;
  }
  // Unpadded Base64 has no "=", so that sign tells a parameter piece from the salt.
  if (i < partes.size() && partes[i].find('=') != std::string_view::npos) {
    bool vistos[5] = {};
    for (auto par : partir(partes[i], ',')) {
      auto igual = par.find('=');
      if (igual == std::string_view::npos) return std::nullopt;
      auto nome = par.substr(0, igual), valor = par.substr(igual + 1);
      int k = nome == "m" ? 0 : nome == "t" ? 1 : nome == "p" ? 2 : nome == "keyid" ? 3 : nome == "data" ? 4 : -1;
      // An unknown or repeated name refuses the whole text.
      if (k < 0 || vistos[k]) return std::nullopt;
      vistos[k] = true;
      if (k <= 2) {
        auto n = ler_decimal(valor, false);
        if (!n) return std::nullopt;
        (k == 0 ? r.m : k == 1 ? r.t : r.p) = *n;
      } else {
        // A key id has to be valid Base64 too, but its value is dropped.
        auto b = ler_b64(valor, kPadrao);
        if (!b) return std::nullopt;
        if (k == 4) r.dados = std::move(*b);
      }
    }
    ++i;
  }
  // Exactly the salt and the hash must remain, so extra or missing pieces are refused.
  if (partes.size() != i + 2) return std::nullopt;
  auto sal = ler_b64(partes[i], kPadrao);
  auto hash = ler_b64(partes[i + 1], kPadrao);
  if (!sal || !hash || sal->empty() || hash->empty()) return std::nullopt;
  r.sal = std::move(*sal);
  r.hash = std::move(*hash);
  return r;
}

// One Argon2 run in its turn, its memory mapped apart: the hash of `segredo`
// with the variant, version, costs, salt and associated data of `p`, as many
// bytes as `saida` holds, written there. Argon2's code.
int correr_argon2(const Phc& p, std::string_view segredo, std::string& saida) {
  // The context takes non-const pointers, so it gets local copies, which live until the run has
  // ended.
  std::string senha(segredo), sal(p.sal), dados(p.dados);
  argon2_context ctx{};
  ctx.out = reinterpret_cast<uint8_t*>(saida.data());
  ctx.outlen = uint32_t(saida.size());
  ctx.pwd = reinterpret_cast<uint8_t*>(senha.data());
  ctx.pwdlen = uint32_t(senha.size());
  ctx.salt = reinterpret_cast<uint8_t*>(sal.data());
  ctx.saltlen = uint32_t(sal.size());
  ctx.ad = dados.empty() ? nullptr : reinterpret_cast<uint8_t*>(dados.data());
  ctx.adlen = uint32_t(dados.size());
  ctx.t_cost = p.t;
  ctx.m_cost = p.m;
  ctx.lanes = p.p;
  // Lanes are part of the result and come from the stored text; threads only set how the work is
  // shared out. One thread per run makes the queue's limit a limit on computing threads too.
  ctx.threads = 1;
  ctx.version = p.versao;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  ctx.allocate_cbk = mapear_memoria_argon2;
  ctx.free_cbk = desmapear_memoria_argon2;
  // Taken before `argon2_ctx` maps the memory, so runs waiting their turn hold none of it.
  VezArgon2 vez;
  return argon2_ctx(&ctx, p.tipo);
}

bool verificar_argon2(std::string_view segredo, std::string_view texto) {
  auto phc = ler_phc(texto);
  if (!phc) return false;
  // Argon2 mixes the output length into its result, so the run must ask for the stored hash's own
  // length.
  std::string saida(phc->hash.size(), '\0');
  // Costs that Argon2 rejects, or memory it cannot get, end here as a mismatch.
  if (correr_argon2(*phc, segredo, saida) != ARGON2_OK) return false;
  return iguais_tempo_constante(saida, phc->hash);
}

}  // namespace

// Each call draws a new salt, so the same password gives a different text every time. Unlike
// verification, a failed run throws, since there is no hash to store.
std::string hash_senha(std::string_view segredo) {
  Phc p{.tipo = Argon2_id};
  p.sal = bytes_aleatorios(kSal);
  std::string saida(kSaida, '\0');
  const int rc = correr_argon2(p, segredo, saida);
  if (rc != ARGON2_OK) throw erro_msg(argon2_error_message(rc));
  return "$argon2id$v=19$m=19456,t=2,p=1$" + b64_sem_padding(p.sal) + "$" + b64_sem_padding(saida);
}

// Text that has neither the PBKDF2 prefix nor a leading "$" never matches, whatever the password.
bool verificar_senha(std::string_view segredo, std::string_view guardado) {
  if (guardado.size() >= kPrefixoPbkdf2.size() && guardado.starts_with(kPrefixoPbkdf2))
    return verificar_pbkdf2(segredo, guardado.substr(kPrefixoPbkdf2.size()));
  if (!guardado.starts_with('$')) return false;
  return verificar_argon2(segredo, guardado);
}

// Does the Argon2 work of a real check and drops the result, so the answer time does not show that
// an account is missing. The hash compared with is made once, on the first call, which therefore
// runs Argon2 twice.
void verificar_sem_conta(std::string_view segredo) {
  static const std::string ninguem = hash_senha(bytes_aleatorios(kSal));
  (void)verificar_argon2(segredo, ninguem);
}

CorridasArgon2 corridas_argon2() { return FilaArgon2::unica().contagem(); }

void repor_corridas_argon2() { FilaArgon2::unica().repor(); }

void senha_fraca(std::string_view senha, uint64_t minimo) {
  // Counts characters, not bytes, so an accented letter counts once.
  if (contar_caracteres(senha) < minimo)
    throw erro_msg("A senha deve ter pelo menos " + std::to_string(minimo) + " caracteres.");
  // Also stops an empty password when the minimum is 0, so a first character exists below.
  if (aparar_unicode(senha).empty()) throw erro_msg("Escolha uma senha menos previsível.");
  // One character repeated: every character equals the first one.
  size_t n;
  ler_caracter_utf8(senha, 0, n);
  std::string_view primeiro = senha.substr(0, n);
  // `n` is the byte length of the first character. "ãããã" is 8 bytes with n = 2, and its four
  // slices are equal, so it is refused; "aaab" differs at the last slice and passes. A length that
  // is not a multiple of `n` cannot be one repeated character.
  bool repetido = senha.size() % n == 0;
  for (size_t i = 0; repetido && i < senha.size(); i += n) repetido = senha.substr(i, n) == primeiro;
  if (repetido) throw erro_msg("Escolha uma senha menos previsível.");
}

}  // namespace mercalo::acesso

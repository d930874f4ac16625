/*
 * Enciphers and deciphers the secret settings and moves them to and from the configuration store.
 * Writing puts a fresh nonce before the ciphertext, encodes both in Base64 and adds the prefix;
 * reading undoes this and returns either the plain text or a reason. The prefix alone tells
 * enciphered values from plain ones, which lets old plain settings be read until the start-up pass
 * converts them. The master key must be installed before a value is enciphered or deciphered.
 */
#include "segredos/segredos.h"

#include "core/base64.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/config.h"
#include "segredos/chave_mestra.h"

namespace mercalo::segredos {

namespace {

constexpr std::string_view kPrefixo = "mcs1:";
// Additional authenticated data: the same 14 bytes everywhere.
constexpr std::string_view kRotulo = "mercalo:config";
static_assert(kRotulo.size() == 14);
// The decoded body is therefore at least 28 bytes long; exactly 28 is an empty plain text.
constexpr size_t kNonce = 12, kTag = 16;

}  // namespace

const std::vector<std::string>& chaves_secretas() {
  static const std::vector<std::string> chaves = {"agt.chave_privada", "fe.senha",   "fe.chave_software",
                                                  "fe.chave_contribuinte", "email.senha", "web.token",
                                                  "copias.senha"};
  return chaves;
}

std::string cifrar_valor(std::string_view valor) {
  // GCM must not reuse a nonce under the same key, so one is drawn per call. Enciphering the same
  // value twice therefore gives different texts, which cannot be compared for equality.
  std::string nonce = bytes_aleatorios(kNonce);
  // The nonce is not secret and travels in front, where decifrar_valor takes it back as the first
  // 12 bytes.
  return std::string(kPrefixo) + base64_codificar(nonce + aes256gcm_cifrar(chave_mestra(), nonce, kRotulo, valor));
}

Decifrado decifrar_valor(std::string_view guardado) {
  // The prefix has five characters, so a text of four or fewer cannot carry it and is returned as
  // it is.
  if (guardado.size() <= 4 || guardado.substr(0, kPrefixo.size()) != kPrefixo) return {std::string(guardado), {}};
  auto corpo = base64_decodificar(aparar_unicode(guardado.substr(kPrefixo.size())));
  if (!corpo) return {std::nullopt, "valor cifrado ilegível"};
  if (corpo->size() < kNonce + kTag) return {std::nullopt, "valor cifrado incompleto"};
  std::string_view b(*corpo);
  auto claro = aes256gcm_decifrar(chave_mestra(), b.substr(0, kNonce), kRotulo, b.substr(kNonce));
  if (!claro) return {std::nullopt, "foi cifrado noutra instalação (outra chave mestra)", true};
  // Guards the callers, which treat the result as text.
  if (!utf8_valido(*claro)) return {std::nullopt, "valor cifrado ilegível"};
  return {std::move(*claro), {}};
}

std::string decifrar_ou_falhar(std::string_view guardado, std::string_view nome) {
  auto d = decifrar_valor(guardado);
  if (!d.valor)
    throw erro_msg("O segredo «" + std::string(nome) + "» não pode ser lido nesta máquina (" + d.erro +
                   "). Volte a introduzi-lo nas configurações.");
  return std::move(*d.valor);
}

// Separates two cases: a setting that was never written gives none, while one that is there but
// cannot be read throws.
std::optional<std::string> ler_segredo(db::Executor& c, std::string_view chave) {
  auto guardado = db::ler_config(c, chave);
  if (!guardado) return std::nullopt;
  return decifrar_ou_falhar(*guardado, chave);
}

std::optional<std::string> ler_segredo(const db::Pool& pool, std::string_view chave) {
  auto c = pool.obter();
  return ler_segredo(c, chave);
}

// Runs on the executor it is given, so the write is kept or undone together with the caller's
// transaction.
void gravar_segredo_tx(db::Executor& tx, std::string_view chave, std::string_view valor) {
  db::gravar_config(tx, chave, cifrar_valor(valor));
}

void gravar_segredo(const db::Pool& pool, std::string_view chave, std::string_view valor) {
  auto c = pool.obter();
  gravar_segredo_tx(c, chave, valor);
}

int cifrar_segredos_guardados(const db::Pool& pool) {
  int n = 0;
  for (const auto& chave : chaves_secretas()) {
    auto valor = db::ler_config(pool, chave);
    // Empty settings stay empty and are not counted.
    if (!valor || valor->empty()) continue;
    // Skipping values that already carry the prefix makes the pass repeatable: with two plain
    // values it returns 2, and 0 on the next run. Without this test a secret would be enciphered
    // twice.
    if (valor->size() > 4 && valor->starts_with(kPrefixo)) continue;
    gravar_segredo(pool, chave, *valor);
    ++n;
  }
  return n;
}

}  // namespace mercalo::segredos

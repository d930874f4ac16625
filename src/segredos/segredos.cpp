#include "segredos/segredos.h"

#include <openssl/evp.h>

#include <memory>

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
constexpr size_t kNonce = 12, kTag = 16;

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* u(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* u(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

[[noreturn]] void falha_cifra() { throw erro_msg("Falha interna da cifra dos segredos."); }

}  // namespace

const std::vector<std::string>& chaves_secretas() {
  static const std::vector<std::string> chaves = {"agt.chave_privada", "fe.senha",   "fe.chave_software",
                                                  "fe.chave_contribuinte", "email.senha", "web.token",
                                                  "copias.senha"};
  return chaves;
}

std::string cifrar_valor(std::string_view valor) {
  const std::string& chave = chave_mestra();
  std::string nonce = bytes_aleatorios(kNonce);
  std::string cifrado(valor.size(), '\0');
  std::string tag(kTag, '\0');
  Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonce), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u(chave), u(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, u(kRotulo), int(kRotulo.size())) != 1)
    falha_cifra();
  if (!valor.empty() && EVP_EncryptUpdate(ctx.get(), u(cifrado), &n, u(valor), int(valor.size())) != 1) falha_cifra();
  if (EVP_EncryptFinal_ex(ctx.get(), nullptr, &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTag), u(tag)) != 1)
    falha_cifra();
  return std::string(kPrefixo) + base64_codificar(nonce + cifrado + tag);
}

Decifrado decifrar_valor(std::string_view guardado) {
  if (guardado.size() <= 4 || guardado.substr(0, kPrefixo.size()) != kPrefixo) return {std::string(guardado), {}};
  auto corpo = base64_decodificar(aparar_unicode(guardado.substr(kPrefixo.size())));
  if (!corpo) return {std::nullopt, "valor cifrado ilegível"};
  if (corpo->size() < kNonce + kTag) return {std::nullopt, "valor cifrado incompleto"};
  std::string_view b(*corpo);
  auto nonce = b.substr(0, kNonce);
  auto cifrado = b.substr(kNonce, b.size() - kNonce - kTag);
  std::string tag(b.substr(b.size() - kTag));
  std::string claro(cifrado.size(), '\0');
  const std::string& chave = chave_mestra();
  Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonce), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u(chave), u(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, u(kRotulo), int(kRotulo.size())) != 1)
    falha_cifra();
  if (!cifrado.empty() && EVP_DecryptUpdate(ctx.get(), u(claro), &n, u(cifrado), int(cifrado.size())) != 1)
    falha_cifra();
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTag), u(tag)) != 1) falha_cifra();
  if (EVP_DecryptFinal_ex(ctx.get(), nullptr, &n) != 1)
    return {std::nullopt, "foi cifrado noutra instalação (outra chave mestra)", true};
  if (!utf8_valido(claro)) return {std::nullopt, "valor cifrado ilegível"};
  return {std::move(claro), {}};
}

std::string decifrar_ou_falhar(std::string_view guardado, std::string_view nome) {
  auto d = decifrar_valor(guardado);
  if (!d.valor)
    throw erro_msg("O segredo «" + std::string(nome) + "» não pode ser lido nesta máquina (" + d.erro +
                   "). Volte a introduzi-lo nas configurações.");
  return std::move(*d.valor);
}

std::optional<std::string> ler_segredo(db::Executor& c, std::string_view chave) {
  auto guardado = db::ler_config(c, chave);
  if (!guardado) return std::nullopt;
  return decifrar_ou_falhar(*guardado, chave);
}

std::optional<std::string> ler_segredo(const db::Pool& pool, std::string_view chave) {
  auto c = pool.obter();
  return ler_segredo(c, chave);
}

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
    if (!valor || valor->empty()) continue;
    if (valor->size() > 4 && valor->starts_with(kPrefixo)) continue;
    gravar_segredo(pool, chave, *valor);
    ++n;
  }
  return n;
}

}  // namespace mercalo::segredos

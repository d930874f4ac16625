/*
 * Keeps RSA keys as OpenSSL objects inside ChaveRsa and gives the signing code its generation,
 * PEM, signature and checking functions. The three PEM readers differ in the label they accept and
 * the DER decoder they pass to ler_com_rotulo, which does the shared checks and reports a refusal
 * as text in LeituraChave instead of throwing. Signing, verifying and their SHA-1 and SHA-256
 * variants meet in two helpers that take the digest. Generating, writing and signing throw on
 * failure, with a cause taken from OpenSSL's per-thread error queue, so that queue is drained or
 * cleared where a failure is handled.
 */
#include "agt/rsa.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "core/erro.h"

namespace mercalo::agt {

namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Ctx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The reason of the most recent OpenSSL failure (or the fallback), leaving
// the thread's error queue empty.
std::string causa_openssl(std::string_view alternativa) {
  // ERR_get_error removes the oldest entry first and returns 0 once the queue is empty, so the
  // value kept last is the newest.
  unsigned long ultimo = 0;
  while (unsigned long e = ERR_get_error()) ultimo = e;
  // OpenSSL returns null for a code it has no text for; the fallback then serves.
  if (ultimo)
    if (const char* r = ERR_reason_error_string(ultimo)) return r;
  return std::string(alternativa);
}

// The BIO reads the caller's bytes in place without copying them, so the text must outlive it.
Bio bio_de(std::string_view texto) { return Bio(BIO_new_mem_buf(texto.data(), int(texto.size())), BIO_free); }

std::string texto_do_bio(BIO* b) {
  char* p = nullptr;
  // The pointer leads into the BIO's own buffer, which dies with the BIO; hence the copy into a
  // string.
  long n = BIO_get_mem_data(b, &p);
  return std::string(p, size_t(n));
}

// The first PEM block of the text: its label and its DER bytes, refusing
// enciphered blocks (headers such as Proc-Type).
struct BlocoPem {
  std::string rotulo;
  std::string der;
  // True when header lines stand between the BEGIN line and the base64, as in a traditional
  // enciphered key.
  bool cabecalhos = false;
};

std::optional<BlocoPem> ler_bloco(std::string_view pem) {
  Bio bio = bio_de(pem);
  char* nome = nullptr;
  char* cabecalho = nullptr;
  unsigned char* dados = nullptr;
  long n = 0;
  if (!bio || PEM_read_bio(bio.get(), &nome, &cabecalho, &dados, &n) != 1) return std::nullopt;
  // The three buffers were allocated by OpenSSL and belong to this function, so they are copied
  // before being freed.
  BlocoPem b{nome, std::string(reinterpret_cast<char*>(dados), size_t(n)), cabecalho && *cabecalho};
  OPENSSL_free(nome);
  OPENSSL_free(cabecalho);
  OPENSSL_free(dados);
  return b;
}

LeituraChave falha(std::string_view alternativa) { return {ChaveRsa(), causa_openssl(alternativa)}; }

// Takes ownership of the key first, so that one of another type, such as an elliptic-curve key in
// a PKCS #8 block, is released when it is refused.
LeituraChave so_rsa(EVP_PKEY* k) {
  ChaveRsa chave(k);
  if (EVP_PKEY_get_base_id(k) != EVP_PKEY_RSA) return {ChaveRsa(), "a chave não é RSA"};
  return {chave, {}};
}

// Checks go from the outside in: block, label, headers, content, key type. A PKCS #1 text given to
// ler_pkcs8_pem stops at the label, with "RSA PRIVATE KEY" named as found and "PRIVATE KEY" as
// wanted.
LeituraChave ler_com_rotulo(std::string_view pem, std::string_view rotulo,
                            EVP_PKEY* (*der_para_chave)(const std::string&)) {
  auto bloco = ler_bloco(pem);
  if (!bloco) return falha("não contém um bloco PEM");
  if (bloco->rotulo != rotulo)
    return {ChaveRsa(), "o bloco PEM é \"" + bloco->rotulo + "\", não \"" + std::string(rotulo) + "\""};
  // An enciphered PKCS #1 block keeps its usual label and shows the encryption only in its
  // headers; without this test its ciphertext would reach the DER decoder and give a misleading
  // cause.
  if (bloco->cabecalhos) return {ChaveRsa(), "a chave está cifrada"};
  EVP_PKEY* k = der_para_chave(bloco->der);
  if (!k) return falha("o conteúdo do bloco PEM não é uma chave válida");
  return so_rsa(k);
}

const unsigned char* u(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Signs in two calls: with a null output OpenSSL only reports the room needed, then the second
// call writes the signature and sets n to the length really used.
std::string assinar_rsa_com_resumo(const ChaveRsa& chave, std::string_view dados, const EVP_MD* md) {
  MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t n = 0;
  const auto* d = reinterpret_cast<const unsigned char*>(dados.data());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, chave.bruta()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &n, d, dados.size()) != 1)
    throw erro_msg("Falha ao assinar o documento: " + causa_openssl("erro desconhecido"));
  std::string assinatura(n, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &n, d, dados.size()) != 1)
    throw erro_msg("Falha ao assinar o documento: " + causa_openssl("erro desconhecido"));
  assinatura.resize(n);
  return assinatura;
}

// A failure of any step counts as "does not verify". The queue is cleared because a rejected
// signature leaves entries there that a later causa_openssl could report as its own cause.
bool verificar_rsa_com_resumo(const ChaveRsa& chave, std::string_view dados, std::string_view assinatura, const EVP_MD* md) {
  MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, chave.bruta()) == 1 &&
            EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size(),
                             reinterpret_cast<const unsigned char*>(dados.data()), dados.size()) == 1;
  ERR_clear_error();
  return ok;
}

}  // namespace

// The last copy to go frees the key. A null pointer gives an empty ChaveRsa, which tests false.
ChaveRsa::ChaveRsa(evp_pkey_st* chave) : chave_(chave, EVP_PKEY_free) {}

int ChaveRsa::bits() const { return chave_ ? EVP_PKEY_get_bits(chave_.get()) : 0; }
// For example 256 for a 2048-bit key, and 0 for an empty one.
int ChaveRsa::bytes() const { return chave_ ? EVP_PKEY_get_size(chave_.get()) : 0; }

// No public exponent is set, so OpenSSL's default of 65537 applies.
ChaveRsa gerar_chave_rsa(int bits) {
  Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* k = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1 ||
      EVP_PKEY_generate(ctx.get(), &k) != 1)
    throw erro_msg("Falha ao gerar chave RSA: " + causa_openssl("erro desconhecido"));
  return ChaveRsa(k);
}

LeituraChave ler_pkcs8_pem(std::string_view pem) {
  return ler_com_rotulo(pem, "PRIVATE KEY", [](const std::string& der) -> EVP_PKEY* {
    // The d2i functions advance the pointer they are given, so they get a local copy.
    const unsigned char* p = u(der);
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, long(der.size()));
    if (!info) return nullptr;
    // The key built here does not depend on info, which can be freed at once. Null, as for an
    // unknown algorithm, becomes the error text in ler_com_rotulo.
    EVP_PKEY* k = EVP_PKCS82PKEY(info);
    PKCS8_PRIV_KEY_INFO_free(info);
    return k;
  });
}

LeituraChave ler_pkcs1_pem(std::string_view pem) {
  return ler_com_rotulo(pem, "RSA PRIVATE KEY", [](const std::string& der) -> EVP_PKEY* {
    const unsigned char* p = u(der);
    return d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, long(der.size()));
  });
}

LeituraChave ler_publica_pem(std::string_view pem) {
  return ler_com_rotulo(pem, "PUBLIC KEY", [](const std::string& der) -> EVP_PKEY* {
    const unsigned char* p = u(der);
    return d2i_PUBKEY(nullptr, &p, long(der.size()));
  });
}

// Runs the structural check first, then a real signature and its verification. A signing exception
// is turned into text, so those defects come back as the return value.
std::string defeito_do_par(const ChaveRsa& chave) {
  Ctx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, chave.bruta(), nullptr), EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_check(ctx.get()) != 1)
    return "a chave privada não corresponde à pública (" + causa_openssl("verificação do par falhou") + ")";
  constexpr std::string_view kProva = "Mercalo: prova do par de chaves";
  std::string assinatura;
  try {
    assinatura = assinar_sha1(chave, kProva);
  } catch (const Erro& e) {
    return "a chave não consegue assinar (" + e.mensagem() + ")";
  }
  if (!verificar_sha1(chave, kProva, assinatura)) return "uma assinatura feita com a chave não é válida";
  return {};
}

// No cipher or password is passed, so the text holds the key in clear and ler_pkcs8_pem can read
// it back; whoever stores it must encipher it.
std::string pem_privada(const ChaveRsa& chave) {
  Bio bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), chave.bruta(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw erro_msg("Falha ao escrever a chave RSA: " + causa_openssl("erro desconhecido"));
  return texto_do_bio(bio.get());
}

// This text also identifies a key in the register and the audit rows, so a change in its format
// would stop registered keys from matching.
std::string pem_publica(const ChaveRsa& chave) {
  Bio bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), chave.bruta()) != 1)
    throw erro_msg("Falha ao escrever a chave pública RSA: " + causa_openssl("erro desconhecido"));
  return texto_do_bio(bio.get());
}

std::string assinar_sha1(const ChaveRsa& chave, std::string_view dados) { return assinar_rsa_com_resumo(chave, dados, EVP_sha1()); }
bool verificar_sha1(const ChaveRsa& chave, std::string_view dados, std::string_view assinatura) {
  return verificar_rsa_com_resumo(chave, dados, assinatura, EVP_sha1());
}
std::string assinar_sha256(const ChaveRsa& chave, std::string_view dados) {
  return assinar_rsa_com_resumo(chave, dados, EVP_sha256());
}
bool verificar_sha256(const ChaveRsa& chave, std::string_view dados, std::string_view assinatura) {
  return verificar_rsa_com_resumo(chave, dados, assinatura, EVP_sha256());
}

}  // namespace mercalo::agt

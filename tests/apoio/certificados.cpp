/*
 * Builds certificates in memory with OpenSSL and swaps environment variables for a scope. An
 * authority signs itself in its constructor, then emitir makes a fresh key per server certificate
 * and signs with the authority's key. Both follow one order: names and public key, then
 * extensions, then the signature, which covers all that came before. ConfiarEm writes the
 * authority's PEM to a temporary folder and points OpenSSL's two store variables there until it is
 * destroyed.
 */
#include "apoio/certificados.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace mercalo::teste {

namespace {

EVP_PKEY* chave(const std::shared_ptr<void>& p) { return static_cast<EVP_PKEY*>(p.get()); }
X509* cert(const std::shared_ptr<void>& p) { return static_cast<X509*>(p.get()); }

// Takes pointers as well as comparisons: a null from OpenSSL converts to false and throws.
void exigir(bool ok, const char* o_que) {
  if (!ok) throw std::runtime_error(std::string("certificado de teste: ") + o_que);
}

// The deleter travels with the pointer, so the header can hold a shared_ptr<void> without
// including OpenSSL.
std::shared_ptr<void> nova_chave() {
  EVP_PKEY* k = EVP_EC_gen("P-256");
  exigir(k, "chave");
  return std::shared_ptr<void>(k, [](void* p) { EVP_PKEY_free(static_cast<EVP_PKEY*>(p)); });
}

void extensao(X509* c, X509* emissor, int nid, const std::string& valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context gives the extension both certificates: "hash" reads the subject's public key and
  // "keyid:always" the issuer's key identifier, so these must already be set.
  X509V3_set_ctx(&ctx, emissor, c, nullptr, nullptr, 0);
  X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor.c_str());
  exigir(e, "extensão");
  // X509_add_ext stores a copy, so the extension is still ours to free.
  X509_add_ext(c, e, -1);
  X509_EXTENSION_free(e);
}

// A certificate with the subject's public key, before its extensions and signature.
std::shared_ptr<void> novo_certificado(const std::string& nome_comum, EVP_PKEY* publica, X509* emissor) {
  X509* c = X509_new();
  std::shared_ptr<void> r(c, [](void* p) { X509_free(static_cast<X509*>(p)); });
  // The field counts from zero: 2 means X.509 version 3, the one that has extensions.
  X509_set_version(c, 2);
  // Shared by all authorities in the process, so no two certificates made here get the same
  // serial.
  static std::atomic<long> serie{1};
  ASN1_INTEGER_set(X509_get_serialNumber(c), serie++);
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
  X509_NAME* nome = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(nome_comum.c_str()), -1,
                             -1, 0);
  // Without an issuer the certificate names itself, as a self-signed root must.
  X509_set_issuer_name(c, emissor ? X509_get_subject_name(emissor) : nome);
  X509_set_pubkey(c, publica);
  return r;
}

std::string pem_do_certificado(X509* c) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, c);
  char* dados;
  // Points dados into the BIO's own buffer, so the text is copied before BIO_free.
  long n = BIO_get_mem_data(b, &dados);
  std::string r(dados, size_t(n));
  BIO_free(b);
  return r;
}

std::string pem_da_chave(EVP_PKEY* k) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
  char* dados;
  long n = BIO_get_mem_data(b, &dados);
  std::string r(dados, size_t(n));
  BIO_free(b);
  return r;
}

bool e_ip(const std::string& nome) {
  unsigned char buf[16];
  return inet_pton(AF_INET, nome.c_str(), buf) == 1 || inet_pton(AF_INET6, nome.c_str(), buf) == 1;
}

// Keeps an unset variable (none) apart from one set to empty text, so each is restored as it was.
std::optional<std::string> ler_variavel(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void definir_variavel(const std::string& nome, const std::optional<std::string>& valor) {
  if (valor) setenv(nome.c_str(), valor->c_str(), 1);
  else unsetenv(nome.c_str());
}

}  // namespace

AutoridadeDeTeste::AutoridadeDeTeste(const std::string& nome) : chave_(nova_chave()) {
  certificado_ = novo_certificado(nome, chave(chave_), nullptr);
  X509* c = cert(certificado_);
  extensao(c, c, NID_basic_constraints, "critical,CA:TRUE");
  extensao(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must be there before emitir runs: the server certificates copy this identifier as their
  // authority key identifier.
  extensao(c, c, NID_subject_key_identifier, "hash");
  exigir(X509_sign(c, chave(chave_), EVP_sha256()) > 0, "assinatura da autoridade");
  pem_ = pem_do_certificado(c);
}

ParTls AutoridadeDeTeste::emitir(const std::vector<std::string>& nomes) const {
  auto k = nova_chave();
  auto sc = novo_certificado(nomes.empty() ? "servidor" : nomes.front(), chave(k), cert(certificado_));
  X509* c = cert(sc);
  std::string alternativos;
  for (const auto& n : nomes) {
    if (!alternativos.empty()) alternativos.push_back(',');
    alternativos.append(e_ip(n) ? "IP:" : "DNS:").append(n);
  }
  extensao(c, cert(certificado_), NID_basic_constraints, "critical,CA:FALSE");
  extensao(c, cert(certificado_), NID_key_usage, "critical,digitalSignature");
  extensao(c, cert(certificado_), NID_ext_key_usage, "serverAuth");
  extensao(c, cert(certificado_), NID_authority_key_identifier, "keyid:always");
  if (!alternativos.empty()) extensao(c, cert(certificado_), NID_subject_alt_name, alternativos);
  // Signed with the authority's key, while the certificate carries the public half of k.
  exigir(X509_sign(c, chave(chave_), EVP_sha256()) > 0, "assinatura do servidor");
  return {pem_do_certificado(c), pem_da_chave(chave(k))};
}

ConfiarEm::ConfiarEm(const AutoridadeDeTeste& autoridade)
    : ficheiro_antes_(ler_variavel("SSL_CERT_FILE")), pasta_antes_(ler_variavel("SSL_CERT_DIR")) {
  auto ficheiro = pasta_ / "autoridade.pem";
  escrever_ficheiro(ficheiro, autoridade.certificado_pem());
  definir_variavel("SSL_CERT_FILE", ficheiro.string());
  // OpenSSL finds certificates in a folder by hashed file names, so this one adds none; it only
  // takes the place of the system's folder.
  definir_variavel("SSL_CERT_DIR", pasta_.caminho().string());
}

ConfiarEm::~ConfiarEm() {
  definir_variavel("SSL_CERT_FILE", ficheiro_antes_);
  definir_variavel("SSL_CERT_DIR", pasta_antes_);
}

// The old value is read through nome_, since nome has been moved from; this relies on nome_ being
// declared before antes_.
VariavelDeAmbiente::VariavelDeAmbiente(std::string nome, const std::optional<std::string>& valor)
    : nome_(std::move(nome)), antes_(ler_variavel(nome_.c_str())) {
  definir_variavel(nome_, valor);
}

VariavelDeAmbiente::~VariavelDeAmbiente() { definir_variavel(nome_, antes_); }

}  // namespace mercalo::teste

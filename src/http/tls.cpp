/*
 * Builds the OpenSSL contexts for both ends of a TLS connection, each held by a shared pointer
 * that frees it, so a throw midway leaks nothing. Both builders empty the thread's error queue
 * first and turn a failed step into an exception whose text is drawn from that queue.
 */
#include "http/tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "core/erro.h"

namespace mercalo {

namespace {

ContextoTls novo_contexto(const SSL_METHOD* metodo) {
  SSL_CTX* ctx = SSL_CTX_new(metodo);
  if (!ctx) return nullptr;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  return ContextoTls(ctx, SSL_CTX_free);
}

// Reads the caller's PEM in place without copying it, so that text must outlive this object.
struct BioLeitura {
  BIO* bio;
  explicit BioLeitura(std::string_view pem) : bio(BIO_new_mem_buf(pem.data(), int(pem.size()))) {}
  ~BioLeitura() { BIO_free(bio); }
};

}  // namespace

std::string erro_openssl() {
  // Draining keeps the newest code: with A then B queued, B is described.
  unsigned long codigo = 0, e;
  while ((e = ERR_get_error()) != 0) codigo = e;
  if (codigo == 0) return "erro desconhecido";
  char texto[256];
  ERR_error_string_n(codigo, texto, sizeof texto);
  const char* razao = ERR_reason_error_string(codigo);
  return razao ? razao : texto;
}

ContextoTls contexto_tls_cliente() {
  ERR_clear_error();
  ContextoTls ctx = novo_contexto(TLS_client_method());
  if (!ctx) throw erro_msg("TLS: " + erro_openssl());
  // The default paths are the system store; OpenSSL reads SSL_CERT_FILE and
  // SSL_CERT_DIR here when they are set.
  if (SSL_CTX_set_default_verify_paths(ctx.get()) != 1) throw erro_msg("TLS: " + erro_openssl());
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  return ctx;
}

ContextoTls contexto_tls_servidor(std::string_view certificado_pem, std::string_view chave_pem) {
  ERR_clear_error();
  auto falha = [] { return erro_msg("Certificado TLS do servidor inválido: " + erro_openssl()); };
  ContextoTls ctx = novo_contexto(TLS_server_method());
  if (!ctx) throw falha();
  BioLeitura bio_cert(certificado_pem);
  X509* cert = PEM_read_bio_X509(bio_cert.bio, nullptr, nullptr, nullptr);
  if (!cert) throw falha();
  int ok = SSL_CTX_use_certificate(ctx.get(), cert);
  // The context holds its own reference, so this one is released whether or not the call
  // succeeded.
  X509_free(cert);
  if (ok != 1) throw falha();
  // The rest of the PEM, if any, is the chain up to the root.
  while (X509* extra = PEM_read_bio_X509(bio_cert.bio, nullptr, nullptr, nullptr))
    if (SSL_CTX_add0_chain_cert(ctx.get(), extra) != 1) {
      // On success the context owns the chain certificate; only a failed add leaves it to be freed
      // here.
      X509_free(extra);
      throw falha();
    }
  // The read that ends the loop queues an error, which must not colour a later key failure.
  ERR_clear_error();
  BioLeitura bio_chave(chave_pem);
  EVP_PKEY* chave = PEM_read_bio_PrivateKey(bio_chave.bio, nullptr, nullptr, nullptr);
  if (!chave) throw falha();
  ok = SSL_CTX_use_PrivateKey(ctx.get(), chave);
  EVP_PKEY_free(chave);
  // The key must also match the certificate loaded above.
  if (ok != 1 || SSL_CTX_check_private_key(ctx.get()) != 1) throw falha();
  return ctx;
}

}  // namespace mercalo

// TLS contexts of OpenSSL for the HTTP client and server.
#pragma once
#include <memory>
#include <string>
#include <string_view>

typedef struct ssl_ctx_st SSL_CTX;

namespace mercalo {

using ContextoTls = std::shared_ptr<SSL_CTX>;

// A client context that trusts the system's certificate store (and the file
// named by SSL_CERT_FILE, when set) and verifies the peer. Made fresh for each
// connection, so a change of the store applies to the next request.
// Failure: "TLS: {}".
ContextoTls contexto_tls_cliente();

// A server context with the certificate chain and the private key given as
// PEM. Failure: "Certificado TLS do servidor inválido: {}".
ContextoTls contexto_tls_servidor(std::string_view certificado_pem, std::string_view chave_pem);

// The description of the last OpenSSL error of this thread (the queue is emptied).
std::string erro_openssl();

}  // namespace mercalo

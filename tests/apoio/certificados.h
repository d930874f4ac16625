// A throw-away certificate authority made at test time, the server
// certificates it signs, and a scope in which the HTTP client trusts it.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apoio/pasta_temporaria.h"

namespace mercalo::teste {

struct ParTls {
  std::string certificado_pem;
  std::string chave_pem;
};

class AutoridadeDeTeste {
 public:
  explicit AutoridadeDeTeste(const std::string& nome = "Autoridade de teste");
  // A server certificate for the names given (DNS names or IP addresses),
  // valid from an hour ago for a day, signed by this authority.
  ParTls emitir(const std::vector<std::string>& nomes = {"localhost", "127.0.0.1"}) const;
  const std::string& certificado_pem() const { return pem_; }

 private:
  std::shared_ptr<void> chave_;       // EVP_PKEY
  std::shared_ptr<void> certificado_;  // X509
  std::string pem_;
};

// While alive, the system's certificate store is replaced by this authority
// alone (SSL_CERT_FILE and SSL_CERT_DIR); the variables are restored after.
class ConfiarEm {
 public:
  explicit ConfiarEm(const AutoridadeDeTeste& autoridade);
  ~ConfiarEm();
  ConfiarEm(const ConfiarEm&) = delete;
  ConfiarEm& operator=(const ConfiarEm&) = delete;

 private:
  PastaTemporaria pasta_;
  std::optional<std::string> ficheiro_antes_, pasta_antes_;
};

// Sets an environment variable (or unsets it when none) for a scope.
class VariavelDeAmbiente {
 public:
  VariavelDeAmbiente(std::string nome, const std::optional<std::string>& valor);
  ~VariavelDeAmbiente();
  VariavelDeAmbiente(const VariavelDeAmbiente&) = delete;
  VariavelDeAmbiente& operator=(const VariavelDeAmbiente&) = delete;

 private:
  std::string nome_;
  std::optional<std::string> antes_;
};

}  // namespace mercalo::teste

// RSA keys of document signing, through OpenSSL: generation, PEM reading and
// writing, PKCS #1 v1.5 signatures with SHA-1 and SHA-256.
#pragma once
#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace mercalo::agt {

// An RSA key (private, or public only). Copies share the key.
class ChaveRsa {
 public:
  ChaveRsa() = default;
  explicit ChaveRsa(evp_pkey_st* chave);  // takes ownership
  evp_pkey_st* bruta() const { return chave_.get(); }
  explicit operator bool() const { return bool(chave_); }
  // Size of the modulus in bits and in whole bytes (the signature length).
  int bits() const;
  int bytes() const;

 private:
  std::shared_ptr<evp_pkey_st> chave_;
};

// A new key with public exponent 65537 from the system's secure generator.
// Fails with "Falha ao gerar chave RSA: {cause}".
ChaveRsa gerar_chave_rsa(int bits);

// The outcome of reading a PEM text: the key, or why it is not one.
struct LeituraChave {
  ChaveRsa chave;
  std::string erro;
};
// A private key in PKCS #8 PEM ("BEGIN PRIVATE KEY"), RSA only.
LeituraChave ler_pkcs8_pem(std::string_view pem);
// A private key in PKCS #1 PEM ("BEGIN RSA PRIVATE KEY").
LeituraChave ler_pkcs1_pem(std::string_view pem);
// A public key in SubjectPublicKeyInfo PEM ("BEGIN PUBLIC KEY").
LeituraChave ler_publica_pem(std::string_view pem);

// Whether a private key is a sound RSA key pair: OpenSSL's full key check
// (the modulus is the product of two primes, the exponents match) and a
// signature made with it that verifies under its public key. Empty when
// sound, else why not, in Portuguese. The check tests the primes: tens of
// milliseconds for 2048 bits.
std::string defeito_do_par(const ChaveRsa& chave);

// The private key as PKCS #8 PEM, LF line ends.
std::string pem_privada(const ChaveRsa& chave);
// The public key as SubjectPublicKeyInfo PEM: base64 lines of 64
// characters, LF line ends and a final LF. One key always gives one text.
std::string pem_publica(const ChaveRsa& chave);

// RSASSA-PKCS1-v1_5 with SHA-1 over the bytes: the raw signature octets,
// as many as the modulus has. Deterministic.
std::string assinar_sha1(const ChaveRsa& chave, std::string_view dados);
// Whether the signature octets verify over the bytes under the key.
bool verificar_sha1(const ChaveRsa& chave, std::string_view dados, std::string_view assinatura);
// The same with SHA-256 (RS256 of the electronic-invoicing requests).
std::string assinar_sha256(const ChaveRsa& chave, std::string_view dados);
bool verificar_sha256(const ChaveRsa& chave, std::string_view dados, std::string_view assinatura);

}  // namespace mercalo::agt

// The tax authority's electronic-invoicing service: its settings read as one
// record, the two signing keys, the compact JWS (RS256) of requests and
// documents, the call of one operation over HTTPS and the reading of the
// error lists of its answers.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agt/rsa.h"
#include "core/json.h"
#include "db/pool.h"

namespace mercalo::agt {

// The program's version, sent as `productVersion`.
inline constexpr const char* kVersaoProduto = "1.4.2";

// The `fe.` settings of the `config` table, read as stored (not trimmed).
struct ConfigFe {
  bool ativo = false;
  std::string ambiente = "HML";  // "PROD" or "HML"
  std::string desde;
  std::string utilizador;
  std::string senha;
  std::string numero_validacao;
  std::string produto = "Mercalo";
  std::string estabelecimento = "SEDE";
  std::optional<std::string> chave_software;
  std::optional<std::string> chave_contribuinte;
  std::string endereco;
  std::string nif;  // of the company row
};

// Reads the record; the first failing read (the database, a secret that
// cannot be deciphered) ends it with its error.
ConfigFe ler_config_fe(const db::Pool& pool);

// The default base address of an environment ("PROD" exactly: production;
// anything else: homologation).
std::string endereco_padrao_fe(std::string_view ambiente);

// The producer's key (signs softwareInfo) and the taxpayer's key (signs
// documents and requests).
struct ChavesFe {
  ChaveRsa software;
  ChaveRsa contribuinte;
};

// A PEM private key (PKCS #8, else PKCS #1) of at least 2048 bits, trimmed
// of white space first. Failures: "Chave privada inválida (PEM PKCS#8 ou
// PKCS#1)." and "A chave RSA tem de ter pelo menos 2048 bits."
ChaveRsa verificar_chave_rsa(std::string_view pem);
// Both keys of the settings, the producer's first.
ChavesFe carregar_chaves_fe(const ConfigFe& config);

// Compact JWS with the fixed header {"typ":"JOSE","alg":"RS256"} over the
// bytes of `conteudo`, as they stand.
std::string assinar_jws(const ChaveRsa& chave, std::string_view conteudo);

// The JSON string literal of a text, quotes included, as json_compacto writes it.
std::string texto_json(std::string_view texto);
// A random UUID version 4, lower-case hexadecimal in groups 8-4-4-4-12.
std::string uuid_v4();
// softwareInfo: the product details and their signature with the producer's key.
Json info_software_fe(const ConfigFe& config, const ChaveRsa& chave_software);

// One answer of the service: the HTTP status and the decoded body, or
// {"texto": first 500 characters} when the body is not JSON.
struct RespostaAgt {
  uint16_t estado = 0;
  Json resposta;
};

// Posts `corpo` to the operation (the last segment of the address). Blocking
// (up to 60 s): callers run it on the pool for blocking work. A status
// other than 200 is an answer, not a failure. Fails before any traffic
// without a user name, or when `endereco` is plain http to another machine.
RespostaAgt chamar_agt(const ConfigFe& config, std::string_view operacao, const Json& corpo);
// The time-out of every call, in seconds: 60 unless changed (tests shorten it).
void definir_tempo_limite_agt(unsigned segundos);

// One error of an answer: the document it names, if any, and "code description".
struct ErroAgt {
  std::optional<std::string> documento;
  std::string texto;
};
// The elements of "errorList" then "requestErrorList"; never fails.
std::vector<ErroAgt> erros_agt(const Json& resposta);
std::vector<std::string> textos_erros_agt(const Json& resposta);
// What an answer without an error list says, in words: the text of its
// first message member ("message", "detail", "error"…, looked for one level
// down too), or of a page that was not JSON with its tags taken out; at most
// 300 characters. Empty when the answer says nothing readable.
std::string motivo_agt(const Json& resposta);

}  // namespace mercalo::agt

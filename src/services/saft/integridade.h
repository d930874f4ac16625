// agt.verificarIntegridade: re-checks every series of signed documents and of
// the types that always sign (the numbering from 1 without gaps, the dates
// never going back in number order, each signature against the known public
// keys, the control characters, the totals against the lines, the series'
// record of its last document), compares each document with its issue and
// cancellation rows of the sealed audit log (both ways), the imported
// documents with the import runs, the signing keys with their audit rows, the
// audit log's seal chain, and that every trigger the schema creates is there
// with its shipped text. Changes no document; leaves one audit row.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agt/rsa.h"
#include "core/json.h"
#include "services/documentos/emissao/registo_emissao.h"
#include "state/estado.h"

namespace mercalo::saft {

// One document of a series as the check reads it.
struct DocIntegridade {
  int64_t numero = 0;
  std::string numero_doc, data_emissao, data_hora;
  int64_t total = 0, total_liquido = 0, total_iva = 0;
  std::string hash, hash_controlo;
  bool importado = false;
  bool comparar_totais = false;  // has lines and is not a receipt, payment or advance
  int64_t soma_total = 0, soma_liquido = 0, soma_iva = 0;
  // Against the audit log: the "depois" of its EMITIR row ("" when the row
  // holds nothing; none without a row), whether it is cancelled and, if so,
  // whether its ANULAR row with its reason is there, and the document in the
  // form the EMITIR row keeps.
  std::optional<std::string> emitido;
  bool anulado = false, anulacao_registada = false;
  emissao::RegistoDocumento registo;
};

struct ProblemaIntegridade {
  std::string documento, problema;
};

// A public key the signatures are checked against: the stored signing key's
// or one of `agt_chaves`, named for the answer ("de assinatura guardada",
// "n.º 3 de agt_chaves (PRODUTOR)", after "a chave "), and whether an AGT_CHAVE audit
// row records it (else it was put there outside the program).
struct ChaveDeVerificacao {
  agt::ChaveRsa chave;
  std::string nome;
  bool auditada = false;
};

struct ResultadoSerie {
  std::vector<ProblemaIntegridade> erros;  // the first 50
  int64_t total_erros = 0;
  int64_t documentos = 0;
  std::optional<std::string> primeiro, ultimo;  // the first and last documents issued here
  // By the index of a key without its audit row: the documents it signed.
  std::map<size_t, std::vector<std::string>> assinados_sem_registo;
};

// Counts a problem of the series; keeps it while fewer than 50 are kept.
void notar(ResultadoSerie& r, const std::string& documento, std::string problema);

// The walk of one series, one document at a time in number order; only the
// document before the current one is kept.
class VerificacaoSerie {
 public:
  explicit VerificacaoSerie(const std::vector<ChaveDeVerificacao>& chaves) : chaves_(chaves) {}
  void documento(DocIntegridade d);
  // After the last document: the series row's last number and signature,
  // when the series has a row; `prefixo` is "<type> <series>/".
  void fim(const std::string& prefixo, const std::optional<std::pair<int64_t, std::string>>& ultimo);
  void notar(const std::string& documento, std::string problema);
  ResultadoSerie& resultado() { return r_; }

 private:
  const std::vector<ChaveDeVerificacao>& chaves_;
  ResultadoSerie r_;
  std::optional<DocIntegridade> anterior_;
};

// The current signing key's public half first, then the keys used before
// (newest first); unreadable ones are passed over, duplicates dropped.
std::vector<ChaveDeVerificacao> chaves_de_verificacao(const db::Pool& pool);

Json agt_verificar_integridade(EstadoApp& estado);

}  // namespace mercalo::saft

// agt.verificarIntegridade: re-checks every series of signed documents (the
// numbering from 1 without gaps, each signature against the known public
// keys, the control characters, the totals against the lines, the series'
// record of its last document) and that the protection triggers still
// exist. Changes no document; leaves one audit row.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agt/rsa.h"
#include "core/json.h"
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
};

struct ProblemaIntegridade {
  std::string documento, problema;
};

struct ResultadoSerie {
  std::vector<ProblemaIntegridade> erros;  // the first 50
  int64_t total_erros = 0;
  int64_t documentos = 0;
};

// The walk of one series, in number order. `ultimo` is the series row's last
// number and signature, when the series has a row.
ResultadoSerie verificar_assinaturas(const std::vector<agt::ChaveRsa>& chaves, const std::vector<DocIntegridade>& docs,
                                     const std::optional<std::pair<int64_t, std::string>>& ultimo);

// The current signing key's public half first, then the keys used before
// (newest first); unreadable ones are passed over, duplicates dropped.
std::vector<agt::ChaveRsa> chaves_de_verificacao(const db::Pool& pool);

Json agt_verificar_integridade(EstadoApp& estado);

}  // namespace mercalo::saft

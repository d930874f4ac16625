// The members of a document's issue record that the walk of a series does not
// read with the signature: the customer as the document names it, the
// currency and its rate, the gross total and the discounts, the payments, the
// number of the document it refers to and, when its row keeps one, the digest
// of what the SAF-T sales file prints for it. Streamed for one series in
// number order, beside the walk.
#pragma once
#include <cstdint>
#include <string>

#include "db/conexao.h"
#include "services/documentos/emissao/registo_emissao.h"

namespace mercalo::saft {

class CamposDoEmitido {
 public:
  CamposDoEmitido(db::Executor& c, const std::string& tipo, const std::string& serie);
  // Fills those members of document `numero`; the walk asks in number order.
  // `emitido` is its EMITIR row's "depois".
  void preencher(int64_t numero, const std::string& emitido, emissao::RegistoDocumento& r);

 private:
  db::Executor& c_;
  std::string tipo_;
  db::Instrucao docs_, pagamentos_;
  bool ha_doc_ = false, ha_pagamento_ = false;
};

}  // namespace mercalo::saft

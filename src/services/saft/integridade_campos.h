// The members of a document's issue record that the walk of a series does not
// read with the signature: the customer as the document names it, the
// currency and its rate, the payments and the number of the document it
// refers to. Streamed for one series in number order, beside the walk.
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
  void preencher(int64_t numero, emissao::RegistoDocumento& r);

 private:
  db::Instrucao docs_, pagamentos_;
  bool ha_doc_ = false, ha_pagamento_ = false;
};

}  // namespace mercalo::saft

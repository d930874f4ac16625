// Numbering, signing and writing the document row of an issue.
#pragma once
#include "db/conexao.h"
#include "services/documentos/emissao/contexto.h"

namespace mercalo::emissao {

// Takes the series' next number, signs a signed type over the series' last
// signature, links the open cash session and inserts the document row;
// sets e.numeracao, e.caixa_sessao_id and e.documento_id.
void numerar_e_gravar(db::Executor& tx, Emissao& e);

}  // namespace mercalo::emissao

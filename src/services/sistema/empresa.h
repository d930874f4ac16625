// The company record (row 1 of `empresa`).
#pragma once
#include <string>

#include "core/json.h"
#include "core/json_texto.h"
#include "db/conexao.h"
#include "rpc/records/empresa.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Checks and writes row 1; used by empresa.guardar and first-run setup.
void gravar_empresa(db::Executor& c, const rpc::empresa::EmpresaIn& in);

// Row 1 with its bank list parsed and the certificate numbers; null before
// the first-run setup wrote it. escrever_empresa appends it as compact JSON
// text, read on the caller's connection; the text of an unchanged record
// (its mark, kept by triggers, the same) is kept in memory, so a logo of
// some hundreds of kilobytes is not read again for every document.
void escrever_empresa(db::Executor& c, std::string& saida);
RespostaJson empresa_obter(EstadoApp& estado);
Json empresa_guardar(EstadoApp& estado, const rpc::empresa::EmpresaIn& in);

}  // namespace mercalo::servicos

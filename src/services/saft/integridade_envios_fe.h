// The documents of a series set apart by their submission to the tax
// authority's electronic invoicing: the sender records each state it gives a
// submission (FE_ESTADO rows of the audit log). A document whose submission
// no longer stands in its last recorded state was changed outside the
// program; and a cancelled one whose last recorded state the cancellation
// refuses (anything but INVALIDO: communicated) was cancelled outside it.
// Documents with no recorded state (databases older than these rows) are
// compared on nothing.
#pragma once
#include <string>

#include "db/conexao.h"
#include "services/saft/integridade.h"

namespace mercalo::saft {

void verificar_envios_fe(db::Executor& c, const std::string& tipo, const std::string& serie, VerificacaoSerie& v);

}  // namespace mercalo::saft

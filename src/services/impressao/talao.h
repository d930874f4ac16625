// Printing on the workstation's thermal printer: a document's receipt in one
// or more copies, and the test receipt.
#pragma once
#include <string>

#include "core/json.h"
#include "rpc/records/impressao.h"
#include "services/impressao/impressora.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The bytes of the test receipt for the company named `empresa` and the
// caller's workstation, ending with the drawer kick unless it is set to "nunca".
std::string talao_de_teste(const ConfigImpressora& c, const Posto& posto, const std::string& empresa);

Json impressao_talao(EstadoApp& estado, const rpc::impressao::TalaoIn& in);
Json impressao_teste(EstadoApp& estado);

}  // namespace mercalo::servicos

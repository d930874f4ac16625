// The accounting export: the account map (twelve roles, each bound to an
// account code of the business's chart of accounts) and the journal and trial
// balance of a period, computed from the documents on every call.
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/json_texto.h"
#include "db/pool.h"
#include "rpc/records/periodos.h"
#include "state/estado.h"

namespace mercalo::servicos {

// Role key → account code, in ascending byte order of the key.
using MapaContas = std::map<std::string, std::string, std::less<>>;

// The twelve roles with their default codes.
const MapaContas& contas_padrao();
// Whether a key is one of the twelve roles (exact bytes).
bool conta_conhecida(std::string_view chave);
// The map in force: the defaults overlaid with the stored overrides, each
// trimmed of Unicode white space (a blank one keeps the default). A stored
// text that is not an object of texts gives the defaults.
MapaContas ler_contas_contabilidade(db::Executor& c);
// The account of a payment mode: "NU" the cash account, "DE" the loyalty
// account, any other the bank account.
const std::string& conta_do_modo(const MapaContas& contas, std::string_view modo);

// contabilidade.contas: {contas, padrao}.
Json contabilidade_contas(EstadoApp& estado);
// contabilidade.contasGuardar: keeps the known roles, stores them as given
// (untrimmed) replacing every earlier override, then answers as
// contabilidade.contas.
Json contabilidade_contas_guardar(EstadoApp& estado, const std::map<std::string, std::string>& mapa);
// contabilidade.lancamentos: the journal of the documents issued from `de` to
// `ate` (both included), with its trial balance and totals; the entries are
// written as text as they are worked out.
RespostaJson contabilidade_lancamentos(EstadoApp& estado, const rpc::contabilidade::LancamentosIn& in);

}  // namespace mercalo::servicos

// The business branch of activity (the setting "empresa.ramo") and the branch
// data kept in each article's `atributos`.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "db/conexao.h"
#include "rpc/records/catalogo.h"
#include "state/estado.h"

namespace mercalo::servicos {

// The stored branch; "comercio" when none is stored or the stored text is not
// one of the thirteen branches.
std::string ler_ramo(db::Executor& c);

// Stores the branch, or "Ramo de actividade desconhecido." when the text is
// not exactly one of the thirteen branches. Runs on the executor given.
void definir_ramo(db::Executor& c, std::string_view ramo);

// The branch data of an article cleaned into compact JSON text (keys in
// ascending order), or none when nothing is left; refuses what does not obey
// the rules with the user's sentence.
std::optional<std::string> validar_dados_ramo(const Json& valor);

Json ramo_obter(EstadoApp& estado);
Json ramo_definir(EstadoApp& estado, const rpc::ramo::DefinirIn& in);

}  // namespace mercalo::servicos

// How audited tables and fields are named for people, and which fields the
// audit never reports or always masks.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace mercalo::auditoria {

// Display name of a table ("artigos" → "Artigo"); unknown tables keep their name.
std::string nome_da_entidade(std::string_view tabela);
// Label of a changed field ("preco1" → "preço 1", "data_nascimento" → "data nascimento").
std::string rotulo_do_campo(std::string_view campo);
// Bookkeeping fields of the system itself, never reported as changed.
bool campo_ignorado(std::string_view campo);
// Fields tried, in order, for the name shown in a detail.
const std::vector<std::string>& campos_nome();
// A field's value as written to `antes`/`depois`: secrets masked as "•••",
// pictures summarised, long texts cut.
Json valor_auditado(std::string_view campo, const Json& valor);

}  // namespace mercalo::auditoria

// The number, money and date texts of printed and e-mailed documents, and the
// forgiving reads of the document object they are made from.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/dinheiro.h"  // valor_kz, quantidade_texto
#include "core/json.h"

namespace mercalo::servicos {

// "2026-03-07" and "2026-03-07T10:15:00" give "07/03/2026"; any other text
// is given back unchanged.
std::string data_dmy(std::string_view texto);
// quantidade_texto and "%".
std::string percentagem_texto(double valor);

// The trimmed text under the key; "" when absent or not a text.
std::string json_texto(const Json& objeto, std::string_view chave);
// The value under the key; null when absent or when `objeto` is no object.
const Json& json_membro(const Json& objeto, std::string_view chave);
// The array under the key; an empty one when absent or not an array.
const Json& json_lista(const Json& objeto, std::string_view chave);
// An amount: a JSON integer within int64; 0 for anything else.
int64_t json_valor(const Json& objeto, std::string_view chave);
// Any JSON number; 0 for anything else.
double json_real(const Json& objeto, std::string_view chave);

// The certification text of a document (the object documentos.obter gives):
// "<hash>-Processado por programa válido n.º <certificado_impresso>", or the
// previous certificate's form for an imported document; none without a hash.
std::optional<std::string> linha_certificacao(const Json& documento);

}  // namespace mercalo::servicos

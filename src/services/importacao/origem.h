// A row of the earlier product's data as both sources deliver it, and the
// field readers every import step reads it through.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace mercalo::importacao {

// Binary column data (a logo, a certificate), kept apart from text.
struct BytesOrigem {
  std::string dados;
  bool operator==(const BytesOrigem&) const = default;
};

// null, integer, real, text or bytes.
using ValorOrigem = std::variant<std::monostate, int64_t, double, std::string, BytesOrigem>;

// One source row: the column name lower-cased (full Unicode) to its value;
// a column the row lacks is absent.
using LinhaOrigem = std::unordered_map<std::string, ValorOrigem>;

// The column names a field may come from, in order of preference.
using Candidatos = std::initializer_list<std::string_view>;

// The first candidate present with a usable value (null and blank text count
// as absent).
const ValorOrigem* campo_origem(const LinhaOrigem& linha, Candidatos candidatos);
std::optional<std::string> texto_origem(const LinhaOrigem& linha, Candidatos candidatos);
std::optional<double> numero_origem(const LinhaOrigem& linha, Candidatos candidatos);
std::optional<int64_t> inteiro_origem(const LinhaOrigem& linha, Candidatos candidatos);
// "yyyy-mm-dd" from the first ten bytes of a date text.
std::optional<std::string> data_origem(const LinhaOrigem& linha, Candidatos candidatos);
// "yyyy-mm-ddThh:mm:ss" from the first nineteen bytes, spaces made "T".
std::optional<std::string> data_hora_origem(const LinhaOrigem& linha, Candidatos candidatos);
std::optional<bool> logico_origem(const LinhaOrigem& linha, Candidatos candidatos);
// An amount in cêntimos: the number × 100 rounded half away from zero, NaN 0,
// saturating at the 64-bit limits; an absent field gives 0.
int64_t centimos_origem(const LinhaOrigem& linha, Candidatos candidatos);


}  // namespace mercalo::importacao

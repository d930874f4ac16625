// The software certification number in the one form AGT gives it,
// "NNN/AGT/AAAA": checked when saved, read back leniently from older
// installations, and the text printed on documents.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace mercalo::agt {

// "NNN/AGT/AAAA" (digits, "AGT" in any letter case, a four-digit year) with
// "/AGT/" in upper case; none for any other shape. The text is not trimmed.
std::optional<std::string> forma_certificado(std::string_view texto);

// A stored value as it is read: its AGT form when it has one, also when an
// older screen left the printed suffix on it ("123/AGT/2026/AGT"); any
// other value (a bare "123" kept from before the check) as it stands.
std::string certificado_lido(std::string_view guardado);

// What follows "n.º " on a document: the number in its AGT form; a number
// kept from before the check with the "/AGT" documents always printed after
// it; "(por certificar)" without a number.
std::string certificado_impresso(std::string_view certificado);

}  // namespace mercalo::agt

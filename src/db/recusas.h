// SQLite's refusals told in the user's words. The services check their own
// references first and name what is wrong; what slips through still reaches
// the user as a sentence of ours, never SQLite's English text (which stays
// as the error's cause, for the logs).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace mercalo::db {

// A reference to a row that does not exist, or a row still referred to.
inline constexpr std::string_view kFraseChaveEstrangeira =
    "Um dos valores indicados não existe (ou o registo ainda está em uso noutro lado).";

// The sentence for a failure with SQLite's extended result code, the
// system's error number behind it (sqlite3_system_errno) and SQLite's text:
// by its primary code for the failures of the file, the disk or the memory
// (a full disk: "Não há espaço no disco…"), by its extended code for the
// refusals with a sentence of their own; none for the rest (a constraint of
// the schema, whose trigger or index text names it).
std::optional<std::string> frase_da_recusa(int codigo, int erro_do_sistema, std::string_view texto);

}  // namespace mercalo::db

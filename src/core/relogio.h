// The one clock of the system. Every "now" comes from here, so tests can fix
// the time; no service reads the system clock directly.
// Local time is the machine's time zone; texts are the forms the database
// stores: dates "%Y-%m-%d", local date-times "%Y-%m-%dT%H:%M:%S".
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace mercalo {

using Data = std::chrono::year_month_day;

// Milliseconds since the Unix epoch (UTC).
int64_t agora_ms();
// Whole seconds since the Unix epoch (UTC); 0 before 1970.
int64_t agora_unix();
// Local date-time to the second.
std::string agora_iso();
// The same in the form of SQLite's datetime('now','localtime'): a space
// between date and time, as the tables' own stamps are stored.
std::string agora_local_sql();
// Today's local date.
std::string hoje_iso();
// Yesterday's local date (today minus one calendar day).
std::string ontem_iso();
// Today's local date as a date value.
Data agora_local();
// UTC time "%Y-%m-%dT%H:%M:%SZ" (the tax authority's form).
std::string agora_utc_iso();

// Formats a date value as "%Y-%m-%d".
std::string data_iso(Data d);
// Formats a date value as people read it, "%d/%m/%Y" (15/03/2026).
std::string data_curta(Data d);

// The calendar date `dias` days after `d` (before it when negative).
inline Data somar_dias(Data d, int64_t dias) {
  return Data{std::chrono::sys_days{d} + std::chrono::days{dias}};
}
// Whole calendar days from `de` to `ate` (negative when `ate` comes first).
inline int64_t dias_entre(Data de, Data ate) {
  return (std::chrono::sys_days{ate} - std::chrono::sys_days{de}).count();
}
// Local date-time text of an instant given in epoch milliseconds.
std::string local_iso_de_ms(int64_t ms);
// The local date-time of an instant in the form of e-mail headers, with the
// English day and month names whatever the locale and the local offset from
// UTC: "Sun, 7 Dec 2025 09:05:03 +0100".
std::string data_rfc2822_de_ms(int64_t ms);

namespace relogio {
// Fixes the clock at an instant (epoch milliseconds); it stays there until
// moved or released.
void fixar_ms(int64_t ms);
// Fixes the clock at a local date-time "%Y-%m-%dT%H:%M:%S".
void fixar_local(const std::string& data_hora);
// Moves a fixed clock forward (or back with a negative amount).
void avancar_ms(int64_t ms);
// Returns to the system clock.
void libertar();
}  // namespace relogio

}  // namespace mercalo

/*
 * Gives the current instant as milliseconds, seconds, dates and texts, and lets the clock be
 * fixed, moved or released. The readers of "now" go through agora_ms, which prefers the shared
 * atomic g_fixo_ms to the system clock, so fixing it moves them together. Local forms then pass
 * through local_de_ms.
 */
#include "core/relogio.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace mercalo {

namespace {

// 0 means "follow the system clock".
std::atomic<int64_t> g_fixo_ms{0};

std::tm local_de_ms(int64_t ms) {
  // Rounds down, not towards zero, so instants before 1970 fall in the right second: -1500 ms
  // gives -1 - 1 = -2 s.
  std::time_t t = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string formatar(const std::tm& tm, const char* formato) {
  // The formats used here give 19 or 20 characters; one that did not fit would make strftime
  // return 0 and the text empty.
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, formato, &tm);
  return std::string(buf, n);
}

}  // namespace

int64_t agora_ms() {
  int64_t fixo = g_fixo_ms.load(std::memory_order_relaxed);
  if (fixo != 0) return fixo;
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string local_iso_de_ms(int64_t ms) { return formatar(local_de_ms(ms), "%Y-%m-%dT%H:%M:%S"); }

std::string data_rfc2822_de_ms(int64_t ms) {
  static constexpr const char* kDias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMeses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::tm tm = local_de_ms(ms);
  const long desvio = tm.tm_gmtoff / 60;  // minutes east of UTC
  // The sign is written apart from the digits, since -30 / 60 is 0 and would lose it: -90 minutes
  // gives '-', 01 and 30, so "-0130".
  const long absoluto = desvio < 0 ? -desvio : desvio;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDias[tm.tm_wday], tm.tm_mday,
                kMeses[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, desvio < 0 ? '-' : '+',
                absoluto / 60, absoluto % 60);
  return buf;
}

std::string agora_iso() { return local_iso_de_ms(agora_ms()); }

int64_t agora_unix() {
  int64_t ms = agora_ms();
  return ms < 0 ? 0 : ms / 1000;
}

std::string agora_local_sql() {
  std::string t = agora_iso();
  // Index 10 is the 'T' after a ten-character date, which holds for four-digit years.
  t[10] = ' ';
  return t;
}

Data agora_local() {
  std::tm tm = local_de_ms(agora_ms());
  return Data{std::chrono::year{tm.tm_year + 1900}, std::chrono::month{unsigned(tm.tm_mon + 1)},
              std::chrono::day{unsigned(tm.tm_mday)}};
}

std::string data_iso(Data d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return buf;
}

std::string data_curta(Data d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", unsigned(d.day()), unsigned(d.month()), int(d.year()));
  return buf;
}

std::string hoje_iso() { return data_iso(agora_local()); }

std::string ontem_iso() {
  using namespace std::chrono;
  // Subtracting on sys_days carries across months and years: 2026-03-01 gives 2026-02-28.
  return data_iso(Data{sys_days{agora_local()} - days{1}});
}

std::string agora_utc_iso() {
  int64_t ms = agora_ms();
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return formatar(tm, "%Y-%m-%dT%H:%M:%SZ");
}

namespace relogio {

// 0 is kept to mean a released clock, so fixing at the epoch itself stores 1 ms.
void fixar_ms(int64_t ms) { g_fixo_ms.store(ms == 0 ? 1 : ms); }

void fixar_local(const std::string& data_hora) {
  std::tm tm{};
  if (std::sscanf(data_hora.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec) != 6)
    throw std::invalid_argument("data-hora inválida: " + data_hora);
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // A negative value lets mktime work out whether summer time applies on that date.
  tm.tm_isdst = -1;
  fixar_ms(static_cast<int64_t>(std::mktime(&tm)) * 1000);
}

// Starts from agora_ms, so a clock still following the system becomes fixed at now plus ms.
void avancar_ms(int64_t ms) {
  int64_t atual = agora_ms();
  fixar_ms(atual + ms);
}

void libertar() { g_fixo_ms.store(0); }

}  // namespace relogio

}  // namespace mercalo

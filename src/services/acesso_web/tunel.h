// The supervisor of the tunnel client (cloudflared): it fetches the client
// when it has none, starts it with the tunnel token, reads its standard error for the connection and error
// markers, keeps the newest lines, and starts it again after a wait that grows
// from 5 to 60 seconds. One state for the whole process, behind one lock; a
// supervisor thread works only while its generation is the current one.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace mercalo::acesso_web {

// The pinned version of the tunnel client.
inline constexpr std::string_view kVersaoCloudflared = "2026.10.7";

// What web.estado shows of the tunnel.
struct InstantaneoTunel {
  bool a_correr = false;
  bool ligado = false;
  std::optional<std::string> erro;
  std::vector<std::string> linhas;  // newest first, at most 12
};

// A configured tunnel client: MERCALO_CLOUDFLARED when set and not blank
// (it must be an absolute path); it is never fetched. None otherwise.
std::optional<std::filesystem::path> cloudflared_configurado();
// The fetched tunnel client: cloudflared/cloudflared-<version> in the data
// directory, fetched from the release feed when it is not a regular file.
std::filesystem::path cloudflared_local(const std::filesystem::path& pasta_dados);

// The file that keeps the pid of the running client: cloudflared.pid in the
// data directory. The client is killed when the program ends, however it
// ends; the file lets a start find one left all the same (a program that
// could not end it in time, another copy of the program).
std::filesystem::path ficheiro_pid_tunel(const std::filesystem::path& pasta_dados);
// Ends the client the file names, when that process really is the tunnel
// client (its command line is the client's path and arguments; any other
// process is left alone), and forgets the file. The supervisor does it
// before each start of the client.
void parar_cliente_deixado(const std::filesystem::path& pasta_dados);

// Starts (or restarts) the supervisor: the old client is ended and the old
// thread retired; erro is cleared, linhas stay.
void iniciar_tunel(const std::filesystem::path& pasta_dados, const std::string& token);
// Stops it: the client is ended and reaped before this returns.
void parar_tunel();
InstantaneoTunel instantaneo_tunel();
// Every line kept (at most 40), oldest first.
std::vector<std::string> linhas_guardadas_tunel();
Json tunel_para_json(const InstantaneoTunel& t);

// The supervisor's sleep between attempts; tests put their own (a plain
// function, so a thread that outlives a test never calls a dead object).
using EsperaTunel = void (*)(std::chrono::seconds);
void definir_espera_tunel(EsperaTunel espera);  // nullptr: the real sleep

}  // namespace mercalo::acesso_web

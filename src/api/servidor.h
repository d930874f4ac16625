// The integration API server: its start at start-up, start and stop from the
// settings, and the handling of each request it reads. It stands on the HTTP
// server core: one request per connection, at most 32 at once (one more gets
// 503 "ocupado" unread), heads up to 64 KiB, bodies up to 2 MiB.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "http/servidor.h"
#include "state/estado.h"

namespace mercalo::api {

inline constexpr size_t kPedidosApiMaximos = 32;
// Requests from one client address at once, at most.
inline constexpr size_t kPedidosApiPorEndereco = 8;
inline constexpr size_t kCorpoApiMaximo = 2'097'152;
inline constexpr size_t kAlvoRegistadoMaximo = 300;  // characters of the target kept

// The whole life of one request the core read: the client's address, the
// routing, the log row, the request id in the answer, the purge.
RespostaHttp tratar_pedido_api(EstadoApp& estado, const PedidoHttp& pedido);
// A request the core refused while reading it, in the API's words; logged
// with method and path "?" (the 503 of a full server is neither logged nor
// numbered).
RespostaHttp recusa_pedido_api(EstadoApp& estado, const RecusaNucleoHttp& recusa);
// The client: the peer through ip_canonico; from a loopback peer (a local
// tunnel or proxy) the first of cf-connecting-ip, x-real-ip and
// x-forwarded-for (its first item) that reads as an address.
std::string endereco_do_cliente(const std::string& par, const std::map<std::string, std::string>& cabecalhos);

// The shared state the settings methods start the server with.
void publicar_estado(Estado estado);
Estado estado_publicado();

// At start-up (not on a client workstation): publishes the state, reads the
// settings and, when the API is on, starts the server. Failures go to the
// standard error stream ("API: configuração ilegível: …", "API não arrancou:
// …"), a failed start also to erro_arranque_api.
void arrancar_api(Estado estado);
// Starts the server, or restarts it when it runs with other settings; the
// same settings leave it untouched. `rede`: all interfaces (IPv6 and IPv4,
// or IPv4 alone without IPv6); off: 127.0.0.1 and ::1 when it binds. Gives
// the port in use. Failure: "Não foi possível abrir a porta {} da API: {}.
// Escolha outra porta ou autorize o Mercalo na firewall."; the old server
// stays stopped.
uint16_t iniciar_servidor_api(Estado estado, uint16_t porta, bool rede);
// Stops the server, if any; returns when its threads have ended.
void parar_servidor_api();
// Why the server last failed to start; none after a start that worked.
std::optional<std::string> erro_arranque_api();
void definir_erro_arranque_api(std::optional<std::string> erro);
// The port being served; 0 while stopped.
uint16_t porta_servidor_api();

}  // namespace mercalo::api

// The client side of the local-network server: one call of a client
// workstation on its server over the enciphered channel (the salt learnt from
// GET /rede/info and cached per server address, the session token of this
// run, a single retry after a wrong-key refusal), the plain HTTP/1.1 exchange
// under it, the address helpers, and the one TCP connect of the program
// (also used to reach printers and e-mail servers).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/json.h"
#include "http/ligacao.h"
#include "rede/config_rede.h"

namespace mercalo::rede {

inline constexpr uint16_t kPortaRedeOmissao = 7799;

// The time limits and the answer cap of the client's exchanges; tests
// shorten them.
struct LimitesClienteRede {
  std::chrono::milliseconds ligar{5000};     // per resolved address
  std::chrono::milliseconds leitura{60000};  // a read that stalls this long fails
  std::chrono::milliseconds escrita{30000};
  size_t resposta_maxima = size_t(256) << 20;  // bytes of one answer, head included
};
void definir_limites_cliente_rede(const LimitesClienteRede& l);
LimitesClienteRede limites_cliente_rede();

// A failed connect: `resolucao` tells a name that did not resolve (or
// resolved to nothing) from a connection that was refused or timed out.
struct FalhaLigarTcp : std::runtime_error {
  FalhaLigarTcp(const std::string& texto, bool resolucao) : std::runtime_error(texto), resolucao(resolucao) {}
  bool resolucao;
};

// "host:port" (an IPv6 host in brackets) → a connected stream, trying each
// resolved address in order within the limit; reads then time out after 60 s
// and writes after 30 s. Throws FalhaLigarTcp with the system's text (the
// last attempt's error, or "Endereço sem resolução: {}").
Ligacao ligar_tcp(const std::string& endereco, std::chrono::milliseconds limite);

// The address with a port: "[v6]:p" and "host:p" stay as they are, a bare
// IPv6 address is bracketed, anything else gets ":" and the default port.
std::string endereco_com_porta(std::string_view endereco, uint16_t porta);

// "host:port" of the settings' server, checked to resolve.
std::string endereco_servidor(const ConfigRede& config);

// One HTTP/1.1 exchange with the server on a new connection: "GET" asks for
// /rede/info, anything else posts the body to "/". The body of the answer as
// JSON, whatever the status code.
Json ler_resposta_http(const ConfigRede& config, std::string_view metodo, std::optional<std::string_view> corpo);

// One call of a method on the settings' server, on behalf of a workstation.
// The method's result, or Erro with the server's sentence or the client's.
Json chamar_servidor(const ConfigRede& config, std::string_view metodo, const Json& params, int64_t posto,
                     const std::string& descricao_posto);

// The workstation a request speaks for.
struct PostoDoPedido {
  int64_t id = 1;
  std::string descricao;
};
// The same, with the workstation asked for only once the salt and the key
// are ready, just before the request is sealed (again for the retry): a
// choice made while they were fetched is the one the request names.
Json chamar_servidor(const ConfigRede& config, std::string_view metodo, const Json& params,
                     const std::function<PostoDoPedido()>& posto);

// The session token this process sends to every server (24 letters a–z).
const std::string& token_cliente();
// Forgets every learnt salt (tests).
void esquecer_sais_servidor();

}  // namespace mercalo::rede

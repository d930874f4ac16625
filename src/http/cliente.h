// The program's one client for outgoing HTTP/1.1 requests: blocking, one
// request per connection, plain or TLS, through an HTTP proxy when
// proxy_para chooses one, following up to five redirects of a GET.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/ligacao.h"
#include "http/mensagem.h"

namespace mercalo {

// Sends one request and returns the final answer; any status is a success.
// `cabecalhos` follow the fixed ones (Host, User-Agent, Connection,
// Accept-Encoding) in the order given. `corpo`, when given (even empty), is
// sent with its Content-Length. `tempo_limite` bounds every read, in seconds.
// Only "GET" follows redirects; credentials (Authorization,
// Proxy-Authorization, Cookie and headers marked `credencial`) are not sent
// to another scheme, host or port, and a redirect from https to http is
// refused. Every failure is an Erro with a Portuguese sentence.
// `corpo_maximo`, when not 0, bounds the body read: once that many bytes of
// it have arrived the connection is left and the body is cut there, so a
// caller that keeps only the start of an answer never holds a large one.
// `prazo_total`, when not 0, bounds the whole call (connecting, sending,
// reading, redirects): past it the call fails with "Sem resposta completa
// de {host} em {} s." however slowly the bytes keep coming.
RespostaHttp pedido_http(std::string_view metodo, std::string_view url, const CabecalhosHttp& cabecalhos = {},
                         std::optional<std::string_view> corpo = std::nullopt, unsigned tempo_limite = 30,
                         size_t corpo_maximo = 0, std::chrono::milliseconds prazo_total = {});

// Resolves the host and connects (15 seconds for each address tried), then
// sets the read time-out to `tempo_limite` seconds and the write time-out to
// 60 seconds. `e_proxy` names the host as a proxy in the failure sentence.
// With a `prazo`, connecting ends by it too, and the connection keeps it
// (Ligacao::definir_prazo).
Ligacao abrir_ligacao_http(const std::string& host, uint16_t porta, unsigned tempo_limite, bool e_proxy,
                           std::optional<std::chrono::steady_clock::time_point> prazo = std::nullopt);

}  // namespace mercalo

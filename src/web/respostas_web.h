// The answers of the network server to browsers asking for the application's
// files: the file with its type, caching, compression and security headers,
// or a small HTML page that explains a refusal.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/mensagem.h"

namespace mercalo::web {

// The answer to a GET or HEAD of a path (its "?" part already cut or not);
// `aceita`: the request's Accept-Encoding (empty when it has none). An
// embedded file goes to a client that takes br as its stored brotli bytes;
// otherwise a compressible file goes gzipped (made once per file) to one
// that takes gzip, and plain to any other. HEAD gets the same head (the
// server core leaves the body out).
RespostaHttp responder_ficheiro_web(std::string_view caminho, std::string_view aceita);

// The same answer for a file of the application already named ("index.html",
// "assets/x.js": checked by the caller), its pages under the content-security
// policy given; none when no such file exists. The browser door serves its
// files through this too.
std::optional<RespostaHttp> responder_ficheiro_encontrado(const std::string& nome, std::string_view aceita,
                                                          std::string_view politica);

// A small HTML page: status, title and message (inserted as given).
RespostaHttp responder_http(uint16_t estado, std::string_view titulo, std::string_view mensagem);

// Files above this many bytes are sent compressed when the request takes gzip.
inline constexpr size_t kLimiarGzipWeb = 1024;

// How many gzip bodies have been made since start (tests).
size_t gzips_feitos();
// Forgets the compressed files (tests).
void esvaziar_cache_gzip();

}  // namespace mercalo::web

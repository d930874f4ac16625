// The pieces of an HTTP/1.1 message shared by the client and the server:
// header lists with case-insensitive lookup, the answer record and the
// parsing of a message head.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mercalo {

// One header as sent or received. `credencial` marks a header that carries a
// secret of the caller (an API key, a signature): the client never sends it
// to another host after a redirect. Authorization, Proxy-Authorization and
// Cookie are treated so whether marked or not.
struct CabecalhoHttp {
  std::string nome;
  std::string valor;
  bool credencial = false;
};
using CabecalhosHttp = std::vector<CabecalhoHttp>;

// The value of the first header of that name (ASCII case ignored); none when absent.
std::optional<std::string> cabecalho(const CabecalhosHttp& lista, std::string_view nome);

// An HTTP answer: what the client returns and what a server handler gives.
// The client fills `estado` and `corpo` only; a server writes `cabecalhos`
// after its status line, in their order. Content-Length and Connection are
// the server's own: listed, they are written at their place with the values
// it decides; not listed, they follow the others.
struct RespostaHttp {
  uint16_t estado = 200;
  std::string corpo;
  CabecalhosHttp cabecalhos;
  std::string razao;  // the reason phrase; empty: the standard one of the status
};

// The head of a message, split: the first line and the header lines.
struct CabecaHttp {
  std::string primeira_linha;
  CabecalhosHttp cabecalhos;
};

// Splits a head (the bytes before CR LF CR LF) at CR LF. Each line after the
// first is cut at its first ":"; name and value are trimmed; lines without
// ":" are ignored. Invalid UTF-8 is replaced.
CabecaHttp ler_cabeca(std::string_view cabeca);

// Framing of a body, read from the headers: Content-Length (a decimal
// number, an optional leading "+"; anything else counts as absent) and
// whether Transfer-Encoding names "chunked".
struct EnquadramentoHttp {
  std::optional<uint64_t> tamanho;
  bool chunked = false;
};
EnquadramentoHttp enquadramento(const CabecalhosHttp& cabecalhos);

// Whether two texts are equal ignoring ASCII case.
bool iguais_sem_caixa(std::string_view a, std::string_view b);
// The blank-separated words of a line.
std::vector<std::string_view> palavras(std::string_view linha);
// A decimal number from 0 to `maximo`, an optional leading "+" allowed.
std::optional<uint64_t> ler_decimal(std::string_view texto, uint64_t maximo);

}  // namespace mercalo

// The HTTP/1.1 server core shared by every service that answers HTTP: a fixed
// pool of worker threads, keep-alive, a cap on open connections, deadlines for
// each phase of a request and a table of routes. A route says its method and
// path, the largest body it takes and who may call it; both are checked on the
// request head before a byte of the body is read. A route's handler gets the
// whole request and returns the answer; it never sees the connection.
// The network threads only read requests and write answers; the handlers run
// on a bounded pool of workers with a bounded queue (a full queue answers 503
// at once), so a slow call never delays a quick one on another connection. A
// handler that waits for slow outside work marks the wait (EsperaLonga, in
// core/trabalhadores.h) and frees its place in the pool meanwhile.
// Only plain types here: the sockets live in servidor.cpp.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/mensagem.h"

namespace mercalo {

struct PedidoHttp {
  std::string metodo;
  std::string alvo;  // the request target as received ("/a/b?c=1")
  CabecalhosHttp cabecalhos;
  std::string corpo;            // decoded (chunked bodies are joined); empty while the head is checked
  std::string endereco_remoto;  // the peer's IP address
  // When the request began: its first byte, or for a connection's first
  // request the connection's acceptance.
  std::chrono::steady_clock::time_point inicio;

  // The target before "?", and what follows it (empty when none).
  std::string caminho() const;
  std::string consulta() const;
  // A header's value, the name compared without regard to case.
  std::optional<std::string> cabecalho(std::string_view nome) const;
};

// A request refused on its head: the status and the sentence of its
// {"erro": "…"} body.
struct RecusaHttp {
  uint16_t estado;
  std::string erro;
};

// Why the core itself refused a request.
enum class MotivoRecusaHttp {
  CabecaGrande,     // 431: the head exceeds its limit
  LinhaInvalida,    // 400: the request line is not method, target and version
  VersaoInvalida,   // 400: not HTTP/1.x
  TamanhoInvalido,  // 400: a Content-Length that is not a number
  TamanhoAmbiguo,   // 400: two lengths, or a length beside another coding
  CorpoGrande,      // 413: the body exceeds the route's limit
  ChunkedInvalido,  // 400: a chunked body that does not decode
  SemRota,          // 404
  MetodoNaoServido, // 405
  Ocupado,          // 503: over the cap of connections, the request unread
  SemMemoria,       // 503: the memory ran out while reading, handling or answering the request
  Recusado,         // the route's own refusal on the head (status and sentence its own)
  // Only with OpcoesServidorHttp::responder_interrompidos (status 400):
  Incompleto,       // the peer ended its side before the head's end
  CorpoIncompleto,  // the peer ended its side before the whole body
  Interrompido,     // a read failed, or nothing came before the idle deadline
  Demorado,         // the head's or the body's deadline passed
};

struct RecusaNucleoHttp {
  uint16_t estado;
  std::string erro;  // the core's sentence
  MotivoRecusaHttp motivo;
  std::string endereco_remoto;
  std::chrono::steady_clock::time_point inicio;  // as PedidoHttp::inicio
};

struct RotaHttp {
  using Autorizacao = std::function<std::optional<RecusaHttp>(const PedidoHttp& cabeca)>;
  using Tratador = std::function<RespostaHttp(const PedidoHttp&)>;

  std::string metodo;   // "GET", "POST"…; empty: any method
  std::string caminho;  // the exact path, or a prefix when it ends in "*"
  // The largest body taken; a larger announced body gets 413 unread.
  size_t corpo_maximo = 0;
  // Runs on the head (the body not yet read); a refusal is answered at once.
  // Empty: everyone may call.
  Autorizacao autorizar;
  Tratador tratar;
};

// Deadlines of a connection, each for one phase.
// The head, from its first byte until its empty line (a TLS handshake too).
inline constexpr std::chrono::milliseconds kPrazoCabecaHttp{5000};
// The whole body, once the head was accepted.
inline constexpr std::chrono::milliseconds kPrazoCorpoHttp{30000};
// Idle time before a request's first byte (after connecting or after an answer).
inline constexpr std::chrono::milliseconds kPrazoOciosoHttp{15000};
// Writing an answer.
inline constexpr std::chrono::milliseconds kPrazoEscritaHttp{30000};
// After a refusal with a body left unread: how long what the peer still sends
// is read and dropped before closing, so the refusal reaches it.
inline constexpr std::chrono::milliseconds kPrazoFechoHttp{1000};
// At a stop, once the calls running have ended: how long their answers are
// still being written before the connections are cut.
inline constexpr std::chrono::milliseconds kPrazoParagemHttp{3000};

// Open connections at most; one more gets 503 and is closed.
inline constexpr size_t kLigacoesHttpMaximas = 1024;
inline constexpr size_t kCabecaHttpMaxima = 64 * 1024;
// Requests read and waiting for a worker, at most; one more gets 503.
inline constexpr size_t kFilaHttpMaxima = 256;
// Threads started, beyond the workers, to stand in for handlers in a long wait.
inline constexpr size_t kTrabalhadoresHttpExtra = 64;

struct PrazosHttp {
  std::chrono::milliseconds cabeca = kPrazoCabecaHttp;
  std::chrono::milliseconds corpo = kPrazoCorpoHttp;
  std::chrono::milliseconds ocioso = kPrazoOciosoHttp;
  std::chrono::milliseconds escrita = kPrazoEscritaHttp;
  std::chrono::milliseconds fecho = kPrazoFechoHttp;
  std::chrono::milliseconds paragem = kPrazoParagemHttp;
};

struct OpcoesServidorHttp {
  // "::" listens on IPv6 and IPv4 alike (IPv4 peers are reported as IPv4).
  std::string endereco = "127.0.0.1";
  uint16_t porta = 0;  // 0: any free port (see ServidorHttp::porta)
  size_t cabeca_maxima = kCabecaHttpMaxima;
  size_t ligacoes_maximas = kLigacoesHttpMaximas;
  // Connections from one address (other than this computer's), at most; one
  // more gets 503 like one over the total. 0: no cap of its own.
  size_t ligacoes_por_endereco = 0;
  // Whether this computer's own addresses are capped too; by default they
  // are not, since a tunnel brings every outside client through them.
  bool limitar_locais = false;
  size_t fios = 0;  // network threads; 0: one per processor
  size_t trabalhadores = 0;  // handlers running at once; 0: one per processor
  size_t fila_maxima = kFilaHttpMaxima;
  PrazosHttp prazos;
  // How the core's own refusals are written (a malformed head, a head or
  // body too large, an unknown route, a full server); empty: {"erro": "…"}
  // with the status (resposta_de_erro_http).
  std::function<RespostaHttp(const RecusaNucleoHttp&)> recusa;
  // false: one request per connection, every answer closes it.
  bool manter_ligacoes = true;
  // Plain connections: a request cut short (the peer ends its side, a read
  // fails, a deadline passes while it is read) is answered through `recusa`
  // before closing, instead of only closing. An idle connection between
  // kept-alive requests still just closes.
  bool responder_interrompidos = false;
  // More addresses listened on, at the port the first one got; one that
  // cannot be opened is left out. All share the workers and the cap.
  std::vector<std::string> enderecos_opcionais;
  // The sentence of a failure to open (the system's text given); empty:
  // "Não foi possível abrir o servidor em {}:{}: {}".
  std::function<std::string(std::string_view texto_do_sistema)> erro_ao_abrir;
  // TLS when both are given: the certificate (followed by its chain) and the key, as PEM.
  std::string certificado_pem;
  std::string chave_pem;
};

class ServidorHttp {
 public:
  // Starts listening and serving. Failure: "Não foi possível abrir o
  // servidor em {}:{}: {}" (address, port, system text), or the TLS
  // context's sentence.
  ServidorHttp(OpcoesServidorHttp opcoes, std::vector<RotaHttp> rotas);
  ~ServidorHttp();
  ServidorHttp(const ServidorHttp&) = delete;
  ServidorHttp& operator=(const ServidorHttp&) = delete;

  // The port listened on (the one picked when 0 was asked).
  uint16_t porta() const;
  // Stops accepting, lets the handlers running finish and their answers be
  // written (for up to `prazos.paragem`), whether or not their connection
  // closes after them, then cuts the open connections and joins the threads
  // (the queued calls are dropped). Idempotent; the destructor does it.
  void parar();

 private:
  struct Nucleo;
  std::unique_ptr<Nucleo> nucleo_;
};

// The body of a refusal: {"erro": "…"} as compact JSON.
RespostaHttp resposta_de_erro_http(uint16_t estado, std::string_view erro);

// The sentence of a call that ran out of memory (status 503): that call
// fails, the server keeps serving the others.
inline constexpr std::string_view kErroSemMemoriaHttp = "Memória insuficiente. Tente novamente dentro de momentos.";

// The standard reason phrase of a status ("OK", "Not Found"); "Unknown" otherwise.
const char* razao_do_estado(uint16_t estado);

// The head of an answer as the server writes it, status line to the empty
// line: the listed headers in order, Content-Length (the body's length, left
// out when `sem_corpo`) and Connection ("close" when `fechar`, else listed
// ones are dropped; "keep-alive" for an HTTP/1.0 peer kept) at their place
// when listed, after the others when not.
std::string cabeca_da_resposta_http(const RespostaHttp& r, bool fechar, bool sem_corpo, bool http10 = false);

}  // namespace mercalo

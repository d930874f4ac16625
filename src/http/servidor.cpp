#include "http/servidor.h"

#include "core/erro.h"
#include "http/chunked.h"
#include "http/ligacao.h"

namespace mercalo {

namespace {

constexpr size_t kBloco = 16384;

// A request that is answered with an error status and not handed to the handler.
struct PedidoRecusado {
  uint16_t estado;
};

// Reads more bytes into buf before the request's deadline; the peer leaving
// (or running out of time) before the request is whole ends the connection
// without an answer.
void ler_mais(Ligacao& lig, std::string& buf, std::chrono::steady_clock::time_point prazo) {
  auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
  if (falta <= std::chrono::milliseconds(0)) throw FalhaLigacao("pedido demasiado lento", false);
  lig.definir_tempos(falta, falta);
  char bloco[kBloco];
  size_t n = lig.ler(bloco, sizeof bloco);
  if (n == 0) throw FalhaLigacao("pedido incompleto", true);
  buf.append(bloco, n);
}

PedidoHttp ler_pedido(Ligacao& lig, const OpcoesServidorHttp& op) {
  // The whole request must arrive within the time-out, so a client that
  // trickles bytes cannot hold its thread for ever.
  const auto prazo = std::chrono::steady_clock::now() + op.tempo_limite;
  std::string buf;
  size_t fim;
  while ((fim = buf.find("\r\n\r\n")) == std::string::npos) {
    if (buf.size() > op.cabeca_maxima) throw PedidoRecusado{431};
    ler_mais(lig, buf, prazo);
  }
  if (fim > op.cabeca_maxima) throw PedidoRecusado{431};
  CabecaHttp cabeca = ler_cabeca(std::string_view(buf).substr(0, fim));
  auto p = palavras(cabeca.primeira_linha);
  if (p.size() != 3 || !p[2].starts_with("HTTP/1.")) throw PedidoRecusado{400};

  PedidoHttp pedido;
  pedido.metodo = std::string(p[0]);
  pedido.alvo = std::string(p[1]);
  pedido.cabecalhos = std::move(cabeca.cabecalhos);
  EnquadramentoHttp enq = enquadramento(pedido.cabecalhos);
  if (!enq.chunked && !enq.tamanho && pedido.cabecalho("content-length")) throw PedidoRecusado{400};
  if (enq.tamanho && !enq.chunked && *enq.tamanho > op.corpo_maximo) throw PedidoRecusado{413};

  bool com_corpo = enq.chunked || enq.tamanho.value_or(0) > 0;
  auto espera = pedido.cabecalho("expect");
  if (com_corpo && espera && iguais_sem_caixa(*espera, "100-continue")) lig.escrever("HTTP/1.1 100 Continue\r\n\r\n");

  std::string corpo = buf.substr(fim + 4);
  try {
    if (enq.chunked) {
      SeguidorChunked seguidor;
      while (!seguidor.completo(corpo)) {
        if (corpo.size() > op.corpo_maximo) throw PedidoRecusado{413};
        ler_mais(lig, corpo, prazo);
      }
      pedido.corpo = descodificar_chunked(corpo);
      if (pedido.corpo.size() > op.corpo_maximo) throw PedidoRecusado{413};
    } else if (enq.tamanho) {
      while (corpo.size() < *enq.tamanho) ler_mais(lig, corpo, prazo);
      corpo.resize(*enq.tamanho);
      pedido.corpo = std::move(corpo);
    }
  } catch (const Erro&) {
    throw PedidoRecusado{400};  // a malformed chunked body
  }
  return pedido;
}

// Statuses whose answers never carry a body.
bool estado_sem_corpo(uint16_t estado) { return estado == 204 || estado == 304 || (estado >= 100 && estado < 200); }

std::string cabeca_da_resposta(const RespostaHttp& r) {
  std::string s = "HTTP/1.1 " + std::to_string(r.estado) + " " + razao_do_estado(r.estado) + "\r\n";
  for (const auto& c : r.cabecalhos) {
    if (iguais_sem_caixa(c.nome, "content-length") || iguais_sem_caixa(c.nome, "connection") ||
        iguais_sem_caixa(c.nome, "transfer-encoding"))
      continue;
    s += c.nome + ": " + c.valor + "\r\n";
  }
  if (!estado_sem_corpo(r.estado)) s += "Content-Length: " + std::to_string(r.corpo.size()) + "\r\n";
  s += "Connection: close\r\n\r\n";
  return s;
}

void responder(Ligacao& lig, const RespostaHttp& r, bool pedido_head) {
  lig.escrever(cabeca_da_resposta(r));
  if (!pedido_head && !estado_sem_corpo(r.estado)) lig.escrever(r.corpo);
}

// After the answer: half-close and read what the peer still sends for a
// moment, so that unread bytes do not turn the close into a reset that
// could destroy the answer before the peer reads it.
void encerrar(Ligacao& lig) {
  lig.terminar_envio();
  lig.definir_tempos(std::chrono::milliseconds(500), std::chrono::milliseconds(500));
  char bloco[kBloco];
  size_t total = 0;
  while (total < (1u << 20)) {
    size_t n = lig.ler(bloco, sizeof bloco);
    if (n == 0) break;
    total += n;
  }
}

}  // namespace

std::string PedidoHttp::caminho() const { return alvo.substr(0, alvo.find('?')); }

std::string PedidoHttp::consulta() const {
  size_t i = alvo.find('?');
  return i == std::string::npos ? std::string() : alvo.substr(i + 1);
}

std::optional<std::string> PedidoHttp::cabecalho(std::string_view nome) const {
  return mercalo::cabecalho(cabecalhos, nome);
}

ServidorHttp::ServidorHttp(OpcoesServidorHttp opcoes, Tratador tratador)
    : opcoes_(std::move(opcoes)), tratador_(std::move(tratador)) {
  ContextoTls tls;
  if (!opcoes_.certificado_pem.empty() || !opcoes_.chave_pem.empty())
    tls = contexto_tls_servidor(opcoes_.certificado_pem, opcoes_.chave_pem);
  tcp_ = std::make_unique<ServidorTcp>(opcoes_.endereco, opcoes_.porta, std::move(tls), opcoes_.tempo_limite,
                                       [this](Ligacao& lig, const std::string& remoto) { atender(lig, remoto); });
}

void ServidorHttp::atender(Ligacao& lig, const std::string& remoto) const {
  bool head = false;
  RespostaHttp resposta;
  try {
    PedidoHttp pedido = ler_pedido(lig, opcoes_);
    pedido.endereco_remoto = remoto;
    head = pedido.metodo == "HEAD";
    try {
      resposta = tratador_(pedido);
    } catch (const std::exception&) {
      resposta = RespostaHttp{500, "Erro interno do servidor.", {{"Content-Type", "text/plain; charset=utf-8"}}};
    }
  } catch (const PedidoRecusado& recusa) {
    resposta = RespostaHttp{recusa.estado, {}, {}};
  }
  lig.definir_tempos(opcoes_.tempo_limite, opcoes_.tempo_limite);
  responder(lig, resposta, head);
  encerrar(lig);
}

const char* razao_do_estado(uint16_t estado) {
  switch (estado) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Unknown";
  }
}

}  // namespace mercalo

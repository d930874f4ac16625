/*
 * Sends an HTTP/1.1 request on a connection of its own and gives back the status and body,
 * following redirects for GET. Each turn of the request loop parses the address, picks a proxy or
 * none, connects, opens the tunnel and TLS where https needs them, writes the request and reads
 * the answer. The address and headers carry over from one turn to the next; the connection does
 * not. An overall deadline, when given, is one point in time shared by all the turns. Connection
 * failures while writing or reading become errors worded for the user.
 */
#include "http/cliente.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "core/erro.h"
#include "http/chunked.h"
#include "http/endereco.h"
#include "http/proxy.h"

namespace mercalo {

namespace {

constexpr const char* kAgenteUtilizador = "Mercalo/1.4.2";
constexpr std::chrono::seconds kTempoLigacao{15};
constexpr std::chrono::seconds kTempoEscrita{60};
constexpr int kPedidosPorChamada = 6;  // the first and at most 5 redirects
constexpr size_t kCabecaProxyMaxima = 16384;
constexpr size_t kRespostaMaxima = 629145600;  // 600 MiB, head and body as received
constexpr size_t kBlocoLeitura = 65536;

// Picks the headers to drop when a redirect leaves the origin. The flag covers credentials under
// other names; the three standard names count even without it.
bool e_credencial(const CabecalhoHttp& c) {
  return c.credencial || iguais_sem_caixa(c.nome, "authorization") || iguais_sem_caixa(c.nome, "proxy-authorization") ||
         iguais_sem_caixa(c.nome, "cookie");
}

// Opens the tunnel to the target through the proxy (https through a proxy).
void abrir_tunel(Ligacao& lig, const ProxyEscolhido& proxy, const EnderecoHttp& alvo) {
  std::string destino = alvo.host + ":" + std::to_string(alvo.porta);
  std::string pedido = "CONNECT " + destino + " HTTP/1.1\r\nHost: " + destino + "\r\nUser-Agent: " +
                       kAgenteUtilizador + "\r\n";
  // For https the proxy's credentials go only here: the request sent later inside the tunnel
  // leaves them out.
  if (proxy.autorizacao) pedido += "Proxy-Authorization: " + *proxy.autorizacao + "\r\n";
  pedido += "\r\n";
  try {
    lig.escrever(pedido);
  } catch (const FalhaLigacao& f) {
    throw erro_msg(std::string("Envio ao proxy falhou: ") + f.what());
  }
  std::string nome_proxy = proxy.host + ":" + std::to_string(proxy.porta);
  // One byte at a time, so nothing of the tunnel's own traffic is taken.
  std::string cabeca;
  while (!cabeca.ends_with("\r\n\r\n")) {
    if (cabeca.size() >= kCabecaProxyMaxima) throw erro_msg("Resposta do proxy inválida.");
    char c;
    size_t n;
    try {
      n = lig.ler(&c, 1);
    } catch (const FalhaLigacao& f) {
      throw erro_msg(std::string("Resposta do proxy interrompida: ") + f.what());
    }
    if (n == 0) throw erro_msg("O proxy " + nome_proxy + " fechou a ligação.");
    cabeca.push_back(c);
  }
  std::string linha = ler_cabeca(std::string_view(cabeca).substr(0, cabeca.size() - 4)).primeira_linha;
  auto p = palavras(linha);
  // The status is the second word: "HTTP/1.1 200 OK" gives 200. A missing or unreadable one stays
  // empty, matches neither case below and ends as a refusal.
  auto estado = p.size() > 1 ? ler_decimal(p[1], 65535) : std::nullopt;
  if (estado == 200u) return;
  if (estado == 407u)
    throw erro_msg("O proxy " + nome_proxy +
                   " pede utilizador e senha (407): indique-os em Configurações → Rede → Ligação à Internet.");
  throw erro_msg("O proxy " + nome_proxy + " recusou a ligação a " + alvo.host + ": " + linha);
}

struct RespostaLida {
  uint16_t estado = 0;
  std::string corpo;
  std::optional<std::string> localizacao;
};

// These answers end at their head whatever length it announces. A HEAD answer may carry a
// Content-Length with no bytes after it, and waiting for them would stall.
bool sem_corpo(uint16_t estado, std::string_view metodo) {
  return (estado >= 100 && estado <= 199) || estado == 204 || estado == 304 || metodo == "HEAD";
}

// Reads the answer whole and splits it into status, body and Location. With
// `corpo_maximo` set, reading stops once that many bytes of the body have
// arrived and the body is cut there (a chunked body is then kept as received).
RespostaLida ler_resposta(Ligacao& lig, std::string_view metodo, size_t corpo_maximo) {
  // Holds what was received from the start of the current head on. Once the final head is parsed
  // it only grows, so fim_cabeca and the follower's position stay valid.
  std::string buf;
  size_t fim_cabeca = std::string::npos;  // position after CR LF CR LF
  size_t procurado = 0;                   // where the search for the head's end resumes
  std::optional<CabecaHttp> cabeca;
  uint16_t estado = 0;
  EnquadramentoHttp enq;
  SeguidorChunked seguidor;

  // Parses the head once it has arrived; a head that is not HTTP fails.
  auto analisar_cabeca = [&] {
    cabeca = ler_cabeca(std::string_view(buf).substr(0, fim_cabeca - 4));
    auto p = palavras(cabeca->primeira_linha);
    // The limit of 65535 lets the number fit the 16-bit status without loss.
    auto n = p.size() > 1 ? ler_decimal(p[1], 65535) : std::nullopt;
    if (!n) throw erro_msg("Resposta HTTP inválida.");
    estado = uint16_t(*n);
    enq = enquadramento(cabeca->cabecalhos);
  };
  // Whether the answer is whole, judged from its head and framing.
  auto completa = [&] {
    // Loops because one read may bring an interim answer and the real head together.
    while (!cabeca) {
      size_t i = buf.find("\r\n\r\n", procurado);
      if (i == std::string::npos) {
        // The head's end may be split between reads, so the last three bytes are searched again:
        // with 100 bytes held, the search resumes at 97.
        procurado = buf.size() < 3 ? 0 : buf.size() - 3;  // the next search starts near the end
        return false;
      }
      procurado = 0;
      fim_cabeca = i + 4;
      analisar_cabeca();
      // An interim answer (100 Continue and the like) precedes the real one.
      if (estado >= 100 && estado <= 199 && estado != 101) {
        buf.erase(0, fim_cabeca);
        cabeca.reset();
        continue;
      }
      // An announced length over the limit fails before the rest of the body is read. With
      // corpo_maximo set, reading stops early anyway, so a long body is no error.
      if (!corpo_maximo && enq.tamanho && !enq.chunked && *enq.tamanho > kRespostaMaxima)
        throw erro_msg("Resposta demasiado grande.");
    }
    if (sem_corpo(estado, metodo)) return true;
    std::string_view corpo = std::string_view(buf).substr(fim_cabeca);
    if (enq.chunked) return seguidor.completo(corpo);
    // With neither chunks nor a length this stays false, and the body runs until the other side
    // closes.
    return enq.tamanho && corpo.size() >= *enq.tamanho;
  };

  std::string bloco(kBlocoLeitura, '\0');
  bool cortado = false;
  while (true) {
    size_t n;
    try {
      n = lig.ler(bloco.data(), bloco.size());
    } catch (const FalhaLigacao& f) {
      // An aborted connection after some bytes ends the answer.
      if (buf.empty() || !f.abrupta) throw erro_msg(std::string("Leitura falhou: ") + f.what());
      // Treated as a normal end; the length or the chunks, where there are any, decide below
      // whether the body was cut.
      n = 0;
    }
    if (n == 0) break;
    buf.append(bloco, 0, n);
    if (buf.size() > kRespostaMaxima) throw erro_msg("Resposta demasiado grande.");
    if (completa()) break;
    if (corpo_maximo && cabeca && !sem_corpo(estado, metodo) && buf.size() - fim_cabeca >= corpo_maximo) {
      cortado = true;
      break;
    }
  }
  // Reached when the connection ended before a final head. Interim answers were erased from the
  // buffer, so having received only those fails too.
  if (!cabeca) {
    size_t i = buf.find("\r\n\r\n");
    if (i == std::string::npos) throw erro_msg("Resposta HTTP inválida.");
    fim_cabeca = i + 4;
    analisar_cabeca();
  }

  RespostaLida r;
  r.estado = estado;
  for (const auto& c : cabeca->cabecalhos)
    if (iguais_sem_caixa(c.nome, "location")) r.localizacao = c.valor;
  if (sem_corpo(estado, metodo)) return r;
  std::string_view corpo = std::string_view(buf).substr(fim_cabeca);
  if (cortado) {
    // Taken raw even when chunked, since the decoder would reject a body that stops midway.
    r.corpo = std::string(corpo.substr(0, corpo_maximo));
  } else if (enq.chunked) {
    // Chunked coding wins over a Content-Length when both are present.
    r.corpo = descodificar_chunked(corpo);
  } else if (enq.tamanho) {
    // Fewer bytes than announced means the connection was cut.
    if (corpo.size() < *enq.tamanho) throw erro_msg("Resposta HTTP truncada.");
    r.corpo = std::string(corpo.substr(0, *enq.tamanho));
  } else {
    r.corpo = std::string(corpo);
  }
  return r;
}

bool e_redireccionamento(uint16_t estado) {
  return estado == 301 || estado == 302 || estado == 303 || estado == 307 || estado == 308;
}

}  // namespace

// Returns a connection to the first address that accepts, with its time limits set. When none
// does, the error tells of the last address tried.
Ligacao abrir_ligacao_http(const std::string& host, uint16_t porta, unsigned tempo_limite, bool e_proxy,
                           std::optional<std::chrono::steady_clock::time_point> prazo) {
  std::string nome = host;
  // The resolver takes an IPv6 literal without brackets: "[::1]" becomes "::1".
  if (nome.size() >= 2 && nome.front() == '[' && nome.back() == ']') nome = nome.substr(1, nome.size() - 2);
  addrinfo pistas{};
  pistas.ai_family = AF_UNSPEC;
  pistas.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  int r = getaddrinfo(nome.c_str(), std::to_string(porta).c_str(), &pistas, &lista);
  if (r != 0) {
    throw erro_msg("Não foi possível resolver " + host + ": " + texto_da_resolucao(r, errno));
  }
  // Frees the list on every way out, including the return from inside the loop.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guarda(lista, freeaddrinfo);
  if (!lista) throw erro_msg("Não foi possível resolver " + host);

  // Each resolved address in turn: "localhost" may resolve to ::1 first
  // while the service listens on 127.0.0.1 only.
  int erro = 0;
  for (const addrinfo* a = lista; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      erro = errno;
      continue;
    }
    // The limit is for each address, not for all. With a deadline it shrinks to what is left, 4.2
    // s giving 4200 ms, and never goes below zero.
    std::chrono::milliseconds limite = kTempoLigacao;
    if (prazo)
      limite = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*prazo - std::chrono::steady_clock::now()),
                          std::chrono::milliseconds(0), limite);
    erro = ligar_com_limite(fd, a->ai_addr, a->ai_addrlen, limite);
    if (erro == 0) {
      Ligacao lig(fd);
      lig.definir_tempos(std::chrono::seconds(tempo_limite), kTempoEscrita);
      if (prazo) lig.definir_prazo(*prazo);
      return lig;
    }
    ::close(fd);
  }
  std::string quem = e_proxy ? "ao proxy " + host + ":" + std::to_string(porta) : "a " + host;
  throw erro_msg("Sem ligação " + quem + ": " + texto_do_sistema(erro));
}

namespace {

// The call, each wait of it ending by `prazo` when given.
RespostaHttp pedido_ate_ao_prazo(std::string_view metodo, std::string_view url,
                                   const CabecalhosHttp& cabecalhos_dados, std::optional<std::string_view> corpo,
                                   unsigned tempo_limite, size_t corpo_maximo,
                                   std::optional<std::chrono::steady_clock::time_point> prazo) {
  std::string url_atual(url);
  // A copy, because redirects may remove credentials from it. Once removed they stay out, even if
  // a later redirect returns to the first origin.
  CabecalhosHttp cabecalhos = cabecalhos_dados;
  for (int pedido = 1;; ++pedido) {
    EnderecoHttp e = ler_endereco_http(url_atual);
    // Chosen again at each turn, since a redirect may change the host or the scheme.
    auto proxy = proxy_para(e.host, e.https);
    Ligacao lig = proxy ? abrir_ligacao_http(proxy->host, proxy->porta, tempo_limite, true, prazo)
                        : abrir_ligacao_http(e.host, e.porta, tempo_limite, false, prazo);
    if (e.https) {
      // The tunnel must exist before TLS starts, so that the handshake is with the target and not
      // with the proxy.
      if (proxy) abrir_tunel(lig, *proxy, e);
      lig.iniciar_tls_cliente(e.host);
    }

    bool pelo_proxy = proxy && !e.https;
    std::string alvo = pelo_proxy ? "http://" + e.valor_host() + e.caminho : e.caminho;
    std::string cabeca = std::string(metodo) + " " + alvo + " HTTP/1.1\r\n";
    cabeca += "Host: " + e.valor_host() + "\r\n";
    cabeca += std::string("User-Agent: ") + kAgenteUtilizador + "\r\n";
    cabeca += "Connection: close\r\n";
    // Asks for an uncompressed body, as nothing here decompresses one.
    cabeca += "Accept-Encoding: identity\r\n";
    if (pelo_proxy && proxy->autorizacao) cabeca += "Proxy-Authorization: " + *proxy->autorizacao + "\r\n";
    for (const auto& c : cabecalhos) cabeca += c.nome + ": " + c.valor + "\r\n";
    // A body given but empty still sends a length of 0; no body sends no such header.
    if (corpo) cabeca += "Content-Length: " + std::to_string(corpo->size()) + "\r\n";
    cabeca += "\r\n";
    try {
      lig.escrever(cabeca);
      if (corpo) lig.escrever(*corpo);
    } catch (const FalhaLigacao& f) {
      throw erro_msg(std::string("Envio falhou: ") + f.what());
    }

    RespostaLida r = ler_resposta(lig, metodo, corpo_maximo);
    // Other methods get the redirect itself as their answer, so a body is not sent twice.
    if (metodo != "GET" || !e_redireccionamento(r.estado) || !r.localizacao || r.localizacao->empty())
      return RespostaHttp{r.estado, std::move(r.corpo), {}};
    // Checked after the answer, so the sixth request may still succeed; it fails only if it
    // redirects again.
    if (pedido == kPedidosPorChamada) throw erro_msg("Demasiados redireccionamentos.");

    std::string seguinte = destino_do_redireccionamento(e, *r.localizacao);
    EnderecoHttp novo = ler_endereco_http(seguinte);
    if (e.https && !novo.https) throw erro_msg("Redireccionamento de https para http recusado: " + seguinte);
    // Credentials belong to the origin they were given for.
    if (novo.origem() != e.origem()) std::erase_if(cabecalhos, e_credencial);
    url_atual = std::move(seguinte);
  }
}

}  // namespace

// A prazo_total of zero or less means no overall deadline; tempo_limite still applies to each
// connection.
RespostaHttp pedido_http(std::string_view metodo, std::string_view url, const CabecalhosHttp& cabecalhos_dados,
                         std::optional<std::string_view> corpo, unsigned tempo_limite, size_t corpo_maximo,
                         std::chrono::milliseconds prazo_total) {
  if (prazo_total.count() <= 0)
    return pedido_ate_ao_prazo(metodo, url, cabecalhos_dados, corpo, tempo_limite, corpo_maximo, std::nullopt);
  const auto prazo = std::chrono::steady_clock::now() + prazo_total;
  try {
    return pedido_ate_ao_prazo(metodo, url, cabecalhos_dados, corpo, tempo_limite, corpo_maximo, prazo);
  } catch (const Erro&) {
    // An error before the deadline passes on unchanged; after it, whatever the error was, the user
    // is told that time ran out.
    if (std::chrono::steady_clock::now() < prazo) throw;
    std::string host;
    try {
      // Names the host first asked for, not one reached by redirect. If the address itself cannot
      // be parsed, the name stays empty rather than hiding the timeout.
      host = ler_endereco_http(url).host;
    } catch (const Erro&) {
    }
    // Rounded up, so 1500 ms reads as 2 s and a short limit never as 0 s.
    const auto segundos = std::chrono::ceil<std::chrono::seconds>(prazo_total).count();
    throw erro_msg("Sem resposta completa de " + host + " em " + std::to_string(segundos) + " s.");
  }
}

}  // namespace mercalo

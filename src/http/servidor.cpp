#include "http/servidor.h"

#include <fcntl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

#include "core/erro.h"
#include "core/json.h"
#include "http/chunked.h"
#include "http/tls.h"

namespace mercalo {

namespace servidor_http {

using asio::ip::tcp;
using Relogio = std::chrono::steady_clock;

constexpr size_t kBlocoDeLeitura = 16384;
// What is read and dropped, at most, while closing after a refusal.
constexpr size_t kDescarteMaximo = 256 * 1024;

// What the connections share with the server.
struct Partilhado {
  OpcoesServidorHttp opcoes;
  std::vector<RotaHttp> rotas;
  std::atomic<size_t> abertas{0};     // connections being served
  std::atomic<size_t> excedentes{0};  // connections over the cap, being told 503

  RespostaHttp recusa(uint16_t estado, std::string_view erro) const {
    return opcoes.recusa ? opcoes.recusa(estado, erro) : resposta_de_erro_http(estado, erro);
  }

  // The route of a method and path; `caminho_conhecido` tells a path that
  // some route serves with another method (405 rather than 404).
  const RotaHttp* rota(std::string_view metodo, std::string_view caminho, bool& caminho_conhecido) const {
    const RotaHttp* melhor = nullptr;
    size_t melhor_tamanho = 0;
    bool exacta = false;
    caminho_conhecido = false;
    for (const auto& r : rotas) {
      bool prefixo = r.caminho.ends_with('*');
      std::string_view base = prefixo ? std::string_view(r.caminho).substr(0, r.caminho.size() - 1) : r.caminho;
      bool serve = prefixo ? caminho.starts_with(base) : caminho == base;
      if (!serve) continue;
      caminho_conhecido = true;
      if (!r.metodo.empty() && r.metodo != metodo) continue;
      // An exact path wins over a prefix, a longer prefix over a shorter one.
      if (!prefixo && !exacta) {
        melhor = &r;
        exacta = true;
      } else if (prefixo && !exacta && (!melhor || base.size() > melhor_tamanho)) {
        melhor = &r;
        melhor_tamanho = base.size();
      }
    }
    return melhor;
  }
};

bool estado_sem_corpo(uint16_t estado) { return estado == 204 || estado == 304 || (estado >= 100 && estado < 200); }

// Whether a Connection header lists the option (comma-separated, any case).
bool conexao_pede(const std::optional<std::string>& valor, std::string_view opcao) {
  if (!valor) return false;
  std::string_view v = *valor;
  while (!v.empty()) {
    size_t virgula = v.find(',');
    std::string_view parte = v.substr(0, virgula);
    while (!parte.empty() && (parte.front() == ' ' || parte.front() == '\t')) parte.remove_prefix(1);
    while (!parte.empty() && (parte.back() == ' ' || parte.back() == '\t')) parte.remove_suffix(1);
    if (iguais_sem_caixa(parte, opcao)) return true;
    if (virgula == std::string_view::npos) break;
    v.remove_prefix(virgula + 1);
  }
  return false;
}

void marcar_cloexec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

template <class Fluxo>
class Conexao : public std::enable_shared_from_this<Conexao<Fluxo>> {
  static constexpr bool kTls = !std::is_same_v<Fluxo, tcp::socket>;

 public:
  Conexao(Partilhado& p, Fluxo fluxo, std::string remoto, bool excedente)
      : p_(p),
        fluxo_(std::move(fluxo)),
        temporizador_(fluxo_.lowest_layer().get_executor()),
        remoto_(std::move(remoto)),
        excedente_(excedente) {}

  ~Conexao() { --(excedente_ ? p_.excedentes : p_.abertas); }

  void iniciar() {
    prazo_ = Relogio::now() + p_.opcoes.prazos.cabeca;
    temporizador_.expires_at(prazo_);
    vigiar();
    if (excedente_) {
      manter_ = false;
      responder(p_.recusa(503, "Servidor ocupado. Tente novamente dentro de momentos."));
      return;
    }
    if constexpr (kTls) {
      fluxo_.async_handshake(asio::ssl::stream_base::server, [eu = this->shared_from_this()](asio::error_code ec) {
        if (ec) return eu->fechar();
        eu->esperar_pedido();
      });
    } else {
      esperar_pedido();
    }
  }

 private:
  using Passo = void (Conexao::*)();

  // One deadline at a time; the timer wakes at the earliest and looks again.
  void definir_prazo(std::chrono::milliseconds d) {
    auto novo = Relogio::now() + d;
    bool mais_cedo = novo < prazo_;
    prazo_ = novo;
    if (mais_cedo) temporizador_.expires_at(prazo_);  // wakes vigiar, which waits again
  }

  void vigiar() {
    temporizador_.async_wait([eu = this->shared_from_this()](const asio::error_code&) {
      if (eu->fechada_) return;
      if (eu->prazo_ <= Relogio::now()) return eu->fechar();
      eu->temporizador_.expires_at(eu->prazo_);
      eu->vigiar();
    });
  }

  void fechar() {
    if (fechada_) return;
    fechada_ = true;
    asio::error_code ec;
    fluxo_.lowest_layer().close(ec);
    temporizador_.cancel();
  }

  void ler_mais(Passo seguinte) {
    fluxo_.async_read_some(asio::buffer(bloco_), [eu = this->shared_from_this(), seguinte](asio::error_code ec,
                                                                                           size_t n) {
      if (ec || eu->fechada_) return eu->fechar();
      eu->recebido_.append(eu->bloco_.data(), n);
      ((*eu).*seguinte)();
    });
  }

  void esperar_pedido() {
    recebido_.erase(0, usado_);
    usado_ = 0;
    procura_ = 0;
    pedido_ = PedidoHttp{};
    rota_ = nullptr;
    seguidor_ = SeguidorChunked{};
    definir_prazo(recebido_.empty() ? p_.opcoes.prazos.ocioso : p_.opcoes.prazos.cabeca);
    if (recebido_.empty()) {
      ler_mais(&Conexao::primeiros_bytes);
    } else {
      procurar_cabeca();
    }
  }

  // The first bytes of a request end the idle time; the head's deadline starts.
  void primeiros_bytes() {
    definir_prazo(p_.opcoes.prazos.cabeca);
    procurar_cabeca();
  }

  void procurar_cabeca() {
    size_t fim = recebido_.find("\r\n\r\n", procura_);
    if (fim == std::string::npos) {
      if (recebido_.size() > p_.opcoes.cabeca_maxima)
        return recusar(431, "Cabeçalhos do pedido demasiado grandes.");
      procura_ = recebido_.size() >= 3 ? recebido_.size() - 3 : 0;
      return ler_mais(&Conexao::procurar_cabeca);
    }
    if (fim > p_.opcoes.cabeca_maxima) return recusar(431, "Cabeçalhos do pedido demasiado grandes.");
    tratar_cabeca(fim);
  }

  void tratar_cabeca(size_t fim) {
    CabecaHttp cabeca = ler_cabeca(std::string_view(recebido_).substr(0, fim));
    usado_ = fim + 4;
    auto p = palavras(cabeca.primeira_linha);
    if (p.size() != 3 || !p[2].starts_with("HTTP/1.")) return recusar(400, "Pedido HTTP inválido.");
    pedido_.metodo = std::string(p[0]);
    pedido_.alvo = std::string(p[1]);
    pedido_.cabecalhos = std::move(cabeca.cabecalhos);
    pedido_.endereco_remoto = remoto_;
    head_ = pedido_.metodo == "HEAD";

    auto conexao = pedido_.cabecalho("connection");
    manter_ = p[2] == "HTTP/1.0" ? conexao_pede(conexao, "keep-alive") : !conexao_pede(conexao, "close");
    http10_ = p[2] == "HTTP/1.0";

    // The body's framing must be unambiguous: one Content-Length, a valid
    // one, and never together with chunked.
    size_t comprimentos = 0;
    for (const auto& c : pedido_.cabecalhos) comprimentos += iguais_sem_caixa(c.nome, "content-length");
    EnquadramentoHttp enq = enquadramento(pedido_.cabecalhos);
    bool outra_codificacao = !enq.chunked && pedido_.cabecalho("transfer-encoding").has_value();
    if (comprimentos > 1 || (comprimentos == 1 && (!enq.tamanho || enq.chunked)) || outra_codificacao)
      return recusar(400, "Pedido HTTP inválido: tamanho do corpo ambíguo.");
    chunked_ = enq.chunked;
    tamanho_ = enq.tamanho.value_or(0);
    bool com_corpo = chunked_ || tamanho_ > 0;

    bool caminho_conhecido = false;
    rota_ = p_.rota(pedido_.metodo, pedido_.caminho(), caminho_conhecido);
    if (!rota_) {
      if (com_corpo) manter_ = false;
      return responder(caminho_conhecido ? p_.recusa(405, "Método não permitido.") : p_.recusa(404, "Não encontrado."));
    }
    if (rota_->autorizar) {
      std::optional<RecusaHttp> recusa;
      try {
        recusa = rota_->autorizar(pedido_);
      } catch (const std::exception&) {
        recusa = RecusaHttp{500, "Erro interno do servidor."};
      }
      if (recusa) {
        if (com_corpo) manter_ = false;  // the body is left unread
        return responder(p_.recusa(recusa->estado, recusa->erro));
      }
    }
    if (!chunked_ && tamanho_ > rota_->corpo_maximo) return recusar(413, "Corpo do pedido demasiado grande.");
    if (!com_corpo) return atender();

    definir_prazo(p_.opcoes.prazos.corpo);
    if (!chunked_) recebido_.reserve(usado_ + tamanho_);
    auto espera = pedido_.cabecalho("expect");
    if (espera && iguais_sem_caixa(*espera, "100-continue") && recebido_.size() == usado_) {
      static const std::string kContinuar = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(fluxo_, asio::buffer(kContinuar), [eu = this->shared_from_this()](asio::error_code ec, size_t) {
        if (ec) return eu->fechar();
        eu->ler_corpo();
      });
      return;
    }
    ler_corpo();
  }

  void ler_corpo() {
    std::string_view corpo = std::string_view(recebido_).substr(usado_);
    if (!chunked_) {
      if (corpo.size() < tamanho_) return ler_mais(&Conexao::ler_corpo);
      pedido_.corpo = std::string(corpo.substr(0, tamanho_));
      usado_ += tamanho_;
      return atender();
    }
    bool completo;
    try {
      completo = seguidor_.completo(corpo);
      if (completo) pedido_.corpo = descodificar_chunked(corpo);
    } catch (const Erro&) {
      return recusar(400, "Pedido HTTP inválido: corpo mal codificado.");
    }
    if (!completo) {
      if (corpo.size() > rota_->corpo_maximo) return recusar(413, "Corpo do pedido demasiado grande.");
      return ler_mais(&Conexao::ler_corpo);
    }
    if (pedido_.corpo.size() > rota_->corpo_maximo) return recusar(413, "Corpo do pedido demasiado grande.");
    // Where the chunked body ends is not kept: the connection ends after the answer.
    manter_ = false;
    atender();
  }

  void atender() {
    RespostaHttp resposta;
    try {
      resposta = rota_->tratar(pedido_);
    } catch (...) {
      resposta = RespostaHttp{500, "Erro interno do servidor.", {{"Content-Type", "text/plain; charset=utf-8"}}};
    }
    responder(std::move(resposta));
  }

  // A refusal of a malformed or oversized request: the rest is not read, so
  // the connection ends after the answer.
  void recusar(uint16_t estado, std::string_view erro) {
    manter_ = false;
    responder(p_.recusa(estado, erro));
  }

  void responder(RespostaHttp r) {
    std::string& s = saida_cabeca_;
    s.clear();
    s += "HTTP/1.1 ";
    s += std::to_string(r.estado);
    s += ' ';
    s += razao_do_estado(r.estado);
    s += "\r\n";
    for (const auto& c : r.cabecalhos) {
      if (iguais_sem_caixa(c.nome, "content-length") || iguais_sem_caixa(c.nome, "connection") ||
          iguais_sem_caixa(c.nome, "transfer-encoding"))
        continue;
      s += c.nome;
      s += ": ";
      s += c.valor;
      s += "\r\n";
    }
    bool sem_corpo = estado_sem_corpo(r.estado);
    if (!sem_corpo) {
      s += "Content-Length: ";
      s += std::to_string(r.corpo.size());
      s += "\r\n";
    }
    if (!manter_)
      s += "Connection: close\r\n";
    else if (http10_)
      s += "Connection: keep-alive\r\n";
    s += "\r\n";
    saida_corpo_ = (head_ || sem_corpo) ? std::string() : std::move(r.corpo);
    definir_prazo(p_.opcoes.prazos.escrita);
    std::array<asio::const_buffer, 2> partes = {asio::buffer(saida_cabeca_), asio::buffer(saida_corpo_)};
    asio::async_write(fluxo_, partes, [eu = this->shared_from_this()](asio::error_code ec, size_t) {
      if (ec || eu->fechada_) return eu->fechar();
      eu->saida_corpo_.clear();
      if (eu->manter_) return eu->esperar_pedido();
      eu->encerrar();
    });
  }

  // Ends the sending side, then reads and drops what the peer still sends for
  // a moment: closing with unread bytes would reset the connection and could
  // destroy the answer before the peer reads it.
  void encerrar() {
    definir_prazo(p_.opcoes.prazos.fecho);
    if constexpr (kTls) {
      fluxo_.async_shutdown([eu = this->shared_from_this()](asio::error_code) { eu->fechar(); });
    } else {
      asio::error_code ec;
      fluxo_.shutdown(tcp::socket::shutdown_send, ec);
      if (ec) return fechar();
      descartar();
    }
  }

  void descartar() {
    fluxo_.async_read_some(asio::buffer(bloco_), [eu = this->shared_from_this()](asio::error_code ec, size_t n) {
      eu->descartados_ += n;
      if (ec || eu->descartados_ > kDescarteMaximo) return eu->fechar();
      eu->descartar();
    });
  }

  Partilhado& p_;
  Fluxo fluxo_;
  asio::steady_timer temporizador_;
  Relogio::time_point prazo_;
  std::string remoto_;
  bool excedente_;
  bool fechada_ = false;

  std::array<char, kBlocoDeLeitura> bloco_;
  std::string recebido_;  // bytes received and not yet taken, from usado_
  size_t usado_ = 0;
  size_t procura_ = 0;  // where the search for the head's end resumes
  size_t descartados_ = 0;

  PedidoHttp pedido_;
  const RotaHttp* rota_ = nullptr;
  bool manter_ = true;
  bool http10_ = false;
  bool head_ = false;
  bool chunked_ = false;
  uint64_t tamanho_ = 0;
  SeguidorChunked seguidor_;

  std::string saida_cabeca_;
  std::string saida_corpo_;
};

}  // namespace servidor_http

using servidor_http::tcp;

// Each worker thread runs its own event loop over the connections given to
// it, so a connection's steps always run on one thread, without locks or
// hand-overs between threads; new connections go to the workers in turn.
struct ServidorHttp::Nucleo {
  servidor_http::Partilhado partilhado;
  std::vector<std::unique_ptr<asio::io_context>> lacos;
  size_t proximo = 0;
  std::unique_ptr<tcp::acceptor> aceitador;
  std::unique_ptr<asio::steady_timer> pausa;  // after running out of descriptors
  std::unique_ptr<asio::ssl::context> tls;
  std::vector<std::thread> fios;
  std::mutex trinco;
  bool parado = false;
  uint16_t porta = 0;

  void aceitar() {
    auto& laco = *lacos[proximo++ % lacos.size()];
    aceitador->async_accept(laco, [this](asio::error_code ec, tcp::socket s) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors or memory: the connection stays queued, so wait
        // a little instead of spinning on it.
        pausa->expires_after(std::chrono::milliseconds(100));
        pausa->async_wait([this](asio::error_code e) {
          if (!e) aceitar();
        });
        return;
      }
      receber(std::move(s));
      aceitar();
    });
  }

  void receber(tcp::socket s) {
    servidor_http::marcar_cloexec(s.native_handle());
    asio::error_code ec;
    s.set_option(tcp::no_delay(true), ec);
    auto& p = partilhado;
    bool excedente = p.abertas.load() >= p.opcoes.ligacoes_maximas;
    if (excedente && (tls || p.excedentes.load() >= p.opcoes.ligacoes_maximas)) return;  // closed at once
    ++(excedente ? p.excedentes : p.abertas);
    std::string remoto;
    auto par = s.remote_endpoint(ec);
    if (!ec) {
      auto a = par.address();
      // A dual-stack socket shows IPv4 peers as ::ffff:a.b.c.d.
      if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
      remoto = a.to_string();
    }
    auto executor = s.get_executor();
    // Started on the connection's own worker.
    if (tls) {
      using Fluxo = asio::ssl::stream<tcp::socket>;
      auto c = std::make_shared<servidor_http::Conexao<Fluxo>>(p, Fluxo(std::move(s), *tls), std::move(remoto),
                                                                excedente);
      asio::post(executor, [c] { c->iniciar(); });
    } else {
      auto c = std::make_shared<servidor_http::Conexao<tcp::socket>>(p, std::move(s), std::move(remoto), excedente);
      asio::post(executor, [c] { c->iniciar(); });
    }
  }
};

ServidorHttp::ServidorHttp(OpcoesServidorHttp opcoes, std::vector<RotaHttp> rotas)
    : nucleo_(std::make_unique<Nucleo>()) {
  auto& n = *nucleo_;
  n.partilhado.opcoes = std::move(opcoes);
  n.partilhado.rotas = std::move(rotas);
  const auto& op = n.partilhado.opcoes;
  if (!op.certificado_pem.empty() || !op.chave_pem.empty()) {
    ContextoTls contexto = contexto_tls_servidor(op.certificado_pem, op.chave_pem);
    SSL_CTX_up_ref(contexto.get());  // the Asio context takes its own reference
    n.tls = std::make_unique<asio::ssl::context>(contexto.get());
  }
  size_t fios = op.fios ? op.fios : std::max(1u, std::thread::hardware_concurrency());
  for (size_t i = 0; i < fios; ++i) n.lacos.push_back(std::make_unique<asio::io_context>(1));
  auto& primeiro = *n.lacos.front();
  n.aceitador = std::make_unique<tcp::acceptor>(primeiro);
  n.pausa = std::make_unique<asio::steady_timer>(primeiro);

  std::string onde = op.endereco + ":" + std::to_string(op.porta);
  auto falha = [&](const asio::error_code& ec) {
    return erro_msg("Não foi possível abrir o servidor em " + onde + ": " + ec.message());
  };
  asio::error_code ec;
  tcp::resolver resolvedor(primeiro);
  auto pontos = resolvedor.resolve(op.endereco, std::to_string(op.porta),
                                   tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || pontos.empty()) throw falha(ec);
  tcp::endpoint ponto = pontos.begin()->endpoint();
  n.aceitador->open(ponto.protocol(), ec);
  if (ec) throw falha(ec);
  servidor_http::marcar_cloexec(n.aceitador->native_handle());
  n.aceitador->set_option(tcp::acceptor::reuse_address(true), ec);
  if (ponto.address().is_v6() && ponto.address().is_unspecified()) {
    n.aceitador->set_option(asio::ip::v6_only(false), ec);
    if (ec) throw falha(ec);
  }
  n.aceitador->bind(ponto, ec);
  if (!ec) n.aceitador->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw falha(ec);
  n.porta = n.aceitador->local_endpoint().port();

  n.aceitar();
  try {
    for (auto& laco : n.lacos)
      n.fios.emplace_back([io = laco.get()] {
        auto trabalho = asio::make_work_guard(*io);  // runs until stopped, even with nothing to do
        io->run();
      });
  } catch (const std::system_error& e) {
    // No thread is ever made after this point, so this is the only place
    // where the system can refuse one.
    parar();
    throw erro_msg("Não foi possível abrir o servidor em " + onde + ": " + e.what());
  }
}

ServidorHttp::~ServidorHttp() { parar(); }

uint16_t ServidorHttp::porta() const { return nucleo_->porta; }

void ServidorHttp::parar() {
  auto& n = *nucleo_;
  std::lock_guard t(n.trinco);
  if (n.parado) return;
  n.parado = true;
  for (auto& laco : n.lacos) laco->stop();
  for (auto& f : n.fios) f.join();
  n.fios.clear();
  // The pending work holds the connections: destroying it closes them.
  n.aceitador.reset();
  n.pausa.reset();
  n.lacos.clear();
}

std::string PedidoHttp::caminho() const { return alvo.substr(0, alvo.find('?')); }

std::string PedidoHttp::consulta() const {
  size_t i = alvo.find('?');
  return i == std::string::npos ? std::string() : alvo.substr(i + 1);
}

std::optional<std::string> PedidoHttp::cabecalho(std::string_view nome) const {
  return mercalo::cabecalho(cabecalhos, nome);
}

RespostaHttp resposta_de_erro_http(uint16_t estado, std::string_view erro) {
  return RespostaHttp{estado, json_compacto(Json{{"erro", erro}}),
                      {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}}};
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

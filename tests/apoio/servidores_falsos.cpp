#include "apoio/servidores_falsos.h"

#include <poll.h>
#include <sys/socket.h>

#include "http/cliente.h"
#include "http/endereco.h"
#include "http/mensagem.h"

namespace mercalo::teste {

namespace {

constexpr std::chrono::seconds kTempo{10};

// Copies bytes both ways until both sides have ended their sending.
void encaminhar(Ligacao& a, Ligacao& b) {
  bool a_aberta = true, b_aberta = true;
  char bloco[16384];
  while (a_aberta || b_aberta) {
    // A side that has ended is polled for no events, but poll can still report a hang-up on it, so
    // the flags are tested again below.
    pollfd p[2] = {{a.fd(), short(a_aberta ? POLLIN : 0), 0}, {b.fd(), short(b_aberta ? POLLIN : 0), 0}};
    // Ten seconds without a byte from either side end the tunnel, as does a poll error.
    if (::poll(p, 2, int(std::chrono::milliseconds(kTempo).count())) <= 0) return;
    if (a_aberta && p[0].revents) {
      size_t n = a.ler(bloco, sizeof bloco);
      if (n == 0) {
        a_aberta = false;
        // Only the sending half is ended, so the other side can still finish its answer.
        b.terminar_envio();
      } else {
        b.escrever({bloco, n});
      }
    }
    if (b_aberta && p[1].revents) {
      size_t n = b.ler(bloco, sizeof bloco);
      if (n == 0) {
        b_aberta = false;
        a.terminar_envio();
      } else {
        a.escrever({bloco, n});
      }
    }
  }
}

}  // namespace

ServicoFalso::ServicoFalso(RotaHttp::Tratador tratador, const std::optional<ParTls>& tls) : tls_(tls.has_value()) {
  OpcoesServidorHttp op;
  op.fios = 2;
  if (tls) {
    op.certificado_pem = tls->certificado_pem;
    op.chave_pem = tls->chave_pem;
  }
  RotaHttp todas;
  todas.caminho = "*";
  todas.corpo_maximo = 16 * 1024 * 1024;
  todas.tratar = [this, tratador = std::move(tratador)](const PedidoHttp& p) {
    {
      // The lock covers only the recording, so a slow handler does not block pedidos() or other
      // requests.
      std::lock_guard t(trinco_);
      pedidos_.push_back(p);
    }
    return tratador(p);
  };
  servidor_ = std::make_unique<ServidorHttp>(op, std::vector<RotaHttp>{std::move(todas)});
}

std::string ServicoFalso::url(const std::string& caminho, const std::string& host) const {
  std::string h = !host.empty() ? host : tls_ ? "localhost" : "127.0.0.1";
  return std::string(tls_ ? "https://" : "http://") + h + ":" + std::to_string(porta()) + caminho;
}

std::vector<PedidoHttp> ServicoFalso::pedidos() const {
  std::lock_guard t(trinco_);
  return pedidos_;
}

ServidorCru::ServidorCru(Guiao guiao, ContextoTls tls)
    : tcp_(std::make_unique<ServidorTcp>("127.0.0.1", 0, std::move(tls), kTempo,
                                         [guiao = std::move(guiao)](Ligacao& lig, const std::string&) { guiao(lig); })) {}

std::string ServidorCru::url(const std::string& caminho) const {
  return "http://127.0.0.1:" + std::to_string(porta()) + caminho;
}

ServidorCalado::ServidorCalado()
    : tcp_("127.0.0.1", 0, nullptr, std::chrono::minutes(10), [this](Ligacao&, const std::string&) {
        // Each connection counts itself and then holds its thread until soltar. Cutting the socket
        // does not wake this wait, so stopping the server before soltar would block in the join.
        std::unique_lock l(m_);
        ++ligacoes_;
        // esperar_ligacoes shares this condition with the held scripts, so all waiters are woken
        // and each tests its own condition.
        cv_.notify_all();
        cv_.wait(l, [&] { return solto_; });
      }) {}

bool ServidorCalado::esperar_ligacoes(int n) {
  std::unique_lock l(m_);
  return cv_.wait_for(l, std::chrono::minutes(2), [&] { return ligacoes_ >= n; });
}

void ServidorCalado::soltar() {
  std::lock_guard l(m_);
  solto_ = true;
  cv_.notify_all();
}

// Reads byte by byte so that nothing of the body is consumed. When the peer closes early, the part
// received is returned without the blank line.
std::string ler_cabeca_crua(Ligacao& lig) {
  std::string cabeca;
  char c;
  while (!cabeca.ends_with("\r\n\r\n") && lig.ler(&c, 1) == 1) cabeca.push_back(c);
  return cabeca;
}

// Discards whatever still arrives; a connection failure counts as the close.
void esperar_fecho(Ligacao& lig) {
  char bloco[4096];
  try {
    while (lig.ler(bloco, sizeof bloco) > 0) {
    }
  } catch (const FalhaLigacao&) {
  }
}

void fechar_com_reset(Ligacao& lig) {
  // Lingering for zero seconds makes close drop unsent data and send a reset instead of an orderly
  // end.
  linger l{1, 0};
  setsockopt(lig.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  lig.fechar();
}

ProxyFalso::ProxyFalso(std::optional<std::string> resposta_connect)
    : resposta_connect_(std::move(resposta_connect)),
      tcp_(std::make_unique<ServidorTcp>("127.0.0.1", 0, nullptr, kTempo,
                                         [this](Ligacao& lig, const std::string&) { atender(lig); })) {}

std::vector<std::string> ProxyFalso::cabecas() const {
  std::lock_guard t(trinco_);
  return cabecas_;
}

void ProxyFalso::atender(Ligacao& lig) {
  std::string cabeca = ler_cabeca_crua(lig);
  {
    std::lock_guard t(trinco_);
    cabecas_.push_back(cabeca);
  }
  auto linha = ler_cabeca(cabeca).primeira_linha;
  auto p = palavras(linha);
  // A request line needs a method, a target and a version; otherwise the connection ends
  // unanswered.
  if (p.size() != 3) return;
  if (p[0] == "CONNECT") {
    if (resposta_connect_) {
      lig.escrever(*resposta_connect_);
      return;
    }
    std::string alvo(p[1]);
    uint16_t porta = uint16_t(std::stoi(alvo.substr(alvo.rfind(':') + 1)));
    Ligacao destino = abrir_ligacao_http("127.0.0.1", porta, 10, false);
    // Sent only after the target is connected, so a client that reads 200 has a working tunnel.
    lig.escrever("HTTP/1.1 200 Connection established\r\n\r\n");
    encaminhar(lig, destino);
    return;
  }
  // An absolute-form request: sent on to the target in origin form.
  EnderecoHttp alvo = ler_endereco_http(p[1]);
  Ligacao destino = abrir_ligacao_http("127.0.0.1", alvo.porta, 10, false);
  // Only the request line is rewritten; the headers follow unchanged from the first line break on.
  destino.escrever(std::string(p[0]) + " " + alvo.caminho + " " + std::string(p[2]) + cabeca.substr(cabeca.find("\r\n")));
  encaminhar(lig, destino);
}

}  // namespace mercalo::teste

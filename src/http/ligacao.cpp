/*
 * Runs a socket in non-blocking mode and makes it look blocking: each operation is tried first,
 * and only when it cannot proceed does `esperar` poll the socket together with the program's stop
 * descriptor, after which the operation is tried again. TLS takes the same path, with
 * `tratar_erro_tls` turning OpenSSL's result into a wait or a FalhaLigacao. Time-outs bound single
 * waits, while `prazo_` bounds them all together, so both must be set before the handshake or
 * transfer they are to limit.
 */
#include "http/ligacao.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>

#include "core/erro.h"
#include "core/paragem.h"

namespace mercalo {

namespace {

// A write to a connection the peer has closed must fail with EPIPE, not end
// the program; OpenSSL writes through write(2), so the signal is ignored
// process-wide once.
void ignorar_sigpipe() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Time-outs and the program's stop are left out, so a reader cannot take a silent peer for one
// that has finished.
bool abrupto(int erro) { return erro == ECONNRESET || erro == ECONNABORTED || erro == EPIPE; }

bool e_endereco_ip(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

std::string texto_do_sistema(int erro) {
  // The failures a network call meets, in the user's words; any other in the
  // system's.
  switch (erro) {
    case ECONNREFUSED: return "ligação recusada (o computador respondeu, mas nada escuta nessa porta)";
    case ETIMEDOUT: return "sem resposta dentro do tempo de espera";
    case EHOSTUNREACH: return "computador inalcançável a partir desta rede";
    case EHOSTDOWN: return "o computador está desligado ou fora da rede";
    case ENETUNREACH: return "rede inalcançável a partir deste computador";
    case ENETDOWN: return "a rede deste computador está em baixo";
    case ECONNRESET: return "a ligação foi cortada pelo outro lado";
    case ECONNABORTED: return "a ligação foi interrompida";
    case EPIPE: return "a ligação foi fechada pelo outro lado";
    case EADDRNOTAVAIL: return "endereço indisponível neste computador";
    case ECANCELED: return "o Mercalo está a fechar";
    default: break;
  }
  char buf[256];
  // This strerror_r returns the text's address, which need not be `buf`, so the return value is
  // what counts.
  return strerror_r(erro, buf, sizeof buf);
}

// `erro_sistema` matters only for EAI_SYSTEM; the caller must save errno before another call
// changes it.
std::string texto_da_resolucao(int codigo, int erro_sistema) {
  switch (codigo) {
    case EAI_NONAME: return "nome desconhecido na rede (confirme o nome ou use o endereço IP)";
    case EAI_AGAIN: return "o nome não pôde ser resolvido agora (o servidor de nomes não respondeu)";
    case EAI_FAIL: return "o servidor de nomes falhou";
    case EAI_SYSTEM: return texto_do_sistema(erro_sistema);
    default: return gai_strerror(codigo);
  }
}

// The descriptor stays open and non-blocking whatever the result; closing it after a failure is
// left to the caller.
int ligar_com_limite(int fd, const sockaddr* endereco, socklen_t tamanho, std::chrono::milliseconds limite) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
  if (::connect(fd, endereco, tamanho) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  pollfd p[2] = {{fd, POLLOUT, 0}, {descritor_de_paragem(), POLLIN, 0}};
  int r;
  do r = ::poll(p, 2, int(limite.count()));
  while (r < 0 && errno == EINTR);
  // Looked at before the other outcomes, so a stop wins even when the connection is ready at the
  // same moment.
  if (p[1].revents) return ECANCELED;
  if (r == 0) return ETIMEDOUT;
  if (r < 0) return errno;
  int erro = 0;
  socklen_t n = sizeof erro;
  // The socket also becomes ready when connecting fails, so readiness alone proves nothing. A
  // refused connection gives r = 1, and only SO_ERROR tells ECONNREFUSED from success (0).
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &n);
  return erro;
}

Ligacao::Ligacao(int fd) : fd_(fd) {
  ignorar_sigpipe();
  int flags = fcntl(fd_, F_GETFL, 0);
  // With a blocking socket, recv or send could hang inside the call, out of reach of the time-outs
  // and the stop.
  fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

Ligacao::~Ligacao() { fechar(); }

// The member initialisers have already set `fd_` to -1 and `ssl_` to null, so the `fechar` in the
// assignment finds nothing to release.
Ligacao::Ligacao(Ligacao&& outra) noexcept { *this = std::move(outra); }

Ligacao& Ligacao::operator=(Ligacao&& outra) noexcept {
  if (this != &outra) {
    fechar();
    // The source is left with no socket or session, so its destructor cannot close what now
    // belongs here.
    fd_ = std::exchange(outra.fd_, -1);
    ssl_ = std::exchange(outra.ssl_, nullptr);
    contexto_ = std::move(outra.contexto_);
    leitura_ = outra.leitura_;
    escrita_ = outra.escrita_;
    prazo_ = outra.prazo_;
  }
  return *this;
}

// Can be called repeatedly, since each handle is cleared once released. SSL_set_fd does not give
// the socket to OpenSSL, so SSL_free leaves it open and it is closed separately.
void Ligacao::fechar() {
  if (ssl_) SSL_free(ssl_);
  ssl_ = nullptr;
  contexto_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Ligacao::definir_tempos(std::chrono::milliseconds leitura, std::chrono::milliseconds escrita) {
  leitura_ = leitura;
  escrita_ = escrita;
}

void Ligacao::esperar(Espera e, std::chrono::milliseconds tempo) {
  // Beside the socket, the program's stop: it ends the wait at once.
  pollfd p[2] = {{fd_, short(e == Espera::Leitura ? POLLIN : POLLOUT), 0}, {descritor_de_paragem(), POLLIN, 0}};
  if (prazo_ != std::chrono::steady_clock::time_point::max()) {
    // Rounded up so that a remainder of 0.4 ms waits 1 ms instead of counting as none. Past the
    // deadline the clamp gives 0: poll then only checks, and fails as a time-out unless the socket
    // is ready. With 5 s left and a `tempo` of 30 s, the wait is 5 s.
    auto resta = std::chrono::ceil<std::chrono::milliseconds>(prazo_ - std::chrono::steady_clock::now());
    tempo = std::clamp(resta, std::chrono::milliseconds(0), tempo);
  }
  while (true) {
    int r = ::poll(p, 2, int(tempo.count()));
    if (p[1].revents) throw FalhaLigacao(texto_do_sistema(ECANCELED), false);
    if (r > 0) return;
    if (r == 0) throw FalhaLigacao(texto_do_sistema(ETIMEDOUT), false);
    if (errno != EINTR) throw FalhaLigacao(texto_do_sistema(errno), false);
  }
}

// After an unsuccessful TLS call: waits for the socket when OpenSSL asks for
// it, else throws the failure.
void Ligacao::tratar_erro_tls(int resultado, std::chrono::milliseconds tempo) {
  // Saved first, because the OpenSSL calls below may change errno. Callers clear errno and the
  // error queue before each TLS call, so what is found here belongs to that call.
  int erro_sistema = errno;
  switch (SSL_get_error(ssl_, resultado)) {
    case SSL_ERROR_WANT_READ: esperar(Espera::Leitura, tempo); return;
    case SSL_ERROR_WANT_WRITE: esperar(Espera::Escrita, tempo); return;
    case SSL_ERROR_SYSCALL:
      if (erro_sistema != 0 && ERR_peek_error() == 0)
        throw FalhaLigacao(texto_do_sistema(erro_sistema), abrupto(erro_sistema));
      // Neither errno nor the queue has an error: the peer closed the stream without the TLS
      // closing message.
      if (ERR_peek_error() == 0) throw FalhaLigacao("fim inesperado da ligação", true);
      break;
    case SSL_ERROR_SSL:
      // OpenSSL may report that same unannounced end as a protocol error with this reason, so it
      // is marked abrupt too.
      if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        throw FalhaLigacao(erro_openssl(), true);
      break;
    default: break;
  }
  throw FalhaLigacao(erro_openssl(), false);
}

void Ligacao::tls_cliente(const std::string& host) {
  contexto_ = contexto_tls_cliente();
  ssl_ = SSL_new(contexto_.get());
  if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) throw erro_msg("TLS: " + erro_openssl());
  // Lets SSL_write return after part of the data, so `escrever` can advance through a large text
  // piece by piece.
  SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE);
  std::string nome = host;
  // An IPv6 host arrives as "[::1]", but the address parser and the certificate check need "::1".
  if (nome.size() >= 2 && nome.front() == '[' && nome.back() == ']') nome = nome.substr(1, nome.size() - 2);
  bool ok;
  if (e_endereco_ip(nome)) {
    ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), nome.c_str()) == 1;
  } else {
    ok = SSL_set_tlsext_host_name(ssl_, nome.c_str()) == 1 && SSL_set1_host(ssl_, nome.c_str()) == 1;
  }
  if (!ok) throw erro_msg("TLS: " + erro_openssl());
  while (true) {
    ERR_clear_error();
    errno = 0;
    int r = SSL_connect(ssl_);
    if (r == 1) return;
    long verificacao = SSL_get_verify_result(ssl_);
    // Checked before the general handling so that a refused certificate gives its own reason, such
    // as an expired date. While the handshake is merely waiting the result is still X509_V_OK, and
    // the loop goes on.
    if (verificacao != X509_V_OK) throw FalhaLigacao(X509_verify_cert_error_string(verificacao), false);
    // Handshake waits use the read time-out in both directions.
    tratar_erro_tls(r, leitura_);
  }
}

// Only FalhaLigacao is reworded; the "TLS: ..." set-up error passes through as it is.
void Ligacao::iniciar_tls_cliente(const std::string& host) {
  try {
    tls_cliente(host);
  } catch (const FalhaLigacao& f) {
    throw erro_msg("Ligação segura a " + host + " falhou: " + f.what());
  }
}

// Unlike the client side, a failed set-up is a FalhaLigacao too, so a caller has one type to
// catch.
void Ligacao::iniciar_tls_servidor(const ContextoTls& contexto) {
  contexto_ = contexto;
  ssl_ = SSL_new(contexto_.get());
  if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) throw FalhaLigacao(erro_openssl(), false);
  SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE);
  while (true) {
    ERR_clear_error();
    errno = 0;
    int r = SSL_accept(ssl_);
    if (r == 1) return;
    tratar_erro_tls(r, leitura_);
  }
}

size_t Ligacao::ler(char* destino, size_t n) {
  while (true) {
    if (ssl_) {
      ERR_clear_error();
      errno = 0;
      // SSL_read takes an int, so the size is capped at 1 GiB. Reading comes before waiting
      // because OpenSSL may already hold decrypted bytes that poll on the socket would not show.
      int r = SSL_read(ssl_, destino, int(std::min<size_t>(n, 1 << 30)));
      if (r > 0) return size_t(r);
      // The peer's TLS closing message: the orderly end of the stream, unlike the abrupt ones.
      if (SSL_get_error(ssl_, r) == SSL_ERROR_ZERO_RETURN) return 0;
      tratar_erro_tls(r, leitura_);
      continue;
    }
    ssize_t r = ::recv(fd_, destino, n, 0);
    if (r >= 0) return size_t(r);
    if (errno == EAGAIN || errno == EWOULDBLOCK) esperar(Espera::Leitura, leitura_);
    else if (errno != EINTR) throw FalhaLigacao(texto_do_sistema(errno), abrupto(errno));
  }
}

void Ligacao::escrever(std::string_view dados) {
  while (!dados.empty()) {
    size_t n = std::min<size_t>(dados.size(), 1 << 30);
    if (ssl_) {
      ERR_clear_error();
      errno = 0;
      int r = SSL_write(ssl_, dados.data(), int(n));
      // `dados` shrinks only by what was accepted. After a wait the same pointer and length are
      // passed again, as OpenSSL requires of a retried write.
      if (r > 0) dados.remove_prefix(size_t(r));
      else tratar_erro_tls(r, escrita_);
      continue;
    }
    ssize_t r = ::send(fd_, dados.data(), n, MSG_NOSIGNAL);
    if (r >= 0) dados.remove_prefix(size_t(r));
    else if (errno == EAGAIN || errno == EWOULDBLOCK) esperar(Espera::Escrita, escrita_);
    else if (errno != EINTR) throw FalhaLigacao(texto_do_sistema(errno), abrupto(errno));
  }
}

void Ligacao::terminar_envio() {
  if (fd_ < 0) return;
  if (ssl_) {
    ERR_clear_error();
    // Called once: it sends the closing message without waiting for the peer's. Its result is
    // ignored and the queue cleared, so a failure here does not show up in a later call. Receiving
    // stays open after the half-close.
    SSL_shutdown(ssl_);
    ERR_clear_error();
  }
  ::shutdown(fd_, SHUT_WR);
}

}  // namespace mercalo

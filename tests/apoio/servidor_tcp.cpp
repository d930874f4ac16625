/*
 * Listens on one address and serves each connection on its own thread. The constructor binds,
 * listens and opens the wake-up pipe before it starts the accept thread, which records each
 * connection in conexoes_ and hands it to atender. parar wakes and joins the accept thread first,
 * then cuts the connections and joins theirs. trinco_ guards the list, the descriptors in it and
 * parado_.
 */
#include "apoio/servidor_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/erro.h"

namespace mercalo::teste {

// One connection and its thread, held by pointer so that its address stays valid for atender while
// the list changes.
struct ServidorTcp::Conexao {
  std::thread fio;
  int fd = -1;  // while the connection is open; guarded by the server's lock
  std::atomic<bool> terminada{false};
};

namespace {

std::string ip_do_par(const sockaddr_storage& a) {
  char texto[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, texto, sizeof texto);
  else if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, texto, sizeof texto);
  return texto;
}

}  // namespace

ServidorTcp::ServidorTcp(const std::string& endereco, uint16_t porta, ContextoTls tls,
                         std::chrono::milliseconds tempo_limite, Atendedor atendedor)
    : tls_(std::move(tls)), tempo_limite_(tempo_limite), atendedor_(std::move(atendedor)) {
  std::string onde = endereco + ":" + std::to_string(porta);
  // Closes what was opened so far, because the destructor does not run when the constructor
  // throws. Callers read errno for the argument, before these closes can change it.
  auto falha = [&](const std::string& texto) {
    for (int* fd : {&escuta_, &aviso_[0], &aviso_[1]})
      if (*fd >= 0) ::close(*fd);
    return erro_msg("Não foi possível abrir o servidor em " + onde + ": " + texto);
  };
  addrinfo pistas{};
  pistas.ai_family = AF_UNSPEC;
  pistas.ai_socktype = SOCK_STREAM;
  pistas.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* lista = nullptr;
  int r = getaddrinfo(endereco.c_str(), std::to_string(porta).c_str(), &pistas, &lista);
  if (r != 0) throw falha(gai_strerror(r));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guarda(lista, freeaddrinfo);
  // Only the first address found is tried.
  escuta_ = ::socket(lista->ai_family, lista->ai_socktype | SOCK_CLOEXEC, lista->ai_protocol);
  if (escuta_ < 0) throw falha(texto_do_sistema(errno));
  int um = 1;
  setsockopt(escuta_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
  if (::bind(escuta_, lista->ai_addr, lista->ai_addrlen) != 0 || ::listen(escuta_, 128) != 0)
    throw falha(texto_do_sistema(errno));
  sockaddr_storage local{};
  socklen_t n = sizeof local;
  getsockname(escuta_, reinterpret_cast<sockaddr*>(&local), &n);
  // Asked of the socket because port 0 lets the system choose one.
  porta_ = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(local).sin6_port
                                             : reinterpret_cast<sockaddr_in&>(local).sin_port);
  if (::pipe2(aviso_, O_CLOEXEC) != 0) throw falha(texto_do_sistema(errno));
  aceitador_ = std::thread([this] { aceitar(); });
}

ServidorTcp::~ServidorTcp() { parar(); }

void ServidorTcp::parar() {
  {
    std::lock_guard t(trinco_);
    // A second call returns at once, even if the first is still joining.
    if (parado_) return;
    parado_ = true;
  }
  char c = 0;
  [[maybe_unused]] auto escritos = ::write(aviso_[1], &c, 1);
  // Once this thread has ended no connection can be added, so the list taken below is complete.
  aceitador_.join();
  std::list<std::unique_ptr<Conexao>> conexoes;
  {
    std::lock_guard t(trinco_);
    // shutdown makes blocked reads and writes return but leaves the descriptor open; closing it
    // stays with the connection's own thread.
    for (auto& c : conexoes_)
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    conexoes.swap(conexoes_);
  }
  // Joined without the lock, which atender needs in order to finish; holding it here would
  // deadlock.
  for (auto& c : conexoes) c->fio.join();
  for (int* fd : {&escuta_, &aviso_[0], &aviso_[1]}) {
    ::close(*fd);
    *fd = -1;
  }
}

void ServidorTcp::aceitar() {
  while (true) {
    pollfd p[2] = {{escuta_, POLLIN, 0}, {aviso_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before accepting, so a stop wins over a connection that is waiting.
    if (p[1].revents) return;
    sockaddr_storage par{};
    socklen_t n = sizeof par;
    int fd = ::accept4(escuta_, reinterpret_cast<sockaddr*>(&par), &n, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or memory: the pending connection stays queued,
      // so wait a little instead of spinning on it.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    std::lock_guard t(trinco_);
    // Threads of connections already closed are joined here.
    conexoes_.remove_if([](const std::unique_ptr<Conexao>& c) {
      // terminada is set after atender has let go of trinco_, so this join under the lock cannot
      // deadlock.
      if (!c->terminada) return false;
      c->fio.join();
      return true;
    });
    auto& c = conexoes_.emplace_back(std::make_unique<Conexao>());
    c->fd = fd;
    c->fio = std::thread([this, conexao = c.get(), remoto = ip_do_par(par)] { atender(*conexao, remoto); });
  }
}

void ServidorTcp::atender(Conexao& c, const std::string& remoto) {
  {
    Ligacao lig(c.fd);
    lig.definir_tempos(tempo_limite_, tempo_limite_);
    try {
      if (tls_) lig.iniciar_tls_servidor(tls_);
      atendedor_(lig, remoto);
    } catch (...) {
      // The peer left, was too slow, or the server is stopping.
    }
    // Unregistered before the socket closes, so parar never touches a reused descriptor.
    std::lock_guard t(trinco_);
    // Locals are destroyed in reverse order: the lock is released first, then lig goes.
    c.fd = -1;
  }
  c.terminada = true;
}

// The system picks a free port, which is read back and released without ever listening. Nothing
// keeps it reserved after the return.
uint16_t porta_fechada_local() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

}  // namespace mercalo::teste

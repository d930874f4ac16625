#include "services/acesso_web/processo_filho.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "core/erro.h"

extern char** environ;

namespace mercalo::acesso_web {

namespace {

std::string texto_do_sistema(int numero) { return std::strerror(numero); }

// Owned by this user or by root, and writable by nobody else.
bool dono_e_modo_seguros(const struct stat& st) {
  return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The descriptors of one start, closed however it ends (but the read end of
// the child's standard error, which the caller takes).
struct Descritores {
  int ler_erros = -1, erros = -1;  // the child's standard error
  int ler_aviso = -1, aviso = -1;  // the errno of a failed exec (closes on exec)
  int entrada = -1, saida = -1;    // /dev/null
  void fechar_lado_do_filho() {
    for (int* fd : {&erros, &aviso, &entrada, &saida})
      if (*fd >= 0) ::close(std::exchange(*fd, -1));
  }
  ~Descritores() {
    fechar_lado_do_filho();
    for (int fd : {ler_erros, ler_aviso})
      if (fd >= 0) ::close(fd);
  }
};

// A descriptor above 2 (close-on-exec), so the child's dup2 onto 0, 1 and 2
// never overwrites one it still needs.
int acima_dos_padrao(int fd) {
  if (fd > 2) return fd;
  const int novo = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (novo < 0) throw erro_msg(texto_do_sistema(errno));
  ::close(fd);
  return novo;
}

// In the child, between fork and exec: system calls only. A process group
// of its own; killed when the thread that started it ends, which also covers
// the program dying without stopping it (a crash, SIGKILL), and never
// started when the program has already gone; no signal blocked and default
// handlers; /dev/null in and out, the pipe on 2, every other descriptor
// closed. A failed exec writes its errno on the failure pipe.
[[noreturn]] void executar_no_filho(const Descritores& d, pid_t pai, const char* caminho, char* const argv[],
                                    char* const envp[]) {
  ::setpgid(0, 0);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != pai) ::_exit(127);
  struct sigaction padrao {};
  padrao.sa_handler = SIG_DFL;
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) ::sigaction(s, &padrao, nullptr);
  sigset_t nenhum;
  sigemptyset(&nenhum);
  ::sigprocmask(SIG_SETMASK, &nenhum, nullptr);
  if (::dup2(d.entrada, 0) < 0 || ::dup2(d.saida, 1) < 0 || ::dup2(d.erros, 2) < 0) ::_exit(127);
  if (d.aviso > 3) ::close_range(3, unsigned(d.aviso) - 1, 0);
  ::close_range(unsigned(d.aviso) + 1, ~0U, 0);
  ::execve(caminho, argv, envp);
  const int falha = errno;
  [[maybe_unused]] const ssize_t n = ::write(d.aviso, &falha, sizeof falha);
  ::_exit(127);
}

}  // namespace

std::filesystem::path programa_seguro(const std::filesystem::path& programa) {
  std::error_code ec;
  const auto canonico = std::filesystem::canonical(programa, ec);
  if (ec) throw erro_msg(programa.string() + ": " + ec.message());
  struct stat st {};
  if (::stat(canonico.c_str(), &st) != 0) throw erro_msg(canonico.string() + ": " + texto_do_sistema(errno));
  if (!S_ISREG(st.st_mode)) throw erro_msg(canonico.string() + " não é um ficheiro.");
  if (!dono_e_modo_seguros(st))
    throw erro_msg(canonico.string() +
                   " tem de pertencer a este utilizador (ou ao root) e só o dono o pode alterar.");
  const auto pasta = canonico.parent_path();
  struct stat sp {};
  if (::stat(pasta.c_str(), &sp) != 0) throw erro_msg(pasta.string() + ": " + texto_do_sistema(errno));
  if (!S_ISDIR(sp.st_mode) || !dono_e_modo_seguros(sp))
    throw erro_msg("a pasta " + pasta.string() +
                   " tem de pertencer a este utilizador (ou ao root) e só o dono a pode alterar.");
  return canonico;
}

ProcessoFilho lancar_processo(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                              const std::vector<std::pair<std::string, std::string>>& variaveis) {
  std::vector<std::string> ambiente;
  for (char** v = environ; v && *v; ++v) {
    std::string_view entrada(*v);
    bool substituida = false;
    for (const auto& [nome, valor] : variaveis)
      substituida = substituida || (entrada.starts_with(nome) && entrada.size() > nome.size() &&
                                    entrada[nome.size()] == '=');
    if (!substituida) ambiente.emplace_back(entrada);
  }
  for (const auto& [nome, valor] : variaveis) ambiente.push_back(nome + "=" + valor);

  std::vector<char*> argv, envp;
  const std::string caminho = programa.string();
  argv.push_back(const_cast<char*>(caminho.c_str()));
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : ambiente) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Everything the child needs is made here: between fork and exec it may
  // only make system calls.
  Descritores d;
  int tubo[2], aviso[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) throw erro_msg(texto_do_sistema(errno));
  d.ler_erros = tubo[0];
  d.erros = tubo[1];
  if (::pipe2(aviso, O_CLOEXEC) != 0) throw erro_msg(texto_do_sistema(errno));
  d.ler_aviso = aviso[0];
  d.aviso = aviso[1];
  d.entrada = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  d.saida = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (d.entrada < 0 || d.saida < 0) throw erro_msg(texto_do_sistema(errno));
  for (int* fd : {&d.erros, &d.aviso, &d.entrada, &d.saida}) *fd = acima_dos_padrao(*fd);
  const pid_t pai = ::getpid();

  const pid_t pid = ::fork();
  if (pid == 0) executar_no_filho(d, pai, caminho.c_str(), argv.data(), envp.data());
  if (pid < 0) throw erro_msg(texto_do_sistema(errno));
  // The child does the same: whichever runs first, kill(-pid) reaches the group.
  ::setpgid(pid, pid);
  d.fechar_lado_do_filho();
  int falha = 0;
  ssize_t n;
  while ((n = ::read(d.ler_aviso, &falha, sizeof falha)) < 0 && errno == EINTR) {
  }
  if (n == ssize_t(sizeof falha)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw erro_msg(texto_do_sistema(falha));
  }
  return {pid, std::exchange(d.ler_erros, -1)};
}

void terminar_e_recolher(pid_t pid, std::chrono::milliseconds tolerancia) {
  if (pid <= 0) return;
  // The group is signalled before the child is reaped, while its id cannot
  // have been given to another process.
  ::kill(-pid, SIGTERM);
  const auto limite = std::chrono::steady_clock::now() + tolerancia;
  int estado = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &estado, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    if (std::chrono::steady_clock::now() >= limite) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
}

namespace {

// The system calls themselves: this C library declares their wrappers
// without C linkage.
int abrir_pidfd(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }
int sinal_por_pidfd(int pidfd, int sinal) { return int(::syscall(SYS_pidfd_send_signal, pidfd, sinal, nullptr, 0)); }

// The words of a process's command line; none when it cannot be read.
std::vector<std::string> linha_de_comando(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> r;
  for (size_t i = 0; i < texto.size();) {
    const size_t fim = std::min(texto.find('\0', i), texto.size());
    r.emplace_back(texto, i, fim - i);
    i = fim + 1;
  }
  return r;
}

// Waits for the process of the pidfd to end; false after the limit.
bool esperar_fim(int pidfd, std::chrono::milliseconds limite) {
  pollfd p{pidfd, POLLIN, 0};
  int r;
  while ((r = ::poll(&p, 1, int(limite.count()))) < 0 && errno == EINTR) {
  }
  return r > 0;
}

}  // namespace

bool terminar_se_for(pid_t pid, const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                     std::chrono::milliseconds tolerancia) {
  if (pid <= 1 || pid == ::getpid()) return false;
  const int pidfd = abrir_pidfd(pid);
  if (pidfd < 0) return false;
  struct Fecho {
    int fd;
    ~Fecho() { ::close(fd); }
  } fecho{pidfd};
  // The program itself as the first word, or after its interpreter's words
  // (a script), then exactly the arguments it is started with.
  std::vector<std::string> esperado{programa.string()};
  esperado.insert(esperado.end(), argumentos.begin(), argumentos.end());
  const auto linha = linha_de_comando(pid);
  if (linha.size() < esperado.size() || !std::equal(esperado.begin(), esperado.end(), linha.end() - long(esperado.size())))
    return false;
  if (sinal_por_pidfd(pidfd, SIGTERM) != 0) return errno == ESRCH;
  if (!esperar_fim(pidfd, tolerancia)) {
    sinal_por_pidfd(pidfd, SIGKILL);
    esperar_fim(pidfd, tolerancia);
  }
  return true;
}

void terminar_sem_esperar(pid_t pid) {
  std::thread([pid] { terminar_e_recolher(pid); }).detach();
}

}  // namespace mercalo::acesso_web

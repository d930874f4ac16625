#include "services/acesso_web/processo_filho.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/erro.h"

extern char** environ;

namespace mercalo::acesso_web {

namespace {

std::string texto_do_sistema(int numero) { return std::strerror(numero); }

// Owned by this user or by root, and writable by nobody else.
bool dono_e_modo_seguros(const struct stat& st) {
  return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Frees the spawn attributes and file actions however the start ends.
struct PreparacaoSpawn {
  posix_spawnattr_t atributos;
  posix_spawn_file_actions_t accoes;
  PreparacaoSpawn() {
    posix_spawnattr_init(&atributos);
    posix_spawn_file_actions_init(&accoes);
  }
  ~PreparacaoSpawn() {
    posix_spawn_file_actions_destroy(&accoes);
    posix_spawnattr_destroy(&atributos);
  }
};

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

  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) throw erro_msg(texto_do_sistema(errno));
  PreparacaoSpawn p;
  sigset_t nenhum, por_omissao;
  sigemptyset(&nenhum);
  sigemptyset(&por_omissao);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) sigaddset(&por_omissao, s);
  posix_spawnattr_setsigmask(&p.atributos, &nenhum);
  posix_spawnattr_setsigdefault(&p.atributos, &por_omissao);
  posix_spawnattr_setpgroup(&p.atributos, 0);
  posix_spawnattr_setflags(&p.atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_addopen(&p.accoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&p.accoes, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&p.accoes, tubo[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&p.accoes, 3);

  pid_t pid = -1;
  const int r = ::posix_spawn(&pid, caminho.c_str(), &p.accoes, &p.atributos, argv.data(), envp.data());
  ::close(tubo[1]);
  if (r != 0) {
    ::close(tubo[0]);
    throw erro_msg(texto_do_sistema(r));
  }
  return {pid, tubo[0]};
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

void terminar_sem_esperar(pid_t pid) {
  std::thread([pid] { terminar_e_recolher(pid); }).detach();
}

}  // namespace mercalo::acesso_web

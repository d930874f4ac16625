/*
 * Runs an executable as a child process, its standard output and error going to two files beside
 * the data folder, and lets a test search that output, wait for the end or signal it. Both waits
 * poll waitpid with WNOHANG; whichever sees the end first stores the status in estado_ and sets
 * terminado_, after which the pid is neither waited for nor signalled again. The destructor ends a
 * child still running before it removes the two files.
 */
#include "apoio/processo.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "apoio/pasta_temporaria.h"

extern char** environ;

namespace mercalo::teste {

ProcessoMercalo::ProcessoMercalo(const std::filesystem::path& pasta, std::vector<std::string> argumentos,
                                 std::map<std::string, std::string> ambiente, std::string executavel) {
  // For a folder /tmp/t/dados these are /tmp/t/dados.saida and /tmp/t/dados.erros, so the captured
  // output never mixes with the data itself.
  saida_ = pasta.parent_path() / (pasta.filename().string() + ".saida");
  erros_ = pasta.parent_path() / (pasta.filename().string() + ".erros");
  std::filesystem::create_directories(pasta.parent_path());
  ambiente["MERCALO_DADOS"] = pasta.string();
  std::vector<std::string> env_texto;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    // An inherited variable gives way to one of the same name in ambiente, so the child never sees
    // two values for a name set here.
    if (!ambiente.count(v.substr(0, v.find('=')))) env_texto.push_back(v);
  }
  for (auto& [k, v] : ambiente) env_texto.push_back(k + "=" + v);
  std::vector<char*> envp;
  // envp points into the strings of env_texto, so that vector must not change from here until the
  // spawn.
  for (auto& v : env_texto) envp.push_back(v.data());
  envp.push_back(nullptr);

  std::string exe = std::move(executavel);
  argumentos.insert(argumentos.begin(), exe);
  std::vector<char*> argv;
  for (auto& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, saida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&acoes, 2, erros_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // posix_spawn gives the error number as its result, and takes exe as a path, with no search of
  // PATH.
  int r = posix_spawn(&pid_, exe.c_str(), &acoes, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) throw std::runtime_error("não foi possível iniciar " + exe);
}

ProcessoMercalo::~ProcessoMercalo() {
  if (!terminado_) terminar();
  std::error_code ec;
  std::filesystem::remove(saida_, ec);
  std::filesystem::remove(erros_, ec);
}

bool ProcessoMercalo::esperar_saida(const std::string& texto, std::chrono::milliseconds limite) {
  auto fim = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fim) {
    if (saida().find(texto) != std::string::npos) return true;
    int st;
    if (!terminado_ && waitpid(pid_, &st, WNOHANG) == pid_) {
      terminado_ = true;
      // A death by signal is told apart from an exit: SIGKILL gives 128 + 9 = 137.
      estado_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    // The output is read once more after the end, since the text may have been written after the
    // search above.
    if (terminado_) return saida().find(texto) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int ProcessoMercalo::esperar_fim(std::chrono::milliseconds limite) {
  auto fim = std::chrono::steady_clock::now() + limite;
  while (!terminado_ && std::chrono::steady_clock::now() < fim) {
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      terminado_ = true;
      estado_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return terminado_ ? estado_ : -1;
}

int ProcessoMercalo::terminar() {
  if (!terminado_) {
    kill(pid_, SIGTERM);
    if (esperar_fim(std::chrono::seconds(10)) < 0) {
      kill(pid_, SIGKILL);
      esperar_fim(std::chrono::seconds(5));
    }
  }
  return estado_;
}

int ProcessoMercalo::matar() {
  if (!terminado_) {
    kill(pid_, SIGKILL);
    esperar_fim(std::chrono::seconds(10));
  }
  return estado_;
}

long ProcessoMercalo::memoria_residente_kib() const {
  std::string estado = ler_ficheiro("/proc/" + std::to_string(pid_) + "/status");
  // A process that has ended but was not yet waited for has no VmRSS line, hence the -1; stol
  // skips the blanks before the number and stops at the unit.
  size_t i = estado.find("VmRSS:");
  return i == std::string::npos ? -1 : std::stol(estado.substr(i + 6));
}

std::string ProcessoMercalo::saida() const { return ler_ficheiro(saida_); }
std::string ProcessoMercalo::erros() const { return ler_ficheiro(erros_); }

}  // namespace mercalo::teste

// A fake tunnel client for tests: a shell script named by MERCALO_CLOUDFLARED
// that records each run's process id, arguments and environment, writes the
// scripted lines to its standard error, then sleeps (until ended) or exits.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apoio/certificados.h"
#include "apoio/pasta_temporaria.h"
#include "services/acesso_web/tunel.h"

namespace mercalo::teste {

// Polls until the condition holds; false after the limit.
inline bool esperar_que(const std::function<bool()>& condicao,
                        std::chrono::milliseconds limite = std::chrono::seconds(10)) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() >= fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline bool processo_existe(pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

// Running: present and not a zombie (an orphan's zombie stays until whoever
// adopted it reaps it).
inline bool processo_vivo(pid_t pid) {
  const std::string stat = ler_ficheiro("/proc/" + std::to_string(pid) + "/stat");
  const size_t fim = stat.rfind(')');
  return fim != std::string::npos && fim + 2 < stat.size() && stat[fim + 2] != 'Z';
}

// Starts a command in the background through the shell, which then ends: the
// process is no child of the test's, as one left by an earlier run. Its pid.
inline pid_t lancar_orfao(const std::string& comando, const std::filesystem::path& pasta) {
  const auto ficheiro = pasta / "orfao.pid";
  const std::string linha = comando + " </dev/null >/dev/null 2>&1 & echo $! > '" + ficheiro.string() + "'";
  if (std::system(linha.c_str()) != 0) return -1;
  return pid_t(std::stol(ler_ficheiro(ficheiro)));
}

class ClienteTunelFalso {
 public:
  enum class Fim { Dormir, Sair, DormirComAvisoAoTerminar };

  explicit ClienteTunelFalso(const std::vector<std::string>& linhas = {}, Fim fim = Fim::Dormir) {
    escrever_ficheiro(pasta_ / "linhas", juntar(linhas));
    const std::string d = pasta_.caminho().string();
    std::string s = "#!/bin/sh\n";
    s += "echo $$ >> '" + d + "/pids'\n";
    s += "printf '%s\\n' \"$@\" > '" + d + "/argv.'$$\n";
    s += "env > '" + d + "/env.'$$\n";
    s += "cat '" + d + "/linhas' >&2\n";
    if (fim == Fim::Dormir) s += "exec sleep 30\n";
    if (fim == Fim::Sair) s += "exit 0\n";
    if (fim == Fim::DormirComAvisoAoTerminar)
      s += "trap 'echo \"terminado ERR velho\" >&2; exit 0' TERM\nsleep 30 &\nwait\n";
    escrever_ficheiro(script(), s);
    ::chmod(script().c_str(), 0700);
    ::chmod(pasta_.caminho().c_str(), 0700);
  }
  ~ClienteTunelFalso() {
    acesso_web::parar_tunel();
    acesso_web::definir_espera_tunel(nullptr);
  }

  std::filesystem::path script() const { return pasta_ / "cloudflared"; }
  const std::filesystem::path& pasta() const { return pasta_.caminho(); }

  // The process ids of the runs so far, in order.
  std::vector<pid_t> pids() const {
    std::vector<pid_t> r;
    std::ifstream f(pasta_ / "pids");
    for (pid_t p; f >> p;) r.push_back(p);
    return r;
  }
  // Waits for the n-th run (1-based) to have written its records; its pid.
  pid_t esperar_execucao(size_t n) const {
    pid_t pid = -1;
    esperar_que([&] {
      auto p = pids();
      if (p.size() < n) return false;
      pid = p[n - 1];
      return std::filesystem::exists(pasta_ / ("env." + std::to_string(pid)));
    });
    return pid;
  }
  std::string argv(pid_t pid) const { return ler_ficheiro(pasta_ / ("argv." + std::to_string(pid))); }
  std::string ambiente(pid_t pid) const {
    std::string r;
    esperar_que([&] {
      r = ler_ficheiro(pasta_ / ("env." + std::to_string(pid)));
      return r.find("\n_=") != std::string::npos || r.ends_with('\n');
    });
    return r;
  }

 private:
  static std::string juntar(const std::vector<std::string>& linhas) {
    std::string r;
    for (const auto& l : linhas) r += l + "\n";
    return r;
  }

  PastaTemporaria pasta_;
  VariavelDeAmbiente variavel_{"MERCALO_CLOUDFLARED", (pasta_.caminho() / "cloudflared").string()};
};

}  // namespace mercalo::teste

// The real `mercalo` executable run as a process for tests, with its data
// directory in a temporary folder and its output captured. Another
// executable (the test program itself, say) may be run the same way.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mercalo::teste {

class ProcessoMercalo {
 public:
  // Starts the executable with MERCALO_DADOS=pasta and the given arguments;
  // extra environment variables may be added.
  ProcessoMercalo(const std::filesystem::path& pasta, std::vector<std::string> argumentos,
                  std::map<std::string, std::string> ambiente = {}, std::string executavel = MERCALO_EXECUTAVEL);
  ~ProcessoMercalo();

  // Waits until the standard output holds the text; false after the time limit.
  // The limit is a bound for a hang: a first start's migrations, sanitized, on
  // two cores that other work shares, took over 60 s.
  bool esperar_saida(const std::string& texto, std::chrono::milliseconds limite = std::chrono::seconds(150));
  // Waits for the process to end by itself; its exit status, or -1 after the limit.
  int esperar_fim(std::chrono::milliseconds limite = std::chrono::seconds(60));
  // Asks the process to stop (SIGTERM) and waits for it.
  int terminar();
  // Kills it (SIGKILL), as a crash or a power cut would, and waits for it.
  // Gives its exit status (128 + 9 when it was still running).
  int matar();

  pid_t pid() const { return pid_; }
  // The resident memory of the running process, in KiB (from /proc).
  long memoria_residente_kib() const;

  std::string saida() const;
  std::string erros() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path saida_, erros_;
  int estado_ = -1;
  bool terminado_ = false;
};

}  // namespace mercalo::teste

// A child process of the tunnel client: started in a process group of its
// own, killed by the system when the thread that started it ends (so it
// never outlives the program), its standard input and output on /dev/null
// and its standard error on a pipe, every other descriptor closed; ended
// with SIGTERM to the group, then SIGKILL after a grace, and always reaped.
// A client left by an earlier run (its pid kept in a file) is found and
// ended only when its command line is the client's own.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace mercalo::acesso_web {

struct ProcessoFilho {
  pid_t pid = -1;
  int erros = -1;  // the read end of the child's standard error (close-on-exec)
};

// Starts the program (an absolute path) with the arguments after argv[0] and
// this process's environment, in which the given variables replace any of the
// same name. The child starts with no signal blocked and default handlers,
// and is killed when the calling thread ends.
// Failure: an Erro whose sentence is the system's text.
ProcessoFilho lancar_processo(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                              const std::vector<std::pair<std::string, std::string>>& variaveis);

// Sends SIGTERM to the child's group; when the child has not ended after the
// grace, SIGKILL; then reaps it (waitpid), so no zombie is left.
void terminar_e_recolher(pid_t pid, std::chrono::milliseconds tolerancia = std::chrono::milliseconds(2000));

// The same on a detached thread: the caller does not wait.
void terminar_sem_esperar(pid_t pid);

// Ends a process that is not our child, when its command line is exactly the
// program (run directly, or by the interpreter of a script) followed by
// `argumentos`: SIGTERM, SIGKILL after the grace. The process is held by a
// pidfd from the check to the signals, so a pid given meanwhile to another
// process is never signalled. True when it was such a process (and has ended).
bool terminar_se_for(pid_t pid, const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                     std::chrono::milliseconds tolerancia = std::chrono::milliseconds(2000));

// Checks a program before it is started: a regular file owned by this user or
// by root that nobody else may write, in a folder of the same kind. Gives its
// canonical path. Failure: an Erro with a sentence saying what is wrong.
std::filesystem::path programa_seguro(const std::filesystem::path& programa);

}  // namespace mercalo::acesso_web

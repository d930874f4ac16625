/*
 * Keeps one tunnel client running by means of a detached supervisor thread for each start. The
 * thread finds or downloads the program, ends a client left by an earlier run, starts a new one,
 * reads its error output until that closes, reaps it, waits and begins again. The threads and the
 * callers share one state under a mutex, and its generation number tells a thread whether it is
 * still the current one. Starting and stopping raise that number and take the client out of the
 * state; nobody joins the old thread, which quits at its next check.
 */
#include "services/acesso_web/tunel.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

#include "core/erro.h"
#include "core/ficheiros_privados.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "services/acesso_web/obter_cloudflared.h"
#include "services/acesso_web/processo_filho.h"

namespace mercalo::acesso_web {

namespace {

constexpr std::string_view kMarcaLigado = "Registered tunnel connection";
constexpr std::string_view kMarcaErro = " ERR ";
constexpr size_t kLinhasGuardadas = 40, kCaracteresPorLinha = 300, kLinhasMostradas = 12;
constexpr std::chrono::seconds kEsperaInicial{5}, kEsperaMaxima{60};

// The arguments the client runs with; its token goes in the environment.
const std::vector<std::string>& argumentos_do_cliente() {
  static const std::vector<std::string> a{"tunnel", "--no-autoupdate", "run"};
  return a;
}

struct EstadoTunel {
  std::mutex m;
  // Set while a client is running and not yet claimed for ending. Whoever empties it under the
  // lock must end and reap that pid; a second party doing so could signal a pid the system has
  // reused.
  std::optional<pid_t> processo;
  std::filesystem::path pasta_dados;  // of the last start: where the pid file is
  std::deque<std::string> linhas;
  std::optional<std::string> erro;
  // Raised by every start and stop. A thread holding an older number must leave the state alone.
  uint64_t geracao = 0;
  // True from a start until a stop, even between attempts when no client exists.
  bool a_correr = false;
  bool ligado = false;
};

// Never destroyed: a detached supervisor thread may still look at it while
// the program ends.
EstadoTunel& estado_tunel() {
  static EstadoTunel* e = new EstadoTunel;
  return *e;
}

std::atomic<EsperaTunel> espera_do_tunel{nullptr};

void esperar_tunel(std::chrono::seconds s) {
  if (EsperaTunel f = espera_do_tunel.load()) return f(s);
  std::this_thread::sleep_for(s);
}

// The pid kept in the file, if any.
std::optional<pid_t> pid_guardado(const std::filesystem::path& pasta_dados) {
  std::ifstream f(ficheiro_pid_tunel(pasta_dados));
  long long pid = 0;
  // Read as a wider type so that a number too large for pid_t is refused instead of cut to some
  // other pid. A missing or unparsable file gives nothing.
  if (!(f >> pid) || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return pid_t(pid);
}

// The client that is running, kept so that the next start of the program
// finds it if this one ends without stopping it.
void guardar_pid(const std::filesystem::path& pasta_dados, pid_t pid) {
  try {
    gravar_ficheiro_privado(ficheiro_pid_tunel(pasta_dados), std::to_string(pid) + "\n");
  } catch (const Erro&) {
    // Without the file the client still stops with the program.
  }
}

// The file goes once the client it names has ended.
void esquecer_pid(const std::filesystem::path& pasta_dados, pid_t pid) {
  // A file that names another pid is left alone, since it may belong to a newer client.
  if (pasta_dados.empty() || pid_guardado(pasta_dados) != pid) return;
  std::error_code ec;
  std::filesystem::remove(ficheiro_pid_tunel(pasta_dados), ec);
}

void tratar_linha_tunel(std::string_view linha, uint64_t g) {
  auto& e = estado_tunel();
  std::lock_guard lk(e.m);
  if (e.geracao != g) return;
  if (linha.find(kMarcaLigado) != std::string_view::npos) {
    e.ligado = true;
    e.erro.reset();
  } else if (auto p = linha.find(kMarcaErro); p != std::string_view::npos) {
    // Keeps the text after the first marker and before a second one: "x ERR no route ERR y" gives
    // "no route". With a single marker the rest of the line is kept.
    std::string_view resto = linha.substr(p + kMarcaErro.size());
    e.erro = std::string(aparar_unicode(resto.substr(0, resto.find(kMarcaErro))));
  }
  e.linhas.emplace_back(linha.substr(0, bytes_dos_primeiros(linha, kCaracteresPorLinha)));
  while (e.linhas.size() > kLinhasGuardadas) e.linhas.pop_front();
}

// Reads the client's standard error a line at a time until it closes, a read
// fails or a line is not UTF-8.
void vigiar_tunel(int fd, uint64_t g) {
  char buffer[8192];
  std::string pendente;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pendente.append(buffer, size_t(n));
    // A read may end in the middle of a line, so the tail stays in `pendente`: "ab\ncd" followed
    // by "e\n" gives the lines "ab" and "cde".
    size_t inicio = 0;
    for (size_t fim; (fim = pendente.find('\n', inicio)) != std::string::npos; inicio = fim + 1) {
      std::string_view linha(pendente.data() + inicio, fim - inicio);
      if (linha.ends_with('\r')) linha.remove_suffix(1);
      // Returning here makes the supervisor end the client and start another after the wait.
      if (!utf8_valido(linha)) return;
      tratar_linha_tunel(linha, g);
    }
    pendente.erase(0, inicio);
  }
  if (!pendente.empty() && utf8_valido(pendente)) tratar_linha_tunel(pendente, g);
}

// Blocks the stop signals on this thread (they are for the thread that waits
// for them); the child gets an empty mask of its own.
void bloquear_sinais_de_paragem() {
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
}

void tunel_thread(const std::filesystem::path& pasta_dados, const std::string& token, uint64_t g) {
  bloquear_sinais_de_paragem();
  auto& e = estado_tunel();
  std::chrono::seconds actual = kEsperaInicial;
  for (;;) {
    {
      std::lock_guard lk(e.m);
      if (e.geracao != g) return;
    }
    std::chrono::seconds espera = actual;
    try {
      const auto nao_abriu = [](const Erro& falha) {
        return erro_msg("Não foi possível abrir o cloudflared: " + falha.mensagem());
      };
      std::optional<std::filesystem::path> configurado;
      try {
        configurado = cloudflared_configurado();
      } catch (const Erro& falha) {
        throw nao_abriu(falha);
      }
      const std::filesystem::path programa = configurado ? *configurado : cloudflared_local(pasta_dados);
      std::error_code ec;
      // Only the local copy is ever downloaded; a configured program that is missing fails in
      // programa_seguro instead.
      if (!configurado && !std::filesystem::is_regular_file(programa, ec)) obter_cloudflared(programa);
      // Must come before the launch, because guardar_pid then overwrites the file that names the
      // old client.
      parar_cliente_deixado(pasta_dados);
      ProcessoFilho filho;
      try {
        // The system kills the child when the launching thread ends, so the launch has to happen
        // on this thread, which stays for as long as the client runs.
        filho = lancar_processo(programa_seguro(programa), argumentos_do_cliente(), {{"TUNNEL_TOKEN", token}});
      } catch (const Erro& falha) {
        throw nao_abriu(falha);
      }
      {
        std::unique_lock lk(e.m);
        // A start or stop may have come during the download or the launch, when `processo` did not
        // yet show this child. Nobody else knows of it, so it is reaped here, after unlocking
        // because that can take the whole grace.
        if (e.geracao != g) {
          lk.unlock();
          terminar_e_recolher(filho.pid);
          ::close(filho.erros);
          return;
        }
        e.processo = filho.pid;
        // Written under the same lock, so a stop cannot try to forget the pid before the file
        // names it.
        guardar_pid(pasta_dados, filho.pid);
      }
      vigiar_tunel(filho.erros, g);
      ::close(filho.erros);
      bool nosso = false;
      {
        std::lock_guard lk(e.m);
        if (e.geracao == g && e.processo == filho.pid) {
          e.processo.reset();
          nosso = true;
        }
      }
      // Otherwise whoever took it out ends and reaps it.
      if (nosso) {
        terminar_e_recolher(filho.pid);
        esquecer_pid(pasta_dados, filho.pid);
      }
      // Once a client has started, the wait goes back to the shortest; a failure before that keeps
      // the growing one.
      espera = kEsperaInicial;
    } catch (const Erro& falha) {
      std::lock_guard lk(e.m);
      if (e.geracao == g) e.erro = falha.mensagem();
    }
    {
      std::lock_guard lk(e.m);
      if (e.geracao != g) return;
      // `erro` is kept, so the reason stays visible during the wait.
      e.ligado = false;
    }
    esperar_tunel(espera);
    // Repeated failures wait 5, 10, 20, 40, 60 and then 60 seconds each time.
    actual = std::min(espera * 2, kEsperaMaxima);
  }
}

}  // namespace

std::optional<std::filesystem::path> cloudflared_configurado() {
  const char* v = std::getenv("MERCALO_CLOUDFLARED");
  if (!v || aparar(v).empty()) return std::nullopt;
  std::filesystem::path p(v);
  if (!p.is_absolute()) throw erro_msg("MERCALO_CLOUDFLARED tem de ser um caminho absoluto (" + p.string() + ").");
  return p;
}

std::filesystem::path cloudflared_local(const std::filesystem::path& pasta_dados) {
  // The version is part of the name, so a change of the pinned version leads to a new download.
  return pasta_dados / "cloudflared" / ("cloudflared-" + std::string(kVersaoCloudflared));
}

std::filesystem::path ficheiro_pid_tunel(const std::filesystem::path& pasta_dados) {
  return pasta_dados / "cloudflared.pid";
}

void parar_cliente_deixado(const std::filesystem::path& pasta_dados) {
  const auto pid = pid_guardado(pasta_dados);
  if (!pid) return;
  {
    auto& e = estado_tunel();
    std::lock_guard lk(e.m);
    if (e.processo == pid) return;  // this run's own
  }
  std::filesystem::path programa;
  try {
    programa = cloudflared_configurado().value_or(cloudflared_local(pasta_dados));
  } catch (const Erro&) {
    // An invalid setting must not keep a leftover local client from being recognised.
    programa = cloudflared_local(pasta_dados);
  }
  // Started by its canonical path (programa_seguro).
  std::error_code ec;
  if (auto canonico = std::filesystem::canonical(programa, ec); !ec) programa = canonico;
  terminar_se_for(*pid, programa, argumentos_do_cliente());
  // Ended, gone, or not the client: the file names no client of ours.
  esquecer_pid(pasta_dados, *pid);
}

void iniciar_tunel(const std::filesystem::path& pasta_dados, const std::string& token) {
  auto& e = estado_tunel();
  uint64_t g;
  {
    std::lock_guard lk(e.m);
    // Ended on another thread, so the caller does not wait. Its pid file stays for the new
    // supervisor, which checks it in parar_cliente_deixado. The stored lines also survive a
    // restart.
    if (e.processo) terminar_sem_esperar(*std::exchange(e.processo, std::nullopt));
    e.pasta_dados = pasta_dados;
    g = ++e.geracao;
    e.a_correr = true;
    e.ligado = false;
    e.erro.reset();
  }
  std::thread(tunel_thread, pasta_dados, token, g).detach();
}

void parar_tunel() {
  auto& e = estado_tunel();
  // Held until the client is reaped, so a start or a snapshot asked for meanwhile waits for that.
  std::lock_guard lk(e.m);
  ++e.geracao;
  e.a_correr = false;
  e.ligado = false;
  if (e.processo) {
    const pid_t pid = *std::exchange(e.processo, std::nullopt);
    terminar_e_recolher(pid);
    esquecer_pid(e.pasta_dados, pid);
  }
}

InstantaneoTunel instantaneo_tunel() {
  auto& e = estado_tunel();
  std::lock_guard lk(e.m);
  InstantaneoTunel t{e.a_correr, e.ligado, e.erro, {}};
  // Newest first: with 40 lines stored, it gives the 40th back to the 29th.
  for (auto it = e.linhas.rbegin(); it != e.linhas.rend() && t.linhas.size() < kLinhasMostradas; ++it)
    t.linhas.push_back(*it);
  return t;
}

std::vector<std::string> linhas_guardadas_tunel() {
  auto& e = estado_tunel();
  std::lock_guard lk(e.m);
  return {e.linhas.begin(), e.linhas.end()};
}

Json tunel_para_json(const InstantaneoTunel& t) {
  return Json{{"a_correr", t.a_correr},
              {"ligado", t.ligado},
              {"erro", t.erro ? Json(*t.erro) : Json(nullptr)},
              {"linhas", t.linhas}};
}

void definir_espera_tunel(EsperaTunel espera) { espera_do_tunel.store(espera); }

}  // namespace mercalo::acesso_web

/*
 * Reads the thermal printer settings from the workstation options and delivers finished byte
 * streams to the printer. Settings start from defaults, and a key of the wrong type leaves its
 * default in place, so reading does not refuse; exigir_escpos is the step that does. Delivery then
 * picks a route by `ligacao`: a TCP connection, a device opened for writing, or a temporary file
 * handed to lp. The queue route and the queue listing share one helper that runs a program and
 * gathers its output. Delivery failures are thrown as messages meant for the user.
 */
#include "services/impressao/impressora.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include "core/base64.h"
#include "core/erro.h"
#include "core/unicode.h"
#include "http/ligacao.h"
#include "rede/cliente_rede.h"

// Handed to posix_spawnp, so lp and lpstat run with this process's environment.
extern char** environ;

namespace mercalo::servicos {

namespace {

// The connection limit is in milliseconds, the read and write limit below in seconds.
constexpr int kLigarImpressoraMs = 4000;
constexpr int kEscreverImpressoraS = 5;

// Closes the descriptor on every way out, a throw included. Do not copy it: both copies would
// close the same descriptor.
struct DescritorDaImpressora {
  int fd = -1;
  ~DescritorDaImpressora() {
    if (fd >= 0) ::close(fd);
  }
};

// host and port of "host", "host:port", "[v6]" or "[v6]:port".
std::pair<std::string, std::string> anfitriao_e_porta(const std::string& destino) {
  // The brackets mark where a v6 host ends: "[v6]:9101" gives "v6" and "9101", and "[v6]" alone
  // gives port 9100.
  if (!destino.empty() && destino[0] == '[') {
    const auto fecho = destino.find(']');
    if (fecho != std::string::npos) {
      const std::string host = destino.substr(1, fecho - 1);
      if (fecho + 1 < destino.size() && destino[fecho + 1] == ':') return {host, destino.substr(fecho + 2)};
      return {host, "9100"};
    }
  }
  // A single colon splits host from port, so "caixa:9101" gives "caixa" and "9101". With two or
  // more, the whole text is the host.
  const auto dois = destino.rfind(':');
  if (dois != std::string::npos && destino.find(':') == dois) return {destino.substr(0, dois), destino.substr(dois + 1)};
  if (dois != std::string::npos) return {destino, "9100"};  // a bare IPv6 literal
  return {destino, "9100"};
}

void escrever_tudo(int fd, std::string_view bytes, const std::string& onde, bool rede) {
  // One call may take only part of the bytes. If 1000 of 3000 are taken, the next call starts at
  // byte 1000. An interrupted call is repeated, and a result of 0 is reported as an I/O error so
  // that the loop cannot spin.
  size_t enviado = 0;
  while (enviado < bytes.size()) {
    const ssize_t n = rede ? ::send(fd, bytes.data() + enviado, bytes.size() - enviado, MSG_NOSIGNAL)
                           : ::write(fd, bytes.data() + enviado, bytes.size() - enviado);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw erro_msg((rede ? "Falha a enviar para " : "Falha a escrever em ") + onde + ": " +
                     texto_do_sistema(n < 0 ? errno : EIO));
    enviado += size_t(n);
  }
}

void enviar_por_rede(const std::string& destino, std::string_view bytes) {
  const auto [host, porta] = anfitriao_e_porta(destino);
  // A host with colons gets its brackets back, or the port could not be told from the address.
  const std::string endereco = host.find(':') != std::string::npos ? "[" + host + "]:" + porta : host + ":" + porta;
  Ligacao lig;
  try {
    lig = rede::ligar_tcp(endereco, std::chrono::milliseconds(kLigarImpressoraMs));
  } catch (const rede::FalhaLigarTcp& f) {
    // A name that does not resolve points to a wrong setting, while the other failure points to a
    // printer that is off or unreachable, so the messages differ.
    if (f.resolucao) throw erro_msg("Endereço de impressora inválido (" + endereco + "): " + f.what());
    throw erro_msg("Sem resposta da impressora em " + endereco + ": " + f.what());
  }
  // Set before writing, so a printer that stops taking data cannot hold the request for long.
  lig.definir_tempos(std::chrono::seconds(kEscreverImpressoraS), std::chrono::seconds(kEscreverImpressoraS));
  try {
    lig.escrever(bytes);
  } catch (const FalhaLigacao& f) {
    throw erro_msg("Falha a enviar para " + endereco + ": " + f.what());
  }
}

void enviar_para_dispositivo(const std::string& destino, std::string_view bytes) {
  DescritorDaImpressora d;
  // There is no O_CREAT, so a mistyped path fails and creates nothing. O_NOFOLLOW refuses a
  // symbolic link as the last part of the path, O_NOCTTY keeps a serial port from becoming the
  // controlling terminal, and O_CLOEXEC keeps the descriptor out of child programs.
  d.fd = ::open(destino.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (d.fd < 0) throw erro_msg("Não foi possível abrir " + destino + ": " + texto_do_sistema(errno));
  // The check is made on the open descriptor, so it concerns the very object that is written to.
  // Regular files are refused, although the setting is called "ficheiro".
  struct stat st {};
  if (::fstat(d.fd, &st) != 0 || (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)))
    throw erro_msg("Não foi possível abrir " + destino + ": não é uma porta nem um dispositivo.");
  escrever_tudo(d.fd, bytes, destino, false);
}

// A leading '-' is refused because lp would read the name as an option.
bool nome_de_fila_valido(std::string_view nome) {
  return !nome.empty() && nome[0] != '-' && std::all_of(nome.begin(), nome.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

// Runs a program with its own argument vector (no shell) and gathers its
// output; none when it cannot be started.
std::optional<std::pair<int, std::string>> correr_programa(const std::vector<std::string>& args) {
  int tubo[2];
  // O_CLOEXEC closes both pipe ends in the child; the copies made by dup2 onto 1 and 2 stay open,
  // so output and errors arrive together.
  if (::pipe2(tubo, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
  posix_spawn_file_actions_adddup2(&acoes, tubo[1], 2);
  // The pointers borrow from `args`, which must outlive the call, and the list has to end with a
  // null pointer.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int r = ::posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  // The parent must close its write end before reading, or the read would never reach end of file.
  posix_spawn_file_actions_destroy(&acoes);
  ::close(tubo[1]);
  if (r != 0) {
    ::close(tubo[0]);
    return std::nullopt;
  }
  std::string saida;
  char b[4096];
  // The output is drained before waitpid: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = ::read(tubo[0], b, sizeof b)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    saida.append(b, size_t(n));
  }
  ::close(tubo[0]);
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal is also counted as 127, so the caller gets none for it.
  const int codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : 127;
  if (codigo == 127) return std::nullopt;  // the program was not found
  return std::make_pair(codigo, saida);
}

void enviar_para_fila(const std::string& destino, std::string_view bytes) {
  if (!nome_de_fila_valido(destino))
    throw erro_msg("A impressora «" + destino + "» não aceitou o talão. O nome da fila só pode ter letras, "
                   "algarismos, '.', '_' e '-'.");
  // mkstemp replaces the six X in place, so `caminho` afterwards holds the real name.
  std::string caminho = (std::filesystem::temp_directory_path() / "mercalo-talao-XXXXXX").string();
  const int fd = ::mkstemp(caminho.data());
  if (fd < 0) throw erro_msg("Não foi possível gravar o talão: " + texto_do_sistema(errno));
  {
    // This block closes the file before lp opens it. If writing fails, the file is removed and
    // nothing is queued.
    DescritorDaImpressora d{fd};
    try {
      escrever_tudo(fd, bytes, caminho, false);
    } catch (const Erro&) {
      ::unlink(caminho.c_str());
      throw erro_msg("Não foi possível gravar o talão: " + texto_do_sistema(errno));
    }
  }
  // "raw" makes CUPS pass the ESC/POS bytes on without filtering. lp hands the data to the
  // scheduler before it ends, so the file can be removed straight after.
  auto r = correr_programa({"lp", "-d", destino, "-o", "raw", caminho});
  ::unlink(caminho.c_str());
  // None means lp did not run; a non-zero code means it ran and refused the job, and its own
  // output is then added to the message.
  if (!r) throw erro_msg("Não foi possível executar o comando de impressão: lp");
  if (r->first != 0)
    throw erro_msg("A impressora «" + destino + "» não aceitou o talão. Partilhe a impressora com esse nome ou use "
                   "a ligação por rede. " + std::string(aparar_unicode(r->second)));
}

// The logo of the settings, kept only when its size is within bounds and its
// Base64 data decodes to exactly that many bytes.
void ler_logo_da_impressora(const Json& e, ConfigImpressora& c) {
  const auto l = e.find("logo");
  if (l == e.end() || !l->is_object()) return;
  // Gives 0 for a missing, non-integer, negative or too large number, and the caller takes 0 as a
  // refusal of the whole logo.
  const auto inteiro = [&](const char* k, uint64_t maximo) -> uint64_t {
    const auto it = l->find(k);
    if (it == l->end() || !it->is_number_integer() || it->get<int64_t>() < 0) return 0;
    return uint64_t(it->get<int64_t>()) <= maximo ? uint64_t(it->get<int64_t>()) : 0;
  };
  const uint64_t bytes_linha = inteiro("bytes_linha", 128), altura = inteiro("altura", 1200);
  const auto dados = l->find("dados");
  if (bytes_linha == 0 || altura == 0 || dados == l->end() || !dados->is_string()) return;
  auto raster = base64_decodificar(dados->get_ref<const std::string&>());
  if (!raster || raster->size() != bytes_linha * altura) return;
  // The three fields are set together after all checks, so a logo that is present has matching
  // sizes. With 48 bytes per row and 200 rows the data must be exactly 9600 bytes. The limits also
  // keep both casts within uint16_t.
  c.logo = std::move(*raster);
  c.bytes_linha = uint16_t(bytes_linha);
  c.altura = uint16_t(altura);
}

}  // namespace

ConfigImpressora ler_impressora_de(const Json& opcoes) {
  ConfigImpressora c;
  if (!opcoes.is_object() || !opcoes.contains("escpos") || !opcoes["escpos"].is_object()) return c;
  const Json& e = opcoes["escpos"];
  auto logico = [&](const char* k, bool& v) {
    if (auto it = e.find(k); it != e.end() && it->is_boolean()) v = it->get<bool>();
  };
  auto texto = [&](const char* k, std::string& v) {
    if (auto it = e.find(k); it != e.end() && it->is_string()) v = it->get<std::string>();
  };
  logico("ativo", c.ativo);
  logico("cortar", c.cortar);
  logico("acentos", c.acentos);
  texto("ligacao", c.ligacao);
  texto("destino", c.destino);
  // Trimmed so that a destination of blanks counts as empty in exigir_escpos.
  c.destino = std::string(aparar_unicode(c.destino));
  texto("gaveta", c.gaveta);
  // Whole numbers are accepted even when written as 48.0, then clamped: 10 gives 24 and 80 gives
  // 64. A fraction or a negative number leaves the default of 42.
  if (auto it = e.find("colunas"); it != e.end() && it->is_number()) {
    const double d = it->get<double>();
    if (d >= 0 && d == double(int64_t(d))) c.colunas = unsigned(std::clamp<int64_t>(int64_t(d), 24, 64));
  }
  // Any value but 5 leaves the pin at 2.
  if (auto it = e.find("pino"); it != e.end() && it->is_number() && it->get<double>() == 5) c.pino = 5;
  bool com_logo = false;
  logico("logo_ativo", com_logo);
  if (com_logo) ler_logo_da_impressora(e, c);
  return c;
}

ConfigImpressora ler_impressora_posto(const EstadoApp& estado) { return ler_impressora_de(posto_atual(estado).opcoes); }

ConfigImpressora exigir_escpos(const EstadoApp& estado) {
  ConfigImpressora c = ler_impressora_posto(estado);
  if (!c.ativo)
    throw erro_msg("A impressão directa (ESC/POS) não está activada neste posto. Active-a em Configurações → "
                   "Impressora térmica.");
  if (c.destino.empty()) throw erro_msg("Indique o destino da impressora térmica nas opções do posto.");
  return c;
}

// The meaning of `destino` follows `ligacao`: host, device path or queue name. A normal return
// means the bytes were handed over, not that paper came out.
void enviar_impressora(const ConfigImpressora& c, std::string_view bytes) {
  if (c.ligacao == "rede") return enviar_por_rede(c.destino, bytes);
  if (c.ligacao == "ficheiro") return enviar_para_dispositivo(c.destino, bytes);
  enviar_para_fila(c.destino, bytes);
}

std::vector<std::string> impressoras_do_sistema() {
  std::vector<std::string> r;
  // A failure gives an empty list rather than an error, so the settings can still be shown where
  // CUPS is absent.
  auto saida = correr_programa({"lpstat", "-e"});
  if (!saida || saida->first != 0) return r;
  std::istringstream linhas(saida->second);
  for (std::string l; std::getline(linhas, l);) {
    const std::string_view t = aparar_unicode(l);
    // Copied into a string, because the view points into `l`, which the next line overwrites.
    if (!t.empty()) r.emplace_back(t);
  }
  return r;
}

}  // namespace mercalo::servicos

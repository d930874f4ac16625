/*
 * Drives a customer pole display: reads its settings from the workstation options, frames two text
 * lines as protocol bytes and writes them to the port under a deadline. Two RPC handlers share
 * that path: each checks access first, then reads the settings, builds the bytes and sends them.
 * The port is opened and closed for each message; what lasts between calls is a process-wide,
 * mutex-guarded record of the terminals already configured. Failures on the port surface as
 * exceptions carrying its name.
 */
#include "services/impressao/visor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

#include "core/erro.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "services/impressao/caracteres.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr auto kLimiteDoVisor = std::chrono::seconds(2);

// Ports already set at a speed ("porta@velocidade"), for the whole process.
std::mutex g_trava_portas_visor;
std::set<std::string> g_portas_visor;

speed_t velocidade_termios(uint32_t v) {
  switch (v) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
  }
}

// The cut and padding come after the conversion, so n counts converted bytes: at n = 20 an 18-byte
// result gains two spaces and a 25-byte one loses its last five.
std::string linha_do_visor(std::string_view texto, unsigned n) {
  std::string l = texto_impressora(texto, false);
  l.resize(n, ' ');
  return l;
}

// Closes the descriptor on every way out.
struct DescritorDoVisor {
  int fd = -1;
  ~DescritorDoVisor() {
    if (fd >= 0) ::close(fd);
  }
};

// Callers pass errno as an argument, so its value is taken before building the message can change
// it.
[[noreturn]] void falha_do_visor(const std::string& porta, int erro) {
  throw erro_msg("Visor de cliente em " + porta + ": " + std::strerror(erro));
}

void configurar_terminal(int fd, const std::string& porta, uint32_t velocidade) {
  const std::string chave = porta + "@" + std::to_string(velocidade);
  {
    std::lock_guard g(g_trava_portas_visor);
    // Two threads may both get past this check; they then apply the same settings, and the second
    // insert changes nothing.
    if (g_portas_visor.count(chave)) return;
  }
  termios t{};
  if (::tcgetattr(fd, &t) != 0) falha_do_visor(porta, errno);
  ::cfmakeraw(&t);
  // CSIZE is a mask and must be cleared before CS8 is set. CLOCAL makes the port ignore the modem
  // control lines.
  t.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL;
  ::cfsetispeed(&t, velocidade_termios(velocidade));
  ::cfsetospeed(&t, velocidade_termios(velocidade));
  if (::tcsetattr(fd, TCSANOW, &t) != 0) falha_do_visor(porta, errno);
  std::lock_guard g(g_trava_portas_visor);
  // Recorded only once tcsetattr has succeeded, so a failed attempt is tried again on the next
  // message.
  g_portas_visor.insert(chave);
}

}  // namespace

ConfigVisor ler_visor_de(const Json& opcoes) {
  ConfigVisor c;
  if (!opcoes.is_object() || !opcoes.contains("visor") || !opcoes["visor"].is_object()) return c;
  const Json& v = opcoes["visor"];
  // A key that is absent or not a string gives nullopt, which leaves the field's default.
  auto texto = [&](const char* k) -> std::optional<std::string> {
    auto it = v.find(k);
    if (it == v.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (auto m = texto("modo")) c.modo = *m;
  if (auto p = texto("porta")) c.porta = std::string(aparar_unicode(*p));
  if (auto p = texto("protocolo")) c.protocolo = *p;
  if (auto it = v.find("velocidade"); it != v.end() && it->is_number_integer()) {
    const int64_t s = it->get<int64_t>();
    // A speed outside this list keeps the default 9600.
    for (int64_t ok : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
      if (s == ok) c.velocidade = uint32_t(s);
  }
  if (auto it = v.find("colunas"); it != v.end() && it->is_number()) {
    const double d = it->get<double>();
    // Whole values are clamped, so 8 becomes 16 and 64 becomes 40; 20.5 or a negative number keeps
    // the default 20.
    if (d >= 0 && d == double(int64_t(d))) c.colunas = unsigned(std::clamp<int64_t>(int64_t(d), 16, 40));
  }
  return c;
}

ConfigVisor ler_visor(const EstadoApp& estado) { return ler_visor_de(posto_atual(estado).opcoes); }

std::string bytes_visor(std::string_view protocolo, unsigned colunas, std::string_view linha1,
                        std::string_view linha2) {
  const std::string l1 = linha_do_visor(linha1, colunas), l2 = linha_do_visor(linha2, colunas);
  // Every protocol name other than "escpos" gets the second framing.
  if (protocolo == "escpos") return "\x0B" + l1 + "\x1F\x24\x01\x02" + l2;
  return "\x1B\x51\x41" + l1 + "\x0D\x1B\x51\x42" + l2 + "\x0D";
}

void iniciar_visor(const std::string& porta, uint32_t velocidade, std::string_view bytes) {
  if (porta.empty()) throw erro_msg("Indique a porta do visor de cliente (ex.: COM3 ou /dev/cu.usbserial).");
  // Counted from before the open, one deadline covers the whole message, not each write.
  const auto limite = std::chrono::steady_clock::now() + kLimiteDoVisor;
  DescritorDoVisor d;
  // O_NONBLOCK keeps open and write from waiting on the device, which leaves the waiting to poll
  // below.
  d.fd = ::open(porta.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (d.fd < 0) falha_do_visor(porta, errno);
  struct stat st {};
  // Checks the descriptor already open, not the path, so the file examined is the one written to.
  if (::fstat(d.fd, &st) != 0) falha_do_visor(porta, errno);
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
    throw erro_msg("Visor de cliente em " + porta + ": não é uma porta série.");
  if (::isatty(d.fd)) configurar_terminal(d.fd, porta, velocidade);
  size_t enviado = 0;
  while (enviado < bytes.size()) {
    const ssize_t n = ::write(d.fd, bytes.data() + enviado, bytes.size() - enviado);
    if (n > 0) {
      enviado += size_t(n);
      continue;
    }
    // A full buffer or an interrupted call is not an error: it falls through to poll and the write
    // is tried again.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) falha_do_visor(porta, errno);
    const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    pollfd p{d.fd, POLLOUT, 0};
    if (falta.count() <= 0 || ::poll(&p, 1, int(falta.count())) == 0)
      throw erro_msg("O visor de cliente em " + porta + " não respondeu.");
  }
}

Json impressao_visor(EstadoApp& estado, const rpc::impressao::VisorIn& in) {
  sessao_obrigatoria(estado);
  const ConfigVisor c = ler_visor(estado);
  // Without a serial display the call succeeds and reports false, whereas the test below throws.
  if (c.modo != "serie") return {{"visor", false}};
  iniciar_visor(c.porta, c.velocidade, bytes_visor(c.protocolo, c.colunas, in.linha1, in.linha2));
  return {{"visor", true}};
}

Json impressao_visor_teste(EstadoApp& estado) {
  exigir_permissao(estado, "pos.config_posto");
  const ConfigVisor c = ler_visor(estado);
  if (c.modo != "serie") throw erro_msg("Escolha «Visor de coluna (porta série)» e grave antes de testar.");
  std::string digitos;
  // With 20 columns this gives 12345678901234567890, so the last digit visible shows how many
  // columns fit.
  for (unsigned k = 1; k <= c.colunas; ++k) digitos += char('0' + k % 10);
  iniciar_visor(c.porta, c.velocidade, bytes_visor(c.protocolo, c.colunas, "Mercalo - visor OK", digitos));
  return {{"ok", true}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_impressao_visor(Tabela& t) {
  t.adicionar("impressao.visor", com_registo(&servicos::impressao_visor));
  t.adicionar("impressao.visorTeste", sem_parametros(&servicos::impressao_visor_teste));
}

}  // namespace mercalo::rpc

// Local work and an update check while eight "email.testar" calls wait on a
// mail server that accepts and never answers, beside their floor (the same
// with no call waiting). Each figure is the first such call once the mail
// calls are stuck. Target: each as near its floor as a busy machine allows
// (milliseconds, never the mail server's time-out).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "apoio/loja_de_bench.h"
#include "apoio/mediana.h"
#include "core/erro.h"
#include "rpc/despacho.h"
#include "services/atualizacao/config_atualizacao.h"
#include "services/copias/copias.h"

namespace {

using namespace mercalo;

// Accepts connections and keeps them open without sending a byte.
class ServidorCalado {
 public:
  ServidorCalado() {
    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(escuta_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(escuta_, 64) != 0 ||
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      throw std::runtime_error("servidor calado");
    porta_ = ntohs(a.sin_port);
    aceitador_ = std::thread([this] {
      while (!fim_) {
        pollfd p{escuta_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard l(m_);
        if (solto_) ::shutdown(fd, SHUT_RDWR);
        abertas_.push_back(fd);
      }
    });
  }
  ~ServidorCalado() {
    fim_ = true;
    aceitador_.join();
    ::close(escuta_);
    std::lock_guard l(m_);
    for (int fd : abertas_) ::close(fd);
  }
  uint16_t porta() const { return porta_; }
  size_t abertas() {
    std::lock_guard l(m_);
    return abertas_.size();
  }
  // Closes every connection, and from now on each new one as it comes.
  void soltar() {
    std::lock_guard l(m_);
    solto_ = true;
    for (int fd : abertas_) ::shutdown(fd, SHUT_RDWR);
  }

 private:
  int escuta_ = -1;
  uint16_t porta_ = 0;
  std::atomic<bool> fim_{false};
  std::thread aceitador_;
  std::mutex m_;
  std::vector<int> abertas_;
  bool solto_ = false;
};

double ms_de(const std::function<void()>& passo) { return bench::mediana_ms(passo, 1); }

}  // namespace

int main() {
  bench::LojaDeBench loja;
  EstadoApp& e = loja.estado();
  std::string modelo = (std::filesystem::temp_directory_path() / "mercalo-esperas-XXXXXX").string();
  const std::filesystem::path pasta = mkdtemp(modelo.data());
  e.pasta_dados = pasta / "dados";
  std::filesystem::create_directories(e.pasta_dados);
  std::filesystem::create_directories(pasta / "fonte");
  std::ofstream(pasta / "fonte" / "mercalo-atualizacao.json") << R"({"versao":"1.5.0","pacotes":{}})";
  servicos::ConfigAtualizacao cfg = servicos::config_atualizacao(e.pasta_dados);
  cfg.fonte = (pasta / "fonte").string();
  servicos::gravar_config_atualizacao(e.pasta_dados, cfg);

  ServidorCalado calado;
  rpc::despachar_rpc(e, "email.configGuardar",
                     {{"servidor", "127.0.0.1"},
                      {"porta", calado.porta()},
                      {"seguranca", "NENHUMA"},
                      {"remetente", "loja@exemplo.ao"},
                      {"nome", "Loja"}});

  const auto verificar = [&] { rpc::despachar_rpc(e, "atualizacao.verificar", nullptr); };
  const auto copiar = [&] { e.bloqueante.correr([&] { return servicos::fazer_copia(e, "Cópia no fecho de caixa"); }); };
  const double chao_verificar = bench::mediana_ms(verificar);
  const double chao_copia = bench::mediana_ms(copiar, 5);

  std::vector<std::thread> testes;
  for (int i = 0; i < 8; ++i)
    testes.emplace_back([&] {
      try {
        rpc::despachar_rpc(e, "email.testar", {{"para", "cliente@exemplo.ao"}});
      } catch (const Erro&) {
      }
    });
  while (calado.abertas() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the rest reach their queue
  std::printf("%zu email.testar à espera do servidor calado (8 chamadas)\n", calado.abertas());
  const double verificar_ms = ms_de(verificar);
  const double copia_ms = ms_de(copiar);
  std::printf("atualizacao.verificar      %9.1f ms   chão %7.1f ms\n", verificar_ms, chao_verificar);
  std::printf("cópia após fecho (local)   %9.1f ms   chão %7.1f ms\n", copia_ms, chao_copia);
  std::fflush(stdout);

  calado.soltar();
  for (auto& t : testes) t.join();
  std::filesystem::remove_all(pasta);
  return 0;
}

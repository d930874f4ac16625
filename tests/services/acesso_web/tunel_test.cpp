// The tunnel client supervisor, with a shell script as the client.
#include "services/acesso_web/tunel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <mutex>

#include "apoio/erro_de_teste.h"
#include "services/acesso_web/apoio_tunel.h"

namespace mercalo {
namespace {

using acesso_web::instantaneo_tunel;
using teste::esperar_que;

// The waits asked for, in order (the test's own sleep: a few milliseconds).
struct EsperasPedidas {
  std::mutex m;
  std::vector<int64_t> segundos;
};
EsperasPedidas& esperas_pedidas() {
  static EsperasPedidas e;
  return e;
}
void registar_espera(std::chrono::seconds s) {
  {
    std::lock_guard lk(esperas_pedidas().m);
    esperas_pedidas().segundos.push_back(s.count());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
}
std::vector<int64_t> primeiras_esperas(size_t n) {
  std::vector<int64_t> r;
  esperar_que([&] {
    std::lock_guard lk(esperas_pedidas().m);
    r = esperas_pedidas().segundos;
    return r.size() >= n;
  });
  r.resize(std::min(r.size(), n));
  return r;
}

class TunelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard lk(esperas_pedidas().m);
    esperas_pedidas().segundos.clear();
  }
  teste::PastaTemporaria dados;
};

TEST_F(TunelTest, ArgumentosAmbienteEDescritores) {
  teste::ClienteTunelFalso cliente;
  acesso_web::iniciar_tunel(dados.caminho(), "eyJsegredo");
  const pid_t pid = cliente.esperar_execucao(1);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(cliente.argv(pid), "tunnel\n--no-autoupdate\nrun\n");
  EXPECT_NE(cliente.ambiente(pid).find("\nTUNNEL_TOKEN=eyJsegredo\n"), std::string::npos);
  // Once the script has become sleep: /dev/null in and out, the pipe on 2,
  // nothing else inherited, and a process group of its own.
  // While the script becomes sleep, a read of its name can fail for a moment
  // ("No such process"): that read is taken as "not yet".
  ASSERT_TRUE(esperar_que([&] {
    try {
      return teste::ler_ficheiro("/proc/" + std::to_string(pid) + "/comm") == "sleep\n";
    } catch (const std::exception&) {
      return false;
    }
  }));
  const std::string fd = "/proc/" + std::to_string(pid) + "/fd/";
  EXPECT_EQ(std::filesystem::read_symlink(fd + "0"), "/dev/null");
  EXPECT_EQ(std::filesystem::read_symlink(fd + "1"), "/dev/null");
  EXPECT_TRUE(std::filesystem::read_symlink(fd + "2").string().starts_with("pipe:"));
  // sleep's own start (the loader, the locale) holds a descriptor for a moment:
  // the count is read until it settles, and an inherited one never goes away.
  size_t abertos = 0;
  esperar_que([&] {
    abertos = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(fd)) ++abertos;
    return abertos == 3u;
  });
  EXPECT_EQ(abertos, 3u);
  EXPECT_EQ(::getpgid(pid), pid);
  EXPECT_TRUE(instantaneo_tunel().a_correr);

  acesso_web::parar_tunel();
  // Ended and reaped: not even a zombie is left.
  EXPECT_FALSE(teste::processo_existe(pid));
  auto t = instantaneo_tunel();
  EXPECT_FALSE(t.a_correr);
  EXPECT_FALSE(t.ligado);
}

TEST_F(TunelTest, Marcadores) {
  struct Caso {
    std::vector<std::string> linhas;
    bool ligado;
    std::optional<std::string> erro;
  } casos[] = {
      {{"2026 ERR  falhou a ligação  ERR resto"}, false, "falhou a ligação"},
      {{"x ERR antes", "INF Registered tunnel connection connIndex=0 ERR ao lado"}, true, std::nullopt},
      {{"ERR sem espaço antes"}, false, std::nullopt},
      {{"x ERR primeiro", "ERR começa a linha"}, false, "primeiro"},
  };
  for (const auto& c : casos) {
    teste::ClienteTunelFalso cliente(c.linhas);
    acesso_web::iniciar_tunel(dados.caminho(), "eyJx");
    ASSERT_TRUE(esperar_que([&] {
      auto t = instantaneo_tunel();
      return !t.linhas.empty() && t.linhas.front() == c.linhas.back();
    })) << c.linhas.back();
    auto t = instantaneo_tunel();
    EXPECT_EQ(t.ligado, c.ligado) << c.linhas.back();
    EXPECT_EQ(t.erro, c.erro) << c.linhas.back();
  }
}

TEST_F(TunelTest, LinhasGuardadasEMostradas) {
  std::vector<std::string> linhas;
  for (int i = 1; i <= 40; ++i) linhas.push_back("linha " + std::to_string(i));
  const std::string longa = "z ERR " + teste::repetir("é", 494);  // 500 characters
  linhas.push_back(longa);
  teste::ClienteTunelFalso cliente(linhas);
  acesso_web::iniciar_tunel(dados.caminho(), "eyJx");
  ASSERT_TRUE(esperar_que([&] { return instantaneo_tunel().erro.has_value(); }));
  auto guardadas = acesso_web::linhas_guardadas_tunel();
  ASSERT_EQ(guardadas.size(), 40u);
  EXPECT_EQ(guardadas.front(), "linha 2");
  EXPECT_EQ(guardadas.back(), "z ERR " + teste::repetir("é", 294));
  auto t = instantaneo_tunel();
  EXPECT_EQ(t.erro, teste::repetir("é", 494));
  ASSERT_EQ(t.linhas.size(), 12u);
  EXPECT_EQ(t.linhas[0], guardadas.back());
  EXPECT_EQ(t.linhas[1], "linha 40");
  EXPECT_EQ(t.linhas[11], "linha 30");
  // A start clears erro and keeps the lines.
  acesso_web::iniciar_tunel(dados.caminho(), "eyJx");
  EXPECT_FALSE(instantaneo_tunel().erro.has_value());
  EXPECT_FALSE(instantaneo_tunel().linhas.empty());
}

TEST_F(TunelTest, EsperasDepoisDeFalhasEDeExecucoes) {
  acesso_web::definir_espera_tunel(&registar_espera);
  {
    teste::VariavelDeAmbiente sem{"MERCALO_CLOUDFLARED", "/nao/existe/cloudflared"};
    acesso_web::iniciar_tunel(dados.caminho(), "eyJx");
    EXPECT_EQ(primeiras_esperas(6), (std::vector<int64_t>{5, 10, 20, 40, 60, 60}));
    acesso_web::parar_tunel();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the retired thread's last wait
    auto erro = instantaneo_tunel().erro.value_or("");
    EXPECT_TRUE(erro.starts_with("Não foi possível abrir o cloudflared: ")) << erro;
  }
  {
    std::lock_guard lk(esperas_pedidas().m);
    esperas_pedidas().segundos.clear();
  }
  teste::ClienteTunelFalso cliente({}, teste::ClienteTunelFalso::Fim::Sair);
  acesso_web::definir_espera_tunel(&registar_espera);
  acesso_web::iniciar_tunel(dados.caminho(), "eyJx");
  EXPECT_EQ(primeiras_esperas(3), (std::vector<int64_t>{5, 5, 5}));
  acesso_web::parar_tunel();
  // Every run that ended was reaped.
  for (pid_t pid : cliente.pids()) EXPECT_TRUE(esperar_que([&] { return !teste::processo_existe(pid); })) << pid;
}

TEST_F(TunelTest, ExecutavelSoDoDonoENaoAlteravelPorOutros) {
  struct Caso {
    mode_t ficheiro, pasta;
    bool arranca;
  } casos[] = {{0700, 0700, true}, {0720, 0700, false}, {0702, 0700, false}, {0700, 0770, false},
               {0700, 0707, false}};
  acesso_web::definir_espera_tunel(&registar_espera);
  for (const auto& c : casos) {
    teste::ClienteTunelFalso cliente;
    ::chmod(cliente.script().c_str(), c.ficheiro);
    ::chmod(cliente.pasta().c_str(), c.pasta);
    acesso_web::iniciar_tunel(dados.caminho(), "eyJx");
    if (c.arranca) {
      EXPECT_GT(cliente.esperar_execucao(1), 0);
    } else {
      ASSERT_TRUE(esperar_que([&] { return instantaneo_tunel().erro.has_value(); }));
      EXPECT_TRUE(instantaneo_tunel().erro->starts_with("Não foi possível abrir o cloudflared: "));
      EXPECT_TRUE(cliente.pids().empty());
    }
    acesso_web::parar_tunel();
    ::chmod(cliente.pasta().c_str(), 0700);
  }
}

TEST_F(TunelTest, NovoArranqueTerminaOAnteriorQueNaoVoltaAEscrever) {
  teste::ClienteTunelFalso cliente({"arranque"}, teste::ClienteTunelFalso::Fim::DormirComAvisoAoTerminar);
  acesso_web::iniciar_tunel(dados.caminho(), "eyJprimeiro");
  const pid_t primeiro = cliente.esperar_execucao(1);
  ASSERT_TRUE(esperar_que([&] { return !instantaneo_tunel().linhas.empty(); }));
  acesso_web::iniciar_tunel(dados.caminho(), "eyJsegundo");
  const pid_t segundo = cliente.esperar_execucao(2);
  EXPECT_NE(cliente.ambiente(segundo).find("TUNNEL_TOKEN=eyJsegundo\n"), std::string::npos);
  // The first client is ended (its last words are an error line) and reaped.
  EXPECT_TRUE(esperar_que([&] { return !teste::processo_existe(primeiro); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto t = instantaneo_tunel();
  EXPECT_FALSE(t.erro.has_value());
  for (const auto& l : acesso_web::linhas_guardadas_tunel()) EXPECT_EQ(l.find("velho"), std::string::npos) << l;
  EXPECT_TRUE(teste::processo_existe(segundo));

  acesso_web::parar_tunel();
  EXPECT_FALSE(teste::processo_existe(segundo));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(instantaneo_tunel().erro.has_value());
  EXPECT_FALSE(instantaneo_tunel().a_correr);
}

// The program ends (told to, or killed) without stopping the tunnel: its
// client ends with it instead of running on under init.
TEST_F(TunelTest, ClienteTerminaComOPrograma) {
  for (int sinal : {SIGTERM, SIGKILL}) {
    teste::ClienteTunelFalso cliente;
    // The program: a process of its own that starts the tunnel and waits.
    struct Programa {
      pid_t pid = ::fork();
      ~Programa() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    } programa;
    if (programa.pid == 0) {
      acesso_web::iniciar_tunel(dados.caminho(), "eyJx");
      for (;;) ::pause();
    }
    ASSERT_GT(programa.pid, 0);
    const pid_t pid = cliente.esperar_execucao(1);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(teste::processo_vivo(pid));
    ::kill(programa.pid, sinal);
    ::waitpid(programa.pid, nullptr, 0);
    EXPECT_TRUE(esperar_que([&] { return !teste::processo_vivo(pid); })) << "sinal " << sinal;
  }
}

// A client left by an earlier run (named by the pid file, no child of this
// run) is ended before the new one starts; the file then names the new one,
// and goes when the tunnel stops.
TEST_F(TunelTest, ArranqueParaOClienteDeixado) {
  teste::ClienteTunelFalso cliente({}, teste::ClienteTunelFalso::Fim::DormirComAvisoAoTerminar);
  const auto script = std::filesystem::canonical(cliente.script());
  const pid_t deixado = teste::lancar_orfao("'" + script.string() + "' tunnel --no-autoupdate run", cliente.pasta());
  ASSERT_EQ(cliente.esperar_execucao(1), deixado);
  const auto ficheiro = acesso_web::ficheiro_pid_tunel(dados.caminho());
  teste::escrever_ficheiro(ficheiro, std::to_string(deixado) + "\n");

  acesso_web::iniciar_tunel(dados.caminho(), "eyJx");
  const pid_t novo = cliente.esperar_execucao(2);
  EXPECT_FALSE(teste::processo_vivo(deixado));
  EXPECT_TRUE(teste::processo_vivo(novo));
  EXPECT_TRUE(esperar_que([&] { return teste::ler_ficheiro(ficheiro) == std::to_string(novo) + "\n"; }));
  acesso_web::parar_tunel();
  EXPECT_FALSE(std::filesystem::exists(ficheiro));
}

// A pid file naming a process that is not the tunnel client (another
// program, the client's path with other arguments, this very process) leaves
// it alone; the tunnel starts all the same.
TEST_F(TunelTest, PidDeOutroProcessoFicaEmPaz) {
  teste::ClienteTunelFalso cliente({}, teste::ClienteTunelFalso::Fim::DormirComAvisoAoTerminar);
  const auto script = std::filesystem::canonical(cliente.script());
  const pid_t outro = teste::lancar_orfao("exec sleep 30", cliente.pasta());
  const pid_t com_outros_argumentos = teste::lancar_orfao("'" + script.string() + "' tunnel run", cliente.pasta());
  ASSERT_EQ(cliente.esperar_execucao(1), com_outros_argumentos);
  size_t execucoes = 1;
  for (pid_t pid : {outro, com_outros_argumentos, ::getpid()}) {
    ASSERT_TRUE(teste::processo_vivo(pid));
    teste::escrever_ficheiro(acesso_web::ficheiro_pid_tunel(dados.caminho()), std::to_string(pid) + "\n");
    acesso_web::iniciar_tunel(dados.caminho(), "eyJx");
    EXPECT_GT(cliente.esperar_execucao(++execucoes), 0);
    acesso_web::parar_tunel();
    EXPECT_TRUE(teste::processo_vivo(pid)) << pid;
  }
  for (pid_t pid : {outro, com_outros_argumentos}) ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace mercalo

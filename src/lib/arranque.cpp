#include "lib/arranque.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <functional>
#include <thread>

#include "api/servidor.h"
#include "core/erro.h"
#include "core/paragem.h"
#include "http/config_internet.h"
#include "lib/comandos.h"
#include "lib/pastas.h"
#include "lib/porta_janela.h"
#include "rede/config_rede.h"
#include "rede/encaminhar.h"
#include "rede/metodos_rede.h"
#include "rede/servidor_rede.h"
#include "services/acesso_web/acesso_web.h"
#include "services/acesso_web/equipa_conta.h"
#include "services/acesso_web/tunel.h"
#include "lib/restauro.h"
#include "segredos/chave_mestra.h"
#include "services/copias/copias.h"
#include "segredos/segredos.h"
#include "services/fe/envios.h"
#include "services/inteligencia/resumo_tarefa.h"
#include "services/saft/comum.h"
#include "state/postos.h"
#include "web/ficheiros.h"
#include "webhooks/ciclo.h"

namespace mercalo {

namespace {

void relatar(const std::string& prefixo, const std::string& mensagem) { std::cerr << prefixo << mensagem << std::endl; }

bool ha_ecra() {
  auto tem = [](const char* v) { return std::getenv(v) && *std::getenv(v); };
  return tem("DISPLAY") || tem("WAYLAND_DISPLAY");
}

// Each connection and open file takes a descriptor: the soft limit (often
// 1024) is raised to the hard one, so a burst of connections cannot run the
// process out of them.
void elevar_limite_de_ficheiros() {
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) != 0 || limite.rlim_cur >= limite.rlim_max) return;
  limite.rlim_cur = limite.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limite) != 0)
    relatar("Não foi possível elevar o limite de ficheiros abertos: ", std::strerror(errno));
}

// A background task on its own thread. The stop signals stay blocked there
// (threads inherit the mask of their creator): they are for the thread that
// waits for them, and would otherwise end the process abruptly.
void tarefa_de_fundo(std::function<void()> corpo) {
  sigset_t sinais, anteriores;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sinais, &anteriores);
  std::thread(std::move(corpo)).detach();
  pthread_sigmask(SIG_SETMASK, &anteriores, nullptr);
}

int servir_pela_porta(Estado estado, uint16_t porta) {
  // The door serves until the process is told to stop. The stop signals are
  // blocked before the address is announced, so a stop asked for as soon as
  // it is seen is waited for, not taken by the default action.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  auto anterior = porta_antes_do_reinicio(estado->pasta_dados);
  PortaJanela porta_janela(estado, anterior ? anterior->porta : porta, anterior ? anterior->token : std::string());
  std::cout << "Mercalo a servir em " << porta_janela.endereco() << std::endl;
  int sinal = 0;
  sigwait(&sinais, &sinal);
  // Calls waiting on an outside service are cut and answered before the door
  // closes, which waits for every call it is running.
  iniciar_paragem();
  return 0;
}

// The orderly end of either mode (a stop signal, the window closed): the
// database's write-ahead log is copied back into its file and truncated, so
// the file alone holds every commit. A copy another task is making (the
// background checkpoint's) is waited for a moment; a log that a task still
// running holds busy longer is left for the next start.
int terminar_em_ordem(const Estado& estado, int estado_saida) {
  try {
    auto ligacao = estado->pool.obter();
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rc;
    while ((rc = sqlite3_wal_checkpoint_v2(ligacao.conexao().bruto(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                           nullptr)) == SQLITE_BUSY &&
           std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (rc != SQLITE_OK) relatar("O diário da base fica para o próximo arranque: ", sqlite3_errstr(rc));
  } catch (const Erro& e) {
    relatar("O diário da base fica para o próximo arranque: ", e.mensagem());
  }
  return estado_saida;
}

}  // namespace

OpcoesArranque ler_opcoes(int argc, char** argv) {
  OpcoesArranque o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--sem-janela") {
      o.sem_janela = true;
    } else if (a == "--porta" && i + 1 < argc) {
      char* fim = nullptr;
      long p = std::strtol(argv[++i], &fim, 10);
      if (!fim || *fim || p < 0 || p > 65535) throw erro_msg(std::string("Porta inválida: ") + argv[i]);
      o.porta = uint16_t(p);
    } else {
      throw erro_msg("Opção desconhecida: " + a + " (use --sem-janela e --porta N)");
    }
  }
  return o;
}

Estado preparar_arranque(const std::filesystem::path& pasta) {
  criar_pasta_dados(pasta);
  // Before anything in the folder is read or written: a second process on
  // the same folder would run every sender, copy and submission twice.
  trancar_pasta_dados(pasta);
  segredos::carregar_chave_mestra(pasta);
  definir_decifrador_senha([](const std::string& guardada) { return segredos::decifrar_valor(guardada).valor; });
  carregar_config_internet(pasta);
  db::Pool pool = abrir_base_com_restauro(pasta);
  try {
    segredos::cifrar_segredos_guardados(pool);
  } catch (const Erro& e) {
    relatar("Não foi possível cifrar os segredos guardados: ", e.mensagem());
  }

  auto estado = std::make_shared<EstadoApp>(pool);
  estado->pasta_dados = pasta;
  estado->pasta_exportacao = pasta_exportacao_padrao(pasta);
  carregar_posto(*estado, posto_id_do_ficheiro(pasta));
  rede::registar_aplicacao_rede(estado);
  rede::ConfigRede rede = rede::carregar_config_rede(pasta);
  if (rede::e_posto_cliente(rede)) {
    // The number in posto.json is one of the server's workstations, which
    // this computer's own database does not hold: it is kept as it is, not
    // replaced by a local workstation (the server then refuses a number it
    // does not have instead of selling under another till).
    Posto p = posto_atual(*estado);
    p.id = posto_id_do_ficheiro(pasta);
    definir_posto(*estado, p);
  }
  servicos::limpar_copias_interrompidas(*estado);
  if (!estado->pasta_exportacao.empty()) saft::limpar_saft_interrompidos(estado->pasta_exportacao);
  servicos::copia_ao_arrancar(*estado);
  // The electronic-invoicing sender: a pass every 120 seconds, the first 120
  // seconds after start-up. A client workstation of a local-network server
  // leaves the passes to the server.
  estado->tarefas.push_back(std::make_shared<servicos::TarefaEnviosFe>(
      *estado, std::chrono::seconds(120), [cliente = rede::e_posto_cliente(rede)] { return cliente; }));
  // The webhook notices: a pass every 10 seconds on every workstation; a
  // client workstation's passes do nothing.
  estado->tarefas.push_back(webhooks::ciclo_webhooks(*estado));
  // The daily summary e-mail: a check every 300 seconds on every
  // workstation; a client workstation's checks send nothing.
  estado->tarefas.push_back(servicos::tarefa_resumo_email(*estado));
  if (rede.modo == "servidor") {
    try {
      rede::iniciar_servidor_rede(estado, rede);
    } catch (const Erro& e) {
      relatar("Servidor de rede não arrancou: ", e.mensagem());
    }
  }
  // Web access: the tunnel again when a token is stored, then the team of
  // the online account (only an installation with an address under the
  // online service asks for it).
  if (std::holds_alternative<uint16_t>(acesso_web::exigir_servidor_web()))
    tarefa_de_fundo([estado] {
      acesso_web::iniciar_acesso_web(*estado);
      acesso_web::receber_equipa_conta(*estado);
    }); else if (rede::e_posto_cliente(rede)) {
    tarefa_de_fundo([estado] {
      try {
        rede::obter_posto_remoto(*estado);
      } catch (const Erro& e) {
        relatar("Sem ligação ao servidor: ", e.mensagem());
      }
    });
  }
  // The integration API runs where the database is, never on a client workstation.
  if (!rede::e_posto_cliente(rede)) api::arrancar_api(estado);
  return estado;
}

int iniciar_aplicacao(int argc, char** argv, AbrirJanela janela) {
  guardar_argumentos(argc, argv);
  elevar_limite_de_ficheiros();
  web::registar_ficheiros_embutidos(web::ler_ficheiro_embutido);
  try {
    OpcoesArranque opcoes = ler_opcoes(argc, argv);
    // The stop signals are blocked before any thread starts, so every thread
    // inherits the mask: a stop is then waited for by the door (or taken by
    // the window's own thread), never by a background thread whose default
    // action would end the process in the middle of its work.
    sigset_t sinais, anteriores;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sinais, &anteriores);
    Estado estado = preparar_arranque(pasta_dados_padrao());
    // However the program is told to end, the tunnel client ends with it.
    struct ParaOTunel {
      ~ParaOTunel() { acesso_web::parar_tunel(); }
    } para_o_tunel;
    tarefa_de_fundo([estado] { servicos::copia_periodica(estado); });
    if (janela && !opcoes.sem_janela && ha_ecra()) {
      pthread_sigmask(SIG_SETMASK, &anteriores, nullptr);
      if (auto estado_saida = janela(estado)) return terminar_em_ordem(estado, *estado_saida);
    }
    return terminar_em_ordem(estado, servir_pela_porta(estado, opcoes.porta));
  } catch (const Erro& e) {
    std::cerr << "O arranque do Mercalo falhou: " << e.mensagem() << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "O arranque do Mercalo falhou: " << e.what() << std::endl;
  }
  return 1;
}

}  // namespace mercalo

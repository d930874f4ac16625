// Start-up of the real executable against a temporary data directory.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "apoio/http_cru.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/processo.h"
#include "apoio/senhas_de_teste.h"
#include "apoio/servidores_falsos.h"
#include "apoio/sqlite_de_teste.h"
#include "auditoria/abertura.h"
#include "core/json.h"
#include "db/config.h"
#include "db/migracoes.h"
#include "http/cliente.h"
#include "http/ligacao.h"
#include "services/copias/restauro_pedido.h"

namespace mercalo {
namespace {

using teste::PastaTemporaria;
using teste::ProcessoMercalo;

struct Porta {
  uint16_t porta;
  std::string token;
};

Porta ler_porta(const std::filesystem::path& pasta) {
  Json j = Json::parse(teste::ler_ficheiro(pasta / "porta-janela.json"));
  return {j["porta"].get<uint16_t>(), j["token"].get<std::string>()};
}

// A display number with no server (xvfb-run of other tests takes :99 up).
int ecra_sem_servidor() {
  int n = 990;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
         std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
    ++n;
  return n;
}

// A database file with one marker row, standing for a backup copy.
void criar_copia(const std::filesystem::path& caminho, const std::string& marca) {
  sqlite3* db;
  sqlite3_open(caminho.c_str(), &db);
  sqlite3_exec(db, ("CREATE TABLE marca (v TEXT); INSERT INTO marca VALUES ('" + marca + "');").c_str(), nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
}

// The current database with its marker row only in the write-ahead log:
// committed frames that no checkpoint has copied into the file yet.
void criar_base_com_diario(const std::filesystem::path& caminho, const std::string& marca) {
  sqlite3* db;
  sqlite3_open(caminho.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE marca (v TEXT); PRAGMA wal_checkpoint(TRUNCATE);", nullptr,
               nullptr, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_exec(db, ("INSERT INTO marca VALUES ('" + marca + "');").c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A copy whose header is sound but one of its table pages is overwritten:
// its rows still read, only quick_check finds the damage.
void danificar_copia(const std::filesystem::path& caminho) {
  sqlite3* db;
  sqlite3_open(caminho.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE grande (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
               "INSERT INTO grande SELECT zeroblob(600) FROM n;",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::fstream f(caminho, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(3 * 4096 + 100);
  f << std::string(400, '\xff');
}

std::string marca_da_base(const std::filesystem::path& caminho) {
  sqlite3* db;
  sqlite3_open_v2(caminho.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string r;
  if (sqlite3_prepare_v2(db, "SELECT v FROM marca", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    r = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return r;
}

TEST(ArranqueProcesso, PrimeiroArranqueEPortaDoNavegador) {
  PastaTemporaria raiz;
  auto pasta = raiz / "dados" / "ao.doruna.app";
  ProcessoMercalo m(pasta, {"--sem-janela", "--porta", "0"});
  ASSERT_TRUE(m.esperar_saida("Mercalo a servir em http://127.0.0.1:")) << m.erros();

  struct stat st {};
  ASSERT_EQ(::stat(pasta.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(teste::ler_ficheiro(pasta / "mercalo.chave").size(), 32u);
  ASSERT_EQ(::stat((pasta / "porta-janela.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(pasta / "posto.json"));

  Porta p = ler_porta(pasta);
  EXPECT_EQ(p.token.size(), 64u);
  EXPECT_NE(m.saida().find("/#token=" + p.token), std::string::npos);
  std::string base = "http://127.0.0.1:" + std::to_string(p.porta);
  CabecalhosHttp com_token = {{"Authorization", "Bearer " + p.token}};

  struct Caso {
    std::string nome;
    CabecalhosHttp cabecalhos;
    std::string corpo;
    uint16_t estado;
    std::string resposta;
  } casos[] = {
      {"sessão", com_token, R"({"method":"auth.sessao","params":null})", 200, "null"},
      {"erro do serviço", com_token, R"({"method":"posto.obter","params":{}})", 400,
       R"({"erro":"Sessão inválida. Inicie sessão novamente."})"},
      {"método desconhecido", com_token, R"({"method":"nada","params":null})", 400,
       R"({"erro":"Método desconhecido: nada"})"},
      {"sem token", {}, R"({"method":"auth.sessao","params":null})", 401, ""},
      {"token errado", {{"Authorization", "Bearer " + std::string(64, '0')}},
       R"({"method":"auth.sessao","params":null})", 401, ""},
      {"outra origem", {{"Authorization", "Bearer " + p.token}, {"Origin", "http://exemplo.ao"}},
       R"({"method":"auth.sessao","params":null})", 403, ""},
      {"sem params", com_token, R"({"method":"auth.sessao"})", 400, ""},
  };
  for (const auto& c : casos) {
    auto r = pedido_http("POST", base + "/janela/rpc", c.cabecalhos, c.corpo);
    EXPECT_EQ(r.estado, c.estado) << c.nome << ": " << r.corpo;
    if (!c.resposta.empty()) {
      EXPECT_EQ(r.corpo, c.resposta) << c.nome;
    }
  }
  // A page served under another name (DNS rebinding) is refused.
  {
    Ligacao l = abrir_ligacao_http("127.0.0.1", p.porta, 5, false);
    l.escrever("POST /janela/rpc HTTP/1.1\r\nHost: exemplo.ao\r\nAuthorization: Bearer " + p.token +
               "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    std::string resposta;
    char buf[512];
    try {
      for (size_t n; (n = l.ler(buf, sizeof buf)) > 0;) resposta.append(buf, n);
    } catch (const FalhaLigacao&) {
    }
    EXPECT_TRUE(resposta.starts_with("HTTP/1.1 403")) << resposta;
  }
  auto pagina = pedido_http("GET", base + "/");
  EXPECT_EQ(pagina.estado, 200);
  EXPECT_NE(pagina.corpo.find("<title>Mercalo</title>"), std::string::npos);

  EXPECT_EQ(m.terminar(), 0) << m.erros();
  // A second start reads the same key and creates a new token.
  std::string chave = teste::ler_ficheiro(pasta / "mercalo.chave");
  ProcessoMercalo m2(pasta, {"--sem-janela", "--porta", "0"});
  ASSERT_TRUE(m2.esperar_saida("Mercalo a servir em"));
  EXPECT_EQ(teste::ler_ficheiro(pasta / "mercalo.chave"), chave);
  EXPECT_NE(ler_porta(pasta).token, p.token);
}

// A display that names no X server does not stop the program: the page is
// served through the browser door instead.
TEST(ArranqueProcesso, EcraInacessivelServePelaPorta) {
  const int n = ecra_sem_servidor();
  PastaTemporaria raiz;
  auto pasta = raiz / "dados";
  ProcessoMercalo m(pasta, {"--porta", "0"}, {{"DISPLAY", ":" + std::to_string(n)}, {"WAYLAND_DISPLAY", ""}});
  ASSERT_TRUE(m.esperar_saida("Mercalo a servir em http://127.0.0.1:")) << m.erros();
  Porta p = ler_porta(pasta);
  EXPECT_NE(m.saida().find("/#token=" + p.token), std::string::npos);
  auto pagina = pedido_http("GET", "http://127.0.0.1:" + std::to_string(p.porta) + "/");
  EXPECT_EQ(pagina.estado, 200);
  EXPECT_EQ(m.terminar(), 0) << m.erros();
  EXPECT_NE(m.erros().find("Não foi possível abrir a janela (ecrã inacessível)"), std::string::npos)
      << m.erros();
}

// The window's libraries (GTK, WebKit and the speech synthesis WebKit brings)
// are mapped only by a process that opens a window: they come with the
// window's module, which a process without a window never loads. A display
// named in the environment makes the process try (no display answers there).
TEST(ArranqueProcesso, SoUmaJanelaCarregaAsSuasBibliotecas) {
  const std::vector<std::string> da_janela = {"libmercalo_janela.so", "libgtk-3", "libwebkit2gtk", "libjavascriptcoregtk",
                                              "libflite"};
  struct Caso {
    std::vector<std::string> argumentos;
    bool carrega;
  };
  for (const Caso& c : {Caso{{"--sem-janela", "--porta", "0"}, false}, Caso{{"--porta", "0"}, true}}) {
    PastaTemporaria raiz;
    ProcessoMercalo m(raiz / "dados", c.argumentos, {{"DISPLAY", ":" + std::to_string(ecra_sem_servidor())}, {"WAYLAND_DISPLAY", ""}});
    ASSERT_TRUE(m.esperar_saida("Mercalo a servir em")) << m.erros();
    const std::string mapas = teste::ler_ficheiro("/proc/" + std::to_string(m.pid()) + "/maps");
    for (const auto& biblioteca : da_janela) {
      const bool mapeada = mapas.find(biblioteca) != std::string::npos;
      // Only the module itself is sure to be mapped once loaded: the rest is what it links.
      if (!c.carrega || biblioteca == da_janela.front()) {
        EXPECT_EQ(mapeada, c.carrega) << biblioteca << " com " << c.argumentos.front();
      }
    }
    EXPECT_EQ(m.terminar(), 0) << m.erros();
  }
}

// Without the window's module beside the executable the page is served
// through the browser door, with a line that names the missing module.
TEST(ArranqueProcesso, SemOModuloDaJanelaServePelaPorta) {
  PastaTemporaria raiz;
  const auto sozinho = raiz / "mercalo";
  std::filesystem::copy_file(MERCALO_EXECUTAVEL, sozinho);
  ProcessoMercalo m(raiz / "dados", {"--porta", "0"}, {{"DISPLAY", ":" + std::to_string(ecra_sem_servidor())}},
                    sozinho.string());
  ASSERT_TRUE(m.esperar_saida("Mercalo a servir em http://127.0.0.1:")) << m.erros();
  EXPECT_EQ(m.terminar(), 0) << m.erros();
  EXPECT_NE(m.erros().find("Não foi possível abrir a janela ("), std::string::npos) << m.erros();
  EXPECT_NE(m.erros().find("libmercalo_janela.so"), std::string::npos) << m.erros();
  EXPECT_NE(m.erros().find("a página fica na porta do navegador."), std::string::npos) << m.erros();
}

// Every thread of the serving process but the main one, which waits for
// them (the kernel lifts them from its mask during the wait), holds SIGINT
// and SIGTERM blocked, those of the background tasks started before the door
// included: a stop reaches the door's wait and ends the process in order
// (exit 0), never through a thread where its default action would cut the
// process short.
TEST(ArranqueProcesso, TodosOsFiosBloqueiamOsSinaisDeParagem) {
  PastaTemporaria raiz;
  auto pasta = raiz / "dados";
  ProcessoMercalo m(pasta, {"--sem-janela", "--porta", "0"});
  ASSERT_TRUE(m.esperar_saida("Mercalo a servir em http://127.0.0.1:")) << m.erros();
  const unsigned long long paragem = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
  size_t fios = 0;
  for (const auto& fio : std::filesystem::directory_iterator("/proc/" + std::to_string(m.pid()) + "/task")) {
    if (fio.path().filename() == std::to_string(m.pid())) continue;
    const std::string estado = teste::ler_ficheiro(fio.path() / "status");
    const size_t i = estado.find("SigBlk:");
    ASSERT_NE(i, std::string::npos);
    const unsigned long long bloqueados = std::stoull(estado.substr(i + 7), nullptr, 16);
    EXPECT_EQ(bloqueados & paragem, paragem) << fio.path() << ": " << estado.substr(i, 30);
    ++fios;
  }
  EXPECT_GT(fios, 3u);  // the door's, the background tasks' and the workers'
  EXPECT_EQ(m.terminar(), 0) << m.erros();
  // In order: the database's log copied back into its file (the program says
  // why when a task kept it busy).
  std::error_code ec;
  const auto log = std::filesystem::file_size(pasta / "doruna.db-wal", ec);
  EXPECT_TRUE(ec || log == 0) << log << " bytes no diário\n" << m.erros();
}

// A stop while calls wait on a mail server that accepts and never answers
// (each would wait 30 s for every reply, four at a time): the calls on the
// server are cut and those queued behind them never start, every caller is
// answered with a sentence, and the process ends in order (exit 0, the
// database's log copied back) within seconds.
TEST(ArranqueProcesso, ParagemCortaAsChamadasAoServidorDeEmail) {
  using namespace std::chrono_literals;
  teste::ServidorCalado calado;
  PastaTemporaria raiz;
  auto pasta = raiz / "dados";
  std::filesystem::create_directories(pasta);
  auditoria::abrir_base_dados((pasta / "doruna.db").string())
      .obter()
      .executar("INSERT INTO utilizadores (nome, login, senha_hash, perfil, mudar_senha) "
                "VALUES ('Administrador', 'admin', ?, 'ADMIN', 0)",
                {teste::hash_rapido("admin123")});
  ProcessoMercalo m(pasta, {"--sem-janela", "--porta", "0"});
  ASSERT_TRUE(m.esperar_saida("Mercalo a servir em http://127.0.0.1:")) << m.erros();
  const Porta p = ler_porta(pasta);
  const auto rpc = [&](const std::string& metodo, const Json& params, bool fechar = false) {
    return teste::post_json("/janela/rpc", json_compacto(Json{{"method", metodo}, {"params", params}}),
                            "Authorization: Bearer " + p.token + "\r\n" + (fechar ? "Connection: close\r\n" : ""));
  };
  {
    teste::ClienteCru c(p.porta);
    ASSERT_EQ(c.trocar(rpc("auth.login", {{"login", "admin"}, {"senha", "admin123"}})).estado, 200);
    const auto r = c.trocar(rpc("email.configGuardar", {{"servidor", "127.0.0.1"},
                                                        {"porta", calado.porta()},
                                                        {"seguranca", "NENHUMA"},
                                                        {"remetente", "loja@exemplo.ao"},
                                                        {"nome", "Loja"}}));
    ASSERT_EQ(r.estado, 200) << r.corpo;
  }

  // Thirty tests of the settings, each on a connection of its own: four wait
  // on the server, sixteen for the mail lane, ten are refused at once. Every
  // other one asks for its connection to close after the answer, which then
  // goes out through the connection's own thread rather than the worker's.
  constexpr int kChamadas = 30, kAdmitidas = 20;
  std::mutex trinco;
  std::condition_variable respondida;
  std::vector<teste::RespostaCrua> respostas(kChamadas);
  int respondidas = 0;
  std::vector<std::thread> chamadas;
  struct Fim {
    std::function<void()> f;
    ~Fim() { f(); }
  } fim{[&] {
    m.matar();  // only when still running: it then closes every connection
    for (auto& t : chamadas)
      if (t.joinable()) t.join();
  }};
  for (int i = 0; i < kChamadas; ++i)
    chamadas.emplace_back([&, i] {
      teste::ClienteCru c(p.porta, 10min);
      auto r = c.trocar(rpc("email.testar", {{"para", "cliente@exemplo.ao"}}, i % 2 == 1));
      std::lock_guard l(trinco);
      respostas[i] = std::move(r);
      ++respondidas;
      respondida.notify_all();
    });
  ASSERT_TRUE(calado.esperar_ligacoes(4));
  {
    std::unique_lock l(trinco);
    // At least: two answers may come before this wait wakes for the first of them.
    // The checks after the stop tell the refused from any other answer.
    ASSERT_TRUE(respondida.wait_for(l, 2min, [&] { return respondidas >= kChamadas - kAdmitidas; })) << respondidas;
  }

  ::kill(m.pid(), SIGTERM);
  // A bound well below one read limit of the mail server (30 s).
  EXPECT_EQ(m.esperar_fim(10s), 0) << m.erros();
  fim.f();
  const std::string cortada = R"({"erro":"O Mercalo está a fechar: o pedido ao servidor de email foi interrompido."})";
  const std::string recusada = R"({"erro":"Demasiados pedidos à espera do servidor de email: tente daqui a pouco."})";
  int cortadas = 0;
  for (int i = 0; i < kChamadas; ++i) {
    const auto& r = respostas[i];
    EXPECT_EQ(r.estado, 400) << i << ": " << r.corpo;
    if (i % 2 == 1) {
      EXPECT_TRUE(r.fecha()) << i << ": " << r.cabeca;
    }
    if (r.corpo == cortada) ++cortadas;
    else EXPECT_EQ(r.corpo, recusada) << i;
  }
  EXPECT_EQ(cortadas, kAdmitidas);
  // In order: the settings saved before the stop are in the database's file,
  // and its log is copied back.
  EXPECT_NE(teste::texto_sql_em(pasta / "doruna.db", "SELECT valor FROM config WHERE chave = 'email'")
                .find("\"porta\":" + std::to_string(calado.porta())),
            std::string::npos);
  std::error_code ec;
  const auto log = std::filesystem::file_size(pasta / "doruna.db-wal", ec);
  EXPECT_TRUE(ec || log == 0) << log << " bytes no diário";
}

// One process per data folder: a second start on it stops at once with a
// sentence and touches nothing; once the first has ended, a start works.
// The folder and what holds the data or keys are this account's only.
TEST(ArranqueProcesso, UmSoProcessoPorPastaDeDadosEFicheirosPrivados) {
  PastaTemporaria raiz;
  auto pasta = raiz / "dados";
  std::filesystem::create_directories(pasta);
  ::chmod(pasta.c_str(), 0755);  // as an older version left it
  auto modo = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
  };
  {
    ProcessoMercalo primeiro(pasta, {"--sem-janela", "--porta", "0"});
    ASSERT_TRUE(primeiro.esperar_saida("Mercalo a servir em http://127.0.0.1:")) << primeiro.erros();
    const std::string porta = teste::ler_ficheiro(pasta / "porta-janela.json");

    ProcessoMercalo segundo(pasta, {"--sem-janela", "--porta", "0"});
    EXPECT_EQ(segundo.esperar_fim(), 1);
    EXPECT_NE(segundo.erros().find("O Mercalo já está aberto nesta pasta de dados."), std::string::npos)
        << segundo.erros();
    EXPECT_EQ(segundo.saida().find("Mercalo a servir"), std::string::npos);
    EXPECT_EQ(teste::ler_ficheiro(pasta / "porta-janela.json"), porta);

    EXPECT_EQ(modo(pasta), 0700u);
    for (const char* f : {"doruna.db", "doruna.db-wal", "doruna.db-shm", "mercalo.chave"})
      EXPECT_EQ(modo(pasta / f), 0600u) << f;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(pasta / "copias", ec))
      if (e.path().extension() == ".db") {
        EXPECT_EQ(modo(e.path()), 0600u) << e.path();
      }
    EXPECT_EQ(primeiro.terminar(), 0) << primeiro.erros();
  }
  ProcessoMercalo outra_vez(pasta, {"--sem-janela", "--porta", "0"});
  EXPECT_TRUE(outra_vez.esperar_saida("Mercalo a servir em http://127.0.0.1:")) << outra_vez.erros();
  EXPECT_EQ(outra_vez.terminar(), 0) << outra_vez.erros();
}

TEST(ArranqueProcesso, ChaveDanificadaParaOArranque) {
  PastaTemporaria pasta;
  teste::escrever_ficheiro(pasta / "mercalo.chave", std::string(31, 'x'));
  ProcessoMercalo m(pasta.caminho(), {"--sem-janela", "--porta", "0"});
  EXPECT_EQ(m.esperar_fim(), 1);
  EXPECT_NE(m.erros().find("O ficheiro " + (pasta / "mercalo.chave").string() + " está danificado."), std::string::npos)
      << m.erros();
  EXPECT_FALSE(std::filesystem::exists(pasta / "doruna.db"));
}

// Data written by a newer Mercalo: start-up stops with the sentence that
// says so, and the database is left as it was.
TEST(ArranqueProcesso, DadosDeUmMercaloMaisRecente) {
  PastaTemporaria pasta;
  const auto base = pasta / "doruna.db";
  { auditoria::abrir_base_dados(base.string()); }
  const int64_t versao = db::versao_maxima() + 1;
  teste::executar_sql_em(base, "INSERT INTO _migracoes (version, description, success, checksum, execution_time) "
                               "VALUES (" + std::to_string(versao) + ", 'futura', 1, x'00', 1)");
  ProcessoMercalo m(pasta.caminho(), {"--sem-janela", "--porta", "0"});
  EXPECT_EQ(m.esperar_fim(), 1);
  EXPECT_NE(m.erros().find("O arranque do Mercalo falhou: Os dados foram escritos por uma versão mais recente do "
                           "Mercalo (esquema " + std::to_string(versao) + "; este programa vai até " +
                           std::to_string(db::versao_maxima()) +
                           "). Abra-os com essa versão do Mercalo ou uma posterior."),
            std::string::npos)
      << m.erros();
  EXPECT_EQ(m.saida().find("Mercalo a servir"), std::string::npos);
  EXPECT_EQ(teste::texto_sql_em(base, "SELECT MAX(version) FROM _migracoes"), std::to_string(versao));
}

TEST(ArranqueProcesso, OpcaoDesconhecida) {
  PastaTemporaria pasta;
  ProcessoMercalo m(pasta.caminho(), {"--nada"});
  EXPECT_EQ(m.esperar_fim(), 1);
  EXPECT_NE(m.erros().find("Opção desconhecida: --nada"), std::string::npos);
}

struct CasoRestauro {
  std::string nome;
  // Writes restaurar.json's text; may change the pending copy.
  std::function<std::string(const std::filesystem::path& pasta, const std::filesystem::path& copia)> pedido;
  bool restaura;
  std::string linha;  // expected on the standard error stream ("" none)
};

class Restauro : public ::testing::TestWithParam<CasoRestauro> {};

// The master key that the data directory holds, which signs its requests.
const std::string kChaveDosDados(32, 'K');

// The marker of a database: the "marca.teste" setting of a Mercalo database,
// else the row of the bare one's table "marca".
std::string marca_ou_config(const std::filesystem::path& base) {
  std::string r = teste::texto_sql_em(base, "SELECT valor FROM config WHERE chave = 'marca.teste'");
  return r.empty() ? marca_da_base(base) : r;
}

TEST_P(Restauro, PedidoPendente) {
  const auto& caso = GetParam();
  PastaTemporaria raiz;
  auto pasta = raiz / "dados";
  std::filesystem::create_directories(pasta / "copias");
  teste::escrever_ficheiro(pasta / "mercalo.chave", kChaveDosDados);
  std::filesystem::permissions(pasta / "mercalo.chave", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write);
  criar_base_com_diario(pasta / "doruna.db", "antiga");
  ASSERT_GT(std::filesystem::file_size(pasta / "doruna.db-wal"), 32u);
  auto copia = servicos::copia_pendente(pasta);
  {
    db::Pool pool = auditoria::abrir_base_dados(copia.string());
    db::gravar_config(pool, "marca.teste", "restaurada");
  }
  teste::escrever_ficheiro(pasta / "restaurar.json", caso.pedido(pasta, copia));

  ProcessoMercalo m(pasta, {"--sem-janela", "--porta", "0"});
  // A bound against a hang, generous for a loaded machine: a start-up
  // migrates the old database, and a failed restore opens twice.
  ASSERT_TRUE(m.esperar_saida("Mercalo a servir em")) << m.erros();
  m.terminar();
  EXPECT_FALSE(std::filesystem::exists(pasta / "restaurar.json"));
  EXPECT_EQ(marca_ou_config(pasta / "doruna.db"), caso.restaura ? "restaurada" : "antiga");
  EXPECT_EQ(std::filesystem::exists(copia), !caso.restaura);
  // Nothing of the restore's own work is left behind.
  for (const auto& f : std::filesystem::directory_iterator(pasta)) {
    std::string nome = f.path().filename().string();
    EXPECT_TRUE(nome.find("restaur") == std::string::npos) << nome;
  }
  if (caso.linha.empty())
    EXPECT_EQ(m.erros().find("restaur"), std::string::npos) << m.erros();
  else
    EXPECT_NE(m.erros().find(caso.linha), std::string::npos) << m.erros();
  // The outcome is in the audit log of the database in use.
  EXPECT_EQ(teste::texto_sql_em(pasta / "doruna.db",
                                "SELECT acao FROM auditoria WHERE acao LIKE 'RESTAURO_%' ORDER BY id DESC LIMIT 1"),
            caso.restaura ? "RESTAURO_APLICADO" : "RESTAURO_FALHOU");
}

void PrintTo(const CasoRestauro& c, std::ostream* os) { *os << c.nome; }

const std::string kRestauroFalhou = "O restauro da cópia de segurança falhou: Não foi possível restaurar a cópia: ";

// A ledger of applied migrations holding one version whose checksum matches
// no script of this program.
void criar_livro_de_migracoes(const std::filesystem::path& copia, int64_t versao) {
  sqlite3* db;
  sqlite3_open(copia.c_str(), &db);
  sqlite3_exec(db,
               ("CREATE TABLE _migracoes (version BIGINT PRIMARY KEY, description TEXT NOT NULL, installed_on "
                "TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL, checksum BLOB NOT NULL, "
                "execution_time BIGINT NOT NULL); INSERT INTO _migracoes VALUES (" +
                std::to_string(versao) + ", 'outra', '2030-01-01', 1, x'00', 1);")
                   .c_str(),
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A request as this installation writes it, for the file as it now is.
std::string pedido_de(const std::filesystem::path& ficheiro) {
  return json_compacto(
      servicos::pedido_de_restauro(kChaveDosDados, ficheiro, "pen USB", "2026-03-10T09:15:30").value());
}

// The pending copy replaced by another file before the request is written.
std::string pedido_com_copia(const std::filesystem::path& copia, const std::function<void()>& fazer) {
  std::filesystem::remove(copia);
  fazer();
  return pedido_de(copia);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Restauro,
    ::testing::Values(
        CasoRestauro{"DestaInstalacao", [](auto&, auto& copia) { return pedido_de(copia); }, true,
                     "Cópia de segurança restaurada: pen USB"},
        // Any restaurar.json that this installation did not write is refused,
        // whatever it names.
        CasoRestauro{"Plantado",
                     [](auto&, auto& copia) {
                       return json_compacto(Json{{"ficheiro", copia.string()}, {"origem", "pen USB"}});
                     },
                     false, kRestauroFalhou + "o pedido de restauro não foi feito por este Mercalo"},
        CasoRestauro{"NaoJson", [](auto&, auto&) { return std::string("isto não é json"); }, false,
                     kRestauroFalhou + "o pedido de restauro não se lê"},
        CasoRestauro{"ABaseEmUso", [](auto& pasta, auto&) { return pedido_de(pasta / "doruna.db"); }, false,
                     "que não é a cópia que o pedido preparou"},
        CasoRestauro{"NaoESqlite",
                     [](auto&, auto& copia) {
                       return pedido_com_copia(copia, [&] { teste::escrever_ficheiro(copia, std::string(4096, 'x')); });
                     },
                     false, kRestauroFalhou + "o ficheiro não é uma base de dados SQLite"},
        CasoRestauro{"Danificada",
                     [](auto&, auto& copia) {
                       return pedido_com_copia(copia, [&] {
                         criar_copia(copia, "restaurada");
                         danificar_copia(copia);
                       });
                     },
                     false, kRestauroFalhou + "a cópia está danificada ("},
        CasoRestauro{"DeUmMercaloMaisRecente",
                     [](auto&, auto& copia) {
                       return pedido_com_copia(copia, [&] { criar_livro_de_migracoes(copia, 999); });
                     },
                     false,
                     kRestauroFalhou + "a cópia é de uma versão mais recente do Mercalo (esquema 999; este programa "
                                       "vai até " + std::to_string(db::versao_maxima()) + ")"},
        CasoRestauro{"SemAsProteccoes",
                     [](auto&, auto& copia) {
                       teste::executar_sql_em(copia, "DROP TRIGGER trg_doc_assinado_del;");
                       return pedido_de(copia);
                     },
                     false, kRestauroFalhou + "A cópia foi alterada fora do Mercalo: não tem o gatilho trg_doc_assinado_del."},
        // Refused before it takes the database's place, as the opening would refuse it.
        CasoRestauro{"RegistoDasMigracoesAlterado",
                     [](auto&, auto& copia) {
                       teste::executar_sql_em(copia, "UPDATE _migracoes SET checksum = x'00' WHERE version = 1;");
                       return pedido_de(copia);
                     },
                     false,
                     kRestauroFalhou +
                         "O registo das migrações foi alterado fora do Mercalo: tem a migração 1 com uma soma de "
                         "controlo que não é a deste Mercalo."}),
    [](const auto& info) { return info.param.nome; });

}  // namespace
}  // namespace mercalo

namespace mercalo {
namespace {

// In server mode start-up opens the network server; a refusal is reported and
// start-up goes on.
TEST(ArranqueProcesso, ServidorDeRedeQueNaoArranca) {
  teste::PastaTemporaria raiz;
  auto pasta = raiz / "dados";
  std::filesystem::create_directories(pasta);
  teste::escrever_ficheiro(pasta / "rede.json", R"({"modo": "servidor", "porta": 7799, "chave": " 12345 "})");
  teste::ProcessoMercalo m(pasta, {"--sem-janela", "--porta", "0"});
  ASSERT_TRUE(m.esperar_saida("Mercalo a servir em http://127.0.0.1:")) << m.erros();
  EXPECT_NE(m.erros().find("Servidor de rede não arrancou: Defina uma chave de rede com pelo menos 6 caracteres antes "
                           "de abrir o servidor."),
            std::string::npos)
      << m.erros();
}

}  // namespace
}  // namespace mercalo

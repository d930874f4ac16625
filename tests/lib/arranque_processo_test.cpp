// Start-up of the real executable against a temporary data directory.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "apoio/pasta_temporaria.h"
#include "apoio/processo.h"
#include "core/json.h"
#include "http/cliente.h"
#include "http/ligacao.h"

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

// A database file with one marker row, standing for a backup copy.
void criar_copia(const std::filesystem::path& caminho, const std::string& marca) {
  sqlite3* db;
  sqlite3_open(caminho.c_str(), &db);
  sqlite3_exec(db, ("CREATE TABLE marca (v TEXT); INSERT INTO marca VALUES ('" + marca + "');").c_str(), nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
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
  // A display number with no server (xvfb-run of other tests takes :99 up).
  int n = 990;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
         std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
    ++n;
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

TEST(ArranqueProcesso, ChaveDanificadaParaOArranque) {
  PastaTemporaria pasta;
  teste::escrever_ficheiro(pasta / "mercalo.chave", std::string(31, 'x'));
  ProcessoMercalo m(pasta.caminho(), {"--sem-janela", "--porta", "0"});
  EXPECT_EQ(m.esperar_fim(), 1);
  EXPECT_NE(m.erros().find("O ficheiro " + (pasta / "mercalo.chave").string() + " está danificado."), std::string::npos)
      << m.erros();
  EXPECT_FALSE(std::filesystem::exists(pasta / "doruna.db"));
}

TEST(ArranqueProcesso, OpcaoDesconhecida) {
  PastaTemporaria pasta;
  ProcessoMercalo m(pasta.caminho(), {"--nada"});
  EXPECT_EQ(m.esperar_fim(), 1);
  EXPECT_NE(m.erros().find("Opção desconhecida: --nada"), std::string::npos);
}

struct CasoRestauro {
  std::string nome;
  std::function<std::string(const std::filesystem::path& pasta, const std::filesystem::path& copia)> pedido;
  bool restaura;
  std::string linha;  // expected on the standard error stream ("" none)
};

class Restauro : public ::testing::TestWithParam<CasoRestauro> {};

TEST_P(Restauro, PedidoPendente) {
  const auto& caso = GetParam();
  PastaTemporaria raiz;
  auto pasta = raiz / "dados";
  std::filesystem::create_directories(pasta);
  criar_copia(pasta / "doruna.db", "antiga");
  teste::escrever_ficheiro(pasta / "doruna.db-wal", "");  // a stale journal of the old database
  auto copia = raiz / "copia.db";
  criar_copia(copia, "restaurada");
  teste::escrever_ficheiro(pasta / "restaurar.json", caso.pedido(pasta, copia));

  ProcessoMercalo m(pasta, {"--sem-janela", "--porta", "0"});
  ASSERT_TRUE(m.esperar_saida("Mercalo a servir em")) << m.erros();
  m.terminar();
  EXPECT_FALSE(std::filesystem::exists(pasta / "restaurar.json"));
  EXPECT_FALSE(std::filesystem::exists(pasta / "doruna.db-restaurar"));
  EXPECT_EQ(marca_da_base(pasta / "doruna.db"), caso.restaura ? "restaurada" : "antiga");
  EXPECT_EQ(std::filesystem::exists(copia), !caso.restaura);
  if (caso.linha.empty())
    EXPECT_EQ(m.erros().find("restaur"), std::string::npos) << m.erros();
  else
    EXPECT_NE(m.erros().find(caso.linha), std::string::npos) << m.erros();
}

void PrintTo(const CasoRestauro& c, std::ostream* os) { *os << c.nome; }

INSTANTIATE_TEST_SUITE_P(
    Casos, Restauro,
    ::testing::Values(
        CasoRestauro{"ComOrigem",
                     [](auto&, auto& copia) {
                       return json_compacto(Json{{"ficheiro", copia.string()}, {"origem", "pen USB"}});
                     },
                     true, "Cópia de segurança restaurada: pen USB"},
        CasoRestauro{"SemOrigem", [](auto&, auto& copia) { return json_compacto(Json{{"ficheiro", copia.string()}}); },
                     true, ""},
        CasoRestauro{"FicheiroInexistente",
                     [](auto& pasta, auto&) {
                       return json_compacto(Json{{"ficheiro", (pasta / "nao-existe.db").string()}});
                     },
                     false, ""},
        CasoRestauro{"NaoJson", [](auto&, auto&) { return std::string("isto não é json"); }, false, ""},
        CasoRestauro{"Pasta", [](auto& pasta, auto&) { return json_compacto(Json{{"ficheiro", pasta.string()}}); },
                     false, ""}),
    [](const auto& info) { return info.param.nome; });

}  // namespace
}  // namespace mercalo

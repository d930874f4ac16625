// Backup copies and restores in the real executable: a restore asked through
// the page and carried out at the next start, and the process killed in the
// middle of a copy and of a restore.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <thread>

#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/processo.h"
#include "apoio/sqlite_de_teste.h"
#include "auditoria/abertura.h"
#include "core/json.h"
#include "db/migracoes.h"
#include "rpc/despacho.h"
#include "http/cliente.h"
#include "services/copias/copias.h"
#include "services/copias/restauro_pedido.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;
using teste::PastaTemporaria;
using teste::ProcessoMercalo;

const std::vector<std::string> kSemJanela = {"--sem-janela", "--porta", "0"};
const std::string kServindo = "Mercalo a servir em";

// A data directory whose database a start and a stop created.
void instalar(const fs::path& pasta) {
  ProcessoMercalo m(pasta, kSemJanela);
  ASSERT_TRUE(m.esperar_saida(kServindo)) << m.erros();
  EXPECT_EQ(m.terminar(), 0);
}

// Some 60 MB of settings rows, so that copying and checking take a while
// (in a table of the program's own: a restored copy holds no other).
const std::string kEncher =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 15000) "
    "INSERT INTO config SELECT 'enchimento.' || i, hex(randomblob(2000)) FROM n;";

// The marker of a database, a setting.
std::string sql_da_marca(const std::string& marca) {
  return "INSERT OR REPLACE INTO config VALUES ('marca.teste', '" + marca + "');";
}

// Waits until a file that the test names appears, then kills the process.
// Gives whether it appeared before the process was serving.
bool matar_quando(ProcessoMercalo& m, const std::function<bool()>& visto) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limite) {
    if (visto()) {
      m.matar();
      return true;
    }
    if (m.saida().find(kServindo) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  m.matar();
  return false;
}

// A copy being written: a provisional file that has some of it.
bool ha_parcial(const fs::path& pasta) {
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string nome = it->path().filename().string();
    if (nome.starts_with(".mercalo-provisorio-") && !nome.ends_with("-journal") && it->file_size(ec) > 0) return true;
  }
  return false;
}

void base_intacta(const fs::path& base, const std::string& marca) {
  EXPECT_EQ(teste::texto_sql_em(base, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(teste::texto_sql_em(base, "SELECT valor FROM config WHERE chave = 'marca.teste'"), marca);
}

TEST(CopiasProcesso, PedidoDeRestauroPelaPaginaEReinicio) {
  PastaTemporaria raiz;
  const fs::path origem = raiz / "origem", pasta = raiz / "loja";
  instalar(origem);
  teste::executar_sql_em(origem / "doruna.db", sql_da_marca("restaurada"));
  instalar(pasta);
  teste::executar_sql_em(pasta / "doruna.db", sql_da_marca("antiga"));
  teste::escrever_ficheiro(raiz / "texto.db", std::string(5000, 'x'));

  {
    ProcessoMercalo m(pasta, kSemJanela);
    ASSERT_TRUE(m.esperar_saida(kServindo)) << m.erros();
    Json porta = Json::parse(teste::ler_ficheiro(pasta / "porta-janela.json"));
    const std::string url = "http://127.0.0.1:" + std::to_string(porta["porta"].get<int>()) + "/janela/rpc";
    CabecalhosHttp cab = {{"Authorization", "Bearer " + porta["token"].get<std::string>()}};
    auto pedir = [&](const fs::path& f) {
      return pedido_http("POST", url, cab,
                         json_compacto(Json{{"method", "setup.restaurar"}, {"params", {{"ficheiro", f.string()}}}}));
    };
    auto recusado = pedir(raiz / "texto.db");
    EXPECT_EQ(recusado.estado, 400) << recusado.corpo;
    EXPECT_FALSE(fs::exists(pasta / "restaurar.json"));
    auto aceite = pedir(origem / "doruna.db");
    EXPECT_EQ(aceite.estado, 200) << aceite.corpo;
    EXPECT_EQ(Json::parse(aceite.corpo)["reiniciar"], true);
    EXPECT_EQ(m.terminar(), 0);
    base_intacta(pasta / "doruna.db", "antiga");  // nothing changes before the restart
  }
  ProcessoMercalo m(pasta, kSemJanela);
  ASSERT_TRUE(m.esperar_saida(kServindo, std::chrono::seconds(90))) << m.erros();
  EXPECT_EQ(m.terminar(), 0);
  base_intacta(pasta / "doruna.db", "restaurada");
  EXPECT_NE(m.erros().find("Cópia de segurança restaurada: " + (origem / "doruna.db").string()), std::string::npos)
      << m.erros();
  EXPECT_FALSE(fs::exists(pasta / "restaurar.json"));
  EXPECT_FALSE(fs::exists(pasta / "copias" / "restauro-pendente.db"));
}

TEST(CopiasProcesso, MortoAMeioDeUmaCopia) {
  PastaTemporaria raiz;
  const fs::path pasta = raiz / "loja", copias = pasta / "copias";
  instalar(pasta);
  teste::executar_sql_em(pasta / "doruna.db", sql_da_marca("viva") + kEncher);
  fs::remove_all(copias);  // a copy is due at the next start

  ProcessoMercalo m(pasta, kSemJanela);
  ASSERT_TRUE(matar_quando(m, [&] { return ha_parcial(copias); })) << "a cópia acabou antes de ser vista";
  base_intacta(pasta / "doruna.db", "viva");
  EXPECT_TRUE(servicos::listar_copias(copias, "mercalo-").empty());  // nothing half-written counts

  ProcessoMercalo m2(pasta, kSemJanela);
  ASSERT_TRUE(m2.esperar_saida(kServindo, std::chrono::seconds(90))) << m2.erros();
  EXPECT_EQ(m2.terminar(), 0);
  base_intacta(pasta / "doruna.db", "viva");
  auto lista = servicos::listar_copias(copias, "mercalo-");
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_NO_THROW(servicos::verificar_copia(lista[0].caminho));
  EXPECT_TRUE(fs::exists(servicos::marcador_copia(lista[0].caminho)));
  EXPECT_FALSE(ha_parcial(copias));
  EXPECT_EQ(teste::texto_sql_em(lista[0].caminho, "SELECT COUNT(*) FROM config WHERE chave LIKE 'enchimento.%'"),
            "15000");
}

constexpr const char* kVariavelBase = "MERCALO_TESTE_BASE_A_EXPORTAR";
constexpr const char* kVariavelExportacao = "MERCALO_TESTE_PASTA_EXPORTACAO";

// The child: the backup screen's export of the database (sistema.backup)
// into the folder it is given, until it is killed.
TEST(CopiasProcesso, ExportadorFilho) {
  const char* base = std::getenv(kVariavelBase);
  const char* exportacao = std::getenv(kVariavelExportacao);
  if (!base || !exportacao) GTEST_SKIP() << "corre só como processo filho do teste da exportação morta";
  EstadoApp estado(auditoria::abrir_base_dados(base));
  estado.pasta_exportacao = exportacao;
  teste::entrar_como_administrador(estado);
  rpc::executar_rpc(estado, "sistema.backup", nullptr);
}

// Killed in the middle of a backup to the export folder: the next start
// leaves there no file named like a backup and nothing provisional, and
// takes away what earlier versions left from such a cut (an empty file under
// the backup's name, the half-written copy and its journal).
TEST(CopiasProcesso, MortoAMeioDeUmaExportacao) {
  PastaTemporaria raiz;
  const fs::path pasta = raiz / "loja", casa = raiz / "casa", exportacao = casa / "Downloads" / "Mercalo";
  fs::create_directories(casa / "Downloads");
  const std::map<std::string, std::string> ambiente = {{"HOME", casa.string()},
                                                       {"XDG_CONFIG_HOME", (casa / ".config").string()}};
  {
    ProcessoMercalo m(pasta, kSemJanela, ambiente);
    ASSERT_TRUE(m.esperar_saida(kServindo)) << m.erros();
    EXPECT_EQ(m.terminar(), 0);
  }
  teste::executar_sql_em(pasta / "doruna.db", sql_da_marca("viva") + kEncher);
  {
    ProcessoMercalo filho(raiz / "filho", {"--gtest_filter=CopiasProcesso.ExportadorFilho"},
                          {{kVariavelBase, (pasta / "doruna.db").string()}, {kVariavelExportacao, exportacao.string()}},
                          fs::read_symlink("/proc/self/exe").string());
    ASSERT_TRUE(matar_quando(filho, [&] { return ha_parcial(exportacao); })) << "a cópia acabou antes de ser vista";
  }
  auto restos = [&] {
    std::vector<std::string> r;
    for (const auto& f : fs::directory_iterator(exportacao)) r.push_back(f.path().filename().string());
    return r;
  };
  EXPECT_FALSE(restos().empty());
  for (const auto& nome : restos()) EXPECT_FALSE(nome.starts_with("mercalo-copia-")) << nome;
  for (const char* antigo : {"mercalo-copia-20260309-101010.db", "mercalo-copia-20260309-101010.db.parcial",
                             "mercalo-copia-20260309-101010.db.parcial-journal"})
    teste::escrever_ficheiro(exportacao / antigo, std::string(antigo).ends_with(".db") ? "" : "metade");
  teste::escrever_ficheiro(exportacao / "mercalo-copia-20260308-101010.db", "a cópia de outro dia");

  ProcessoMercalo m(pasta, kSemJanela, ambiente);
  ASSERT_TRUE(m.esperar_saida(kServindo, std::chrono::seconds(90))) << m.erros();
  EXPECT_EQ(m.terminar(), 0);
  EXPECT_EQ(restos(), std::vector<std::string>{"mercalo-copia-20260308-101010.db"});
  base_intacta(pasta / "doruna.db", "viva");
}

// Killed while the copy is being put in place (copied, then checked) and
// when the current database has just been set aside: the request stays, so
// the next start carries the restore out (or finds it had stood), says so,
// and the database is whole.
TEST(CopiasProcesso, MortoAMeioDeUmRestauro) {
  for (const std::string ponto : {"doruna.db-restaurar", "doruna.db.antes-do-restauro"}) {
    SCOPED_TRACE(ponto);
    PastaTemporaria raiz;
    const fs::path pasta = raiz / "loja", pendente = servicos::copia_pendente(pasta);
    instalar(pasta);
    teste::executar_sql_em(pasta / "doruna.db", sql_da_marca("restaurada") + kEncher + "VACUUM INTO '" +
                                                    pendente.string() + "';" + sql_da_marca("antiga") +
                                                    "DELETE FROM config WHERE chave LIKE 'enchimento.%';");
    auto pedido = servicos::pedido_de_restauro(teste::ler_ficheiro(pasta / "mercalo.chave"), pendente, "pen",
                                               "2026-03-10T09:15:30");
    ASSERT_TRUE(pedido);
    teste::escrever_ficheiro(pasta / "restaurar.json", json_compacto(*pedido));
    ProcessoMercalo m(pasta, kSemJanela);
    const bool a_meio = matar_quando(m, [&] { return fs::exists(pasta / ponto); });
    if (ponto == "doruna.db-restaurar") {
      ASSERT_TRUE(a_meio) << "o restauro acabou antes de ser visto";
      EXPECT_TRUE(fs::exists(pasta / "restaurar.json"));  // the request outlives the stop
    }
    ProcessoMercalo m2(pasta, kSemJanela);
    ASSERT_TRUE(m2.esperar_saida(kServindo, std::chrono::seconds(90))) << m2.erros();
    EXPECT_EQ(m2.terminar(), 0);
    base_intacta(pasta / "doruna.db", "restaurada");
    EXPECT_NE((m.erros() + m2.erros()).find("Cópia de segurança restaurada: pen"), std::string::npos)
        << m.erros() << m2.erros();
    EXPECT_EQ(teste::texto_sql_em(pasta / "doruna.db",
                                  "SELECT acao FROM auditoria WHERE acao LIKE 'RESTAURO_%' ORDER BY id DESC LIMIT 1"),
              "RESTAURO_APLICADO");
    EXPECT_FALSE(fs::exists(pasta / "restaurar.json"));
    EXPECT_FALSE(fs::exists(pendente));
    for (const auto& f : fs::directory_iterator(pasta))
      EXPECT_EQ(f.path().filename().string().find("restaur"), std::string::npos) << f.path();
  }
}

}  // namespace
}  // namespace mercalo

// The import screen's file methods through the call frame.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/exportacao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;
using teste::ExportacaoDeTeste;

struct MetodosImportar : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::PastaTemporaria pasta;
  // The import methods refuse a session without the right permission, so the tests start as
  // administrator.
  MetodosImportar() { loja.entrar_como_admin(); }

  // Returns the path as text, ready to be a call's parameter. The default name is part of the
  // origin that ExecucaoDoFicheiro expects.
  std::string gravar(const ExportacaoDeTeste& e, const std::string& nome = "DORUNA-exportacao-20261201-1000.doruna") {
    teste::escrever_ficheiro(pasta / nome, e.gzip());
    return (pasta / nome).string();
  }
  // A query without a result reads as 0, which suits the COUNT queries used here.
  int64_t contar(const std::string& sql) { return loja.pool().obter().inteiro(sql).value_or(0); }
};

// One recognised table, one unknown, and two that failed in different ways: tbRecusada through
// tabela's error argument and tbOutra through a closing line written by hand. It is returned
// without concluir(), so the caller decides whether the file is complete.
ExportacaoDeTeste exportacao_com_erros() {
  ExportacaoDeTeste e;
  e.tabela("tbzconfigArmazem", {"IdArmazem", "Nome"}, {Json::array({1, "Central"})})
      .tabela("tbLixo", {"A"}, {Json::array({1}), Json::array({2})})
      .tabela("tbRecusada", {}, {}, std::string("SELECT permission denied"))
      .linha("{\"fim\":\"tbOutra\",\"registos\":0,\"erro\":\"timeout\"}");
  return e;
}

// An incomplete file can still be analysed, and says so with "completo" false. The 3 records are
// the one of tbzconfigArmazem plus the two of tbLixo.
TEST_F(MetodosImportar, AnaliseDoFicheiro) {
  ExportacaoDeTeste e = exportacao_com_erros();
  // The path comes with spaces and double quotes around it, as when pasted from a file manager;
  // they must be stripped before the file is opened.
  Json a = loja.chamar("importar.analisarFicheiro", {{"caminho", "  \"" + gravar(e) + "\" "}});
  EXPECT_EQ(a["tabelas_total"], 3);
  EXPECT_EQ(a["reconhecidas"][0],
            Json({{"conjunto", "armazens"}, {"tabela", "tbzconfigArmazem"}, {"registos", 1}, {"colunas", {"IdArmazem", "Nome"}}}));
  EXPECT_EQ(a["nao_importadas"], Json::parse(R"([{"tabela":"tbLixo","registos":2,"colunas":["A"]}])"));
  EXPECT_EQ(a["ficheiro"], Json({{"origem", "SERVIDOR/DorunaGC"},
                                 {"data", "2026-12-01 10:00:00"},
                                 {"computador", "SERVIDOR"},
                                 {"completo", false},
                                 {"erros", {"tbRecusada: SELECT permission denied", "tbOutra: timeout"}},
                                 {"registos", 3}}));
  // A folder exists but is no file, and gets the same answer as a missing one.
  EXPECT_EQ(loja.erro("importar.analisarFicheiro", {{"caminho", pasta.caminho().string()}}),
            "Ficheiro não encontrado: " + pasta.caminho().string());
}

TEST_F(MetodosImportar, ExecucaoDoFicheiro) {
  ExportacaoDeTeste incompleta = exportacao_com_erros();
  const std::string caminho = gravar(incompleta);
  // What the analysis accepts, the import refuses: without the closing record there is no telling
  // what is missing.
  EXPECT_EQ(loja.erro("importar.executarFicheiro", {{"caminho", caminho}, {"opcoes", Json::object()}}),
            "O ficheiro está incompleto: a exportação não chegou ao fim. Volte a correr o ExportarDORUNA.");
  // The refusal comes before anything is recorded in the history.
  EXPECT_EQ(contar("SELECT count(*) FROM importacoes"), 0);

  ExportacaoDeTeste e = exportacao_com_erros();
  // The same export, now closed: the errors of single tables don't stop the import and become
  // warnings.
  e.concluir();
  Json r = loja.chamar("importar.executarFicheiro", {{"caminho", gravar(e)}, {"opcoes", Json::object()}});
  EXPECT_EQ(r["origem"], "SERVIDOR/DorunaGC (ficheiro DORUNA-exportacao-20261201-1000.doruna)");
  EXPECT_EQ(r["simulacao"], false);
  // The export's own table errors come last, and are not in the stored report.
  const Json& avisos = r["avisos"];
  // Has to stop the test when there are fewer than two, because size() - 2 is unsigned and would
  // wrap round to a huge index.
  ASSERT_GE(avisos.size(), 2u);
  EXPECT_EQ(avisos[avisos.size() - 2], "Tabela não exportada pelo DORUNA: tbRecusada: SELECT permission denied");
  EXPECT_EQ(avisos[avisos.size() - 1], "Tabela não exportada pelo DORUNA: tbOutra: timeout");
  EXPECT_EQ(contar("SELECT count(*) FROM importacoes WHERE relatorio LIKE '%Tabela não exportada%'"), 0);
  // One run is on record, so the refused attempt didn't add its own.
  EXPECT_EQ(contar("SELECT count(*) FROM importacoes"), 1);

  // Without the export's own origin the text is the bare file name.
  ExportacaoDeTeste sem_origem("", "PC");
  sem_origem.concluir();
  // A simulated run, which the report must state.
  Json r2 = loja.chamar("importar.executarFicheiro",
                        {{"caminho", gravar(sem_origem, "b.doruna")}, {"opcoes", {{"simular", true}}}});
  EXPECT_EQ(r2["origem"], "b.doruna");
  EXPECT_EQ(r2["simulacao"], true);
}

TEST_F(MetodosImportar, OpcoesEPermissoes) {
  ExportacaoDeTeste e;
  e.concluir();
  const std::string caminho = gravar(e);
  // Leaving "opcoes" out is an error, not a request for the defaults. The rfind from position 0 is
  // a starts-with test, so the rest of the message is free to change.
  EXPECT_EQ(loja.erro("importar.executarFicheiro", {{"caminho", caminho}}).rfind("Parâmetros inválidos: ", 0), 0u);
  // An empty object asks for every group, imported for real.
  Json r = loja.chamar("importar.executarFicheiro", {{"caminho", caminho}, {"opcoes", Json::object()}});
  EXPECT_EQ(r["simulacao"], false);

  // Replaces the administrator's session, so it has to come after the calls that should succeed.
  loja.entrar_com({"vendas.pos"});
  for (const char* metodo : {"importar.ficheiros", "importar.analisarFicheiro", "importar.executarFicheiro"})
    EXPECT_EQ(loja.erro(metodo, {{"caminho", caminho}, {"opcoes", Json::object()}}),
              "Sem permissão para esta operação.")
        << metodo;
}

// The list may hold other files, so the test searches for its own by name and by its size of 1
// byte.
TEST_F(MetodosImportar, FicheirosDaPastaDeExportacao) {
  teste::escrever_ficheiro(loja.estado().pasta_exportacao / "x.doruna", "x");
  Json lista = loja.chamar("importar.ficheiros");
  bool achado = false;
  for (const Json& f : lista) achado |= f["nome"] == "x.doruna" && f["tamanho"] == 1;
  EXPECT_TRUE(achado) << lista.dump();
}

}  // namespace
}  // namespace mercalo

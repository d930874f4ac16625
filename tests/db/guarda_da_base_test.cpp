// The database is the program's: every table refuses another client's write;
// a trigger, view or index put in by another client never runs inside the
// program, whether it was there at start-up or put in while the program runs;
// the program's own, dropped or altered, are put back; each finding is in the
// audit log for good.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "apoio/base_de_teste.h"
#include "apoio/sqlite_de_teste.h"
#include "core/erro.h"
#include "db/escrita_do_programa.h"
#include "db/esquema.h"
#include "db/guarda_da_base.h"
#include "db/migracoes.h"

namespace mercalo {
namespace guarda {

namespace fs = std::filesystem;

// Runs SQL as another client would, without the program's function (or with
// one of that name that gives 0, so the statement compiles and the barrier's
// own condition decides); gives SQLite's message, "" when it went through.
std::string como_outro_cliente(const std::string& base, const std::string& sql, bool com_funcao_falsa = false) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(base.c_str(), &db), SQLITE_OK);
  if (com_funcao_falsa)
    sqlite3_create_function_v2(
        db, "escrita_do_programa", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }, nullptr, nullptr, nullptr);
  char* erro = nullptr;
  std::string r;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) r = erro ? erro : "?";
  sqlite3_free(erro);
  sqlite3_close(db);
  return r;
}

// The same past the barrier: a client that declares the program's function.
void como_cliente_que_finge(const std::string& base, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(base.c_str(), &db), SQLITE_OK);
  db::declarar_escrita_do_programa(db);
  char* erro = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro), SQLITE_OK) << (erro ? erro : "");
  sqlite3_free(erro);
  sqlite3_close(db);
}

// A trigger that, fired, leaves a mark in the settings.
constexpr const char* kPlantado =
    "CREATE TRIGGER zz_plantado AFTER UPDATE ON utilizadores BEGIN "
    "INSERT OR REPLACE INTO config (chave, valor) VALUES ('plantado', 'disparou'); END;";

int64_t achados(db::Executor& c, const std::string& acao, const std::string& nome) {
  return c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = ? AND registo_id = ? AND selo IS NOT NULL",
                   {acao, nome})
      .value_or(0);
}

bool disparou(db::Executor& c) { return c.inteiro("SELECT 1 FROM config WHERE chave = 'plantado'").has_value(); }

TEST(GuardaDaBase, CadaTabelaRecusaAEscritaDeOutroCliente) {
  teste::BaseDeTeste base;
  std::vector<std::string> tabelas;
  {
    auto c = base.pool().obter();
    auto st = c.consultar(
        "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND name NOT LIKE 'sqlite%' "
        "ORDER BY name");
    while (st.passo()) tabelas.push_back(st.texto(0));
    for (const auto& t : tabelas)
      for (const char* op : {"ins", "upd", "del"}) {
        const std::string nome = "trg_programa_" + t + "_" + op;
        const auto sql = c.texto("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?", {nome});
        ASSERT_TRUE(sql) << nome;
        EXPECT_NE(sql->find("WHEN escrita_do_programa() IS NOT 1"), std::string::npos) << nome;
      }
  }
  ASSERT_GT(tabelas.size(), 80u);
  for (const std::string& t : {std::string("_migracoes"), std::string("fidelizacao_movimentos"),
                               std::string("caixa_sessoes"), std::string("utilizadores"), std::string("config")})
    EXPECT_NE(std::find(tabelas.begin(), tabelas.end(), t), tabelas.end()) << t;
  for (const auto& t : tabelas) {
    const std::string inserir = "INSERT INTO \"" + t + "\" DEFAULT VALUES";
    EXPECT_NE(como_outro_cliente(base.caminho(), inserir), "") << t;
    const std::string recusa = como_outro_cliente(base.caminho(), inserir, true);
    EXPECT_TRUE(recusa == "Os dados do Mercalo só podem ser alterados pelo Mercalo." ||
                recusa == "O registo fiscal só pode ser alterado pelo Mercalo.")
        << t << ": " << recusa;
  }
}

TEST(GuardaDaBase, GatilhoPlantadoComOProgramaParadoNuncaCorre) {
  teste::PastaTemporaria pasta;
  const std::string caminho = (pasta / "doruna.db").string();
  { db::Pool p = db::abrir_base_dados(caminho); }
  como_cliente_que_finge(caminho, "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) "
                                  "VALUES (1, 'Ana', 'ana', 'x', 'ADMIN');");
  EXPECT_EQ(como_outro_cliente(caminho, kPlantado), "");

  db::Pool pool = db::abrir_base_dados(caminho);
  auto c = pool.obter();
  EXPECT_FALSE(c.inteiro("SELECT 1 FROM sqlite_master WHERE name = 'zz_plantado'"));
  c.executar("UPDATE utilizadores SET nome = 'Ana Maria' WHERE id = 1");
  EXPECT_FALSE(disparou(c));
  EXPECT_EQ(achados(c, "ESQUEMA_ALHEIO", "zz_plantado"), 1);
  const auto antes = c.texto("SELECT antes FROM auditoria WHERE acao = 'ESQUEMA_ALHEIO'");
  ASSERT_TRUE(antes);
  EXPECT_NE(antes->find("AFTER UPDATE ON utilizadores"), std::string::npos) << *antes;
}

// Planted while the program runs, the trigger is found at the next write,
// inside or outside a transaction, before it can run.
TEST(GuardaDaBase, GatilhoPlantadoComOProgramaAAndarNuncaCorre) {
  teste::BaseDeTeste base;
  base.pool().obter().executar(
      "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  for (const bool em_transacao : {true, false}) {
    EXPECT_EQ(como_outro_cliente(base.caminho(), kPlantado), "");
    if (em_transacao) {
      auto tx = db::iniciar_transacao(base.pool());
      tx.executar("UPDATE utilizadores SET nome = 'Ana Maria' WHERE id = 1");
      tx.commit();
    } else {
      base.pool().obter().executar("UPDATE utilizadores SET nome = 'Ana' WHERE id = 1");
    }
    auto c = base.pool().obter();
    EXPECT_FALSE(disparou(c)) << em_transacao;
    EXPECT_FALSE(c.inteiro("SELECT 1 FROM sqlite_master WHERE name = 'zz_plantado'")) << em_transacao;
  }
  auto c = base.pool().obter();
  EXPECT_EQ(achados(c, "ESQUEMA_ALHEIO", "zz_plantado"), 2);
}

// Even where the schema's comparison has not run since it changed, SQLite is
// not let to run a trigger the migrations do not make: the statement fails.
TEST(GuardaDaBase, OAutorizadorRecusaOGatilhoQueAComparacaoNaoViu) {
  teste::BaseDeTeste base;
  base.pool().obter().executar(
      "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  EXPECT_EQ(como_outro_cliente(base.caminho(), kPlantado), "");
  auto c = base.pool().obter();
  c.conexao().guarda()->versao_conferida.store(c.inteiro("PRAGMA schema_version").value_or(0));
  try {
    c.executar("UPDATE utilizadores SET nome = 'Ana Maria' WHERE id = 1");
    ADD_FAILURE() << "o gatilho plantado correu";
  } catch (const Erro& e) {
    EXPECT_NE(e.mensagem().find("gatilho que o Mercalo não criou"), std::string::npos) << e.mensagem();
  }
  EXPECT_FALSE(disparou(c));
  EXPECT_EQ(c.texto("SELECT nome FROM utilizadores WHERE id = 1"), "Ana");
}

// The program's own objects, dropped or altered while it was stopped, are put
// back as their migrations make them; a table added is left and recorded once.
TEST(GuardaDaBase, OQueEDoProgramaEReposto) {
  teste::PastaTemporaria pasta;
  const std::string caminho = (pasta / "doruna.db").string();
  { db::Pool p = db::abrir_base_dados(caminho); }
  EXPECT_EQ(como_outro_cliente(caminho,
                               "DROP TRIGGER trg_programa_documentos_del; DROP TRIGGER trg_programa_config_upd; "
                               "DROP VIEW vw_fluxo; CREATE VIEW vw_fluxo AS SELECT 1 AS nada; "
                               "CREATE TABLE notas_do_dono (texto TEXT); CREATE INDEX ix_alheio ON config(valor);"),
            "");
  const db::Esquema esperado = *db::esquema_das_migracoes([] {
    std::set<int64_t> v;
    for (const auto& m : db::migracoes_embutidas()) v.insert(m.versao);
    return v;
  }());
  for (int vez = 0; vez < 2; ++vez) {
    db::Pool pool = db::abrir_base_dados(caminho);
    auto c = pool.obter();
    const auto d = db::comparar_esquemas(db::ler_esquema(c.conexao().bruto()), esperado);
    EXPECT_TRUE(d.em_falta.empty() && d.alterados.empty()) << db::descrever_diferencas(d);
    ASSERT_EQ(d.alheios.size(), 1u) << db::descrever_diferencas(d);
    EXPECT_EQ(d.alheios[0].nome, "notas_do_dono");
    EXPECT_EQ(achados(c, "ESQUEMA_EM_FALTA", "trg_programa_documentos_del"), 1);
    EXPECT_EQ(achados(c, "ESQUEMA_EM_FALTA", "trg_programa_config_upd"), 1);
    EXPECT_EQ(achados(c, "ESQUEMA_ALTERADO", "vw_fluxo"), 1);
    EXPECT_EQ(achados(c, "ESQUEMA_ALHEIO", "ix_alheio"), 1);
    EXPECT_EQ(achados(c, "ESQUEMA_ALHEIO", "notas_do_dono"), 1) << "uma vez, não a cada arranque";
  }
}

}  // namespace guarda
}  // namespace mercalo

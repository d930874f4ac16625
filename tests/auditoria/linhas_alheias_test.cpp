// The program seals only the audit rows it wrote: a row another client put
// in (past the barrier, with the program's function declared) stays without
// a seal, is named by the program's next pass and by every check after, and
// the program's own rows chain over it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "apoio/base_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "auditoria/abertura.h"
#include "auditoria/selo.h"
#include "db/escrita_do_programa.h"
#include "db/migracoes.h"

namespace mercalo::auditoria {
namespace {

// Inserts a row as a client that declares the program's function; gives its id.
int64_t inserir_como_outro(const std::string& base, const std::string& valores) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(base.c_str(), &db), SQLITE_OK);
  db::declarar_escrita_do_programa(db);
  char* erro = nullptr;
  EXPECT_EQ(sqlite3_exec(db, ("INSERT INTO auditoria (id, acao, detalhe) VALUES " + valores).c_str(), nullptr,
                         nullptr, &erro),
            SQLITE_OK)
      << (erro ? erro : "");
  sqlite3_free(erro);
  const int64_t id = sqlite3_last_insert_rowid(db);
  sqlite3_close(db);
  return id;
}

void escrever_pelo_programa(db::Pool& pool, const std::string& detalhe) {
  auto tx = db::iniciar_transacao(pool);
  tx.executar("INSERT INTO auditoria (acao, detalhe) VALUES ('LOGIN', ?)", {detalhe});
  tx.commit();
}

std::optional<std::string> alheia_nomeada(db::Executor& c) {
  return c.texto("SELECT detalhe FROM auditoria WHERE acao = 'AUDITORIA_ALHEIA' AND selo IS NOT NULL ORDER BY id DESC");
}

TEST(LinhasAlheias, NuncaSeladaNomeadaEContornadaPelaCadeia) {
  teste::BaseDeTeste base;
  escrever_pelo_programa(base.pool(), "antes");
  const int64_t alheia = inserir_como_outro(base.caminho(), "(NULL, 'IMPORTAR', 'FT 2025/7')");
  escrever_pelo_programa(base.pool(), "depois");
  escrever_pelo_programa(base.pool(), "mais tarde");

  auto c = base.pool().obter();
  EXPECT_FALSE(c.texto("SELECT selo FROM auditoria WHERE id = ?", {alheia}));
  EXPECT_EQ(alheia_nomeada(c), "A linha n.º " + std::to_string(alheia) +
                                   " do registo de auditoria não foi escrita pelo Mercalo: ficou por selar.");
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'AUDITORIA_ALHEIA'"), 1) << "nomeada uma vez";

  const Verificacao v = verificar_cadeia(base.pool());
  EXPECT_EQ(v.alheias, 1);
  EXPECT_TRUE(v.quebra.is_null()) << v.quebra.dump();
  EXPECT_EQ(v.conferidas, v.total - 1);
  EXPECT_EQ(v.problema.value("id", int64_t(0)), alheia);
  EXPECT_NE(v.problema.value("motivo", std::string()).find("não foi escrita pelo Mercalo"), std::string::npos);
}

// Rows put in with the program stopped: named at start-up and by the check.
TEST(LinhasAlheias, PostasComOProgramaParado) {
  teste::PastaTemporaria pasta;
  const std::string caminho = (pasta / "doruna.db").string();
  {
    db::Pool pool = auditoria::abrir_base_dados(caminho);
    for (int i = 0; i < 3; ++i) escrever_pelo_programa(pool, "linha " + std::to_string(i));
  }
  inserir_como_outro(caminho, "(1000, 'ANULAR', 'FR 2026/2'), (1001, 'AGT_CHAVE', 'Chave')");
  db::Pool pool = auditoria::abrir_base_dados(caminho);
  auto c = pool.obter();
  EXPECT_EQ(alheia_nomeada(c), "As linhas n.º 1000 e 1001 do registo de auditoria não foram escritas pelo Mercalo: "
                               "ficaram por selar.");
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE id IN (1000, 1001) AND selo IS NULL"), 2);
  const Verificacao v = verificar_cadeia(pool);
  EXPECT_EQ(v.alheias, 2);
  EXPECT_TRUE(v.quebra.is_null()) << v.quebra.dump();
}

// A row the program wrote outside a transaction, on a connection not yet
// returned, is the program's: another connection's pass seals it, never names it.
TEST(LinhasAlheias, LinhaDoProgramaForaDeTransacaoNaoEAlheia) {
  teste::BaseDeTeste base;
  auto avulsa = base.pool().obter();
  avulsa.executar("INSERT INTO auditoria (acao, detalhe) VALUES ('EMAIL', 'enviado')");
  escrever_pelo_programa(base.pool(), "outra ligação");
  auto c = base.pool().obter();
  EXPECT_FALSE(alheia_nomeada(c));
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE selo IS NULL"), 0);
  const Verificacao v = verificar_cadeia(base.pool());
  EXPECT_EQ(v.alheias, 0);
  EXPECT_TRUE(v.problema.is_null()) << v.problema.dump();
}

}  // namespace
}  // namespace mercalo::auditoria

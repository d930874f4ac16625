/*
 * Checks which calls are audited and what their rows in the auditoria table hold. A table of cases
 * first asks alvo_auditoria for the target of a method and its params. The other tests run calls
 * on a test shop and read the table back, to see that a change leaves a sealed row, that a call
 * which changes nothing or is refused leaves none, and that a failing row undoes the change. The
 * last one counts the connections borrowed from the pool, since a call must do all its work on
 * one.
 */
#include <gtest/gtest.h>

#include "apoio/sqlite_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "rpc/auditados.h"

namespace mercalo {
namespace {

TEST(Auditados, AlvoDeCadaChamada) {
  // An empty entidade means that no target is expected, and the remaining fields of the case are
  // then not compared. An empty acao means that the target itself names no action.
  struct Caso {
    const char* metodo;
    Json params;
    std::optional<std::string> entidade;
    std::string coluna, campo;
    std::optional<std::string> acao;
  } casos[] = {
      {"fe.guardar", nullptr, "config", "chave", "", std::nullopt},
      {"modo.definir", nullptr, "config", "chave", "", std::nullopt},
      {"tabela.guardar", {{"tabela", "taxas"}}, "taxas_iva", "id", "id", std::nullopt},
      {"tabela.guardar", {{"tabela", "familias"}}, "familias", "id", "id", std::nullopt},
      {"tabela.guardar", {{"tabela", "motivos"}}, std::nullopt, "", "", std::nullopt},
      {"tabela.guardar", {{"tabela", 1}}, std::nullopt, "", "", std::nullopt},
      {"tabela.guardar", Json::array({"taxas"}), std::nullopt, "", "", std::nullopt},
      {"rh.tabelaGuardar", {{"tabela", "funcoes"}}, "rh_funcoes", "id", "id", std::nullopt},
      {"rh.tabelaGuardar", {{"tabela", "taxas"}}, std::nullopt, "", "", std::nullopt},
      {"moedas.guardar", nullptr, "moedas", "codigo", "codigo", std::nullopt},
      {"empresa.guardar", nullptr, "empresa", "id", "", std::nullopt},
      {"api.chaveRevogar", nullptr, "api_chaves", "id", "id", "REVOGAR"},
      {"artigos.eliminar", nullptr, "artigos", "id", "id", "ELIMINAR"},
      {"artigos.listar", nullptr, std::nullopt, "", "", std::nullopt},
  };
  for (const auto& c : casos) {
    auto a = rpc::alvo_auditoria(c.metodo, c.params);
    // Stopping here on a mismatch keeps the dereference of c.entidade below valid: past this line
    // both have a value or neither has.
    ASSERT_EQ(a.has_value(), c.entidade.has_value()) << c.metodo;
    if (!a) continue;
    EXPECT_EQ(a->entidade, *c.entidade) << c.metodo;
    EXPECT_EQ(a->coluna, c.coluna) << c.metodo;
    EXPECT_EQ(a->campo_id, c.campo) << c.metodo;
    EXPECT_EQ(a->acao, c.acao) << c.metodo;
  }
}

TEST(Auditados, PostoGuardarDeixaCriarEAlterarSelados) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  // The newest row is the one with the highest id. The dereference needs at least one row in the
  // table, so this is called after an audited change.
  auto ultima = [&] {
    return *loja.pool().obter().linha(
        "SELECT acao, detalhe, entidade, registo_id, antes, depois, selo FROM auditoria ORDER BY id DESC LIMIT 1");
  };
  auto contar = [&] { return *loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria"); };

  Json r = loja.chamar("posto.guardar", {{"descricao", "Caixa 2"}, {"armazem_id", 1}});
  Json l = ultima();
  EXPECT_EQ(l["acao"], "CRIAR");
  // registo_id is stored as text, so the number the call returned is turned into text before
  // comparing.
  EXPECT_EQ(l["registo_id"], std::to_string(r["id"].get<int64_t>()));
  EXPECT_EQ(l["detalhe"], "Posto «Caixa 2» (n.º 2)");
  EXPECT_FALSE(l["selo"].is_null());

  loja.chamar("posto.guardar", {{"id", 2}, {"descricao", "Caixa B"}, {"armazem_id", 1}});
  l = ultima();
  EXPECT_EQ(l["acao"], "ALTERAR");
  EXPECT_EQ(l["detalhe"], "Posto «Caixa B» (n.º 2): descrição");
  // Only the fields that changed are kept: armazem_id was sent again as 1 and is absent.
  EXPECT_EQ(l["antes"], R"({"descricao":"Caixa 2"})");

  auto n = contar();
  loja.chamar("posto.guardar", {{"id", 2}, {"descricao", "Caixa B"}, {"armazem_id", 1}});
  EXPECT_EQ(contar(), n);  // nothing changed: no row
  loja.erro("posto.guardar", {{"id", 2}, {"descricao", " "}, {"armazem_id", 1}});
  EXPECT_EQ(contar(), n);  // refused: no row
}

// The change and its audit row are one transaction: when the row cannot be
// written, the call fails and the change is undone.
TEST(Auditados, LinhaQueFalhaDesfazAAlteracao) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  // The trigger refuses only audit rows about 'postos', so the failure comes from the audit insert
  // and not from the change. In SQLite, RAISE(ABORT) undoes just the failing statement; taking
  // back the workstation written before it is up to the rollback of the whole transaction.
  teste::mudar_esquema_pelo_teste(loja.pool(),
      "CREATE TRIGGER teste_recusa BEFORE INSERT ON auditoria WHEN NEW.entidade = 'postos' "
      "BEGIN SELECT RAISE(ABORT, 'auditoria recusada'); END;");
  auto postos = [&] { return *loja.pool().obter().inteiro("SELECT COUNT(*) FROM postos"); };
  auto n = postos();
  EXPECT_EQ(loja.erro("posto.guardar", {{"descricao", "Caixa 2"}, {"armazem_id", 1}}),
            "Erro de base de dados: auditoria recusada");
  EXPECT_EQ(postos(), n);
  EXPECT_EQ(loja.erro("posto.guardar", {{"id", 1}, {"descricao", "Outra"}, {"armazem_id", 1}}),
            "Erro de base de dados: auditoria recusada");
  // An update leaves the number of rows as it was, so here the description itself must be read to
  // see that it was undone.
  EXPECT_NE(loja.pool().obter().texto("SELECT descricao FROM postos WHERE id = 1"), "Outra");
}

// One connection for the whole call: the service, its own audit row, the
// frame's row and their seals.
TEST(Auditados, UmaLigacaoPorChamadaELinhasSeladasNaMesmaTransacao) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  auto& pool = loja.pool();
  // The test's own obter() calls borrow connections too. The counter is therefore read right
  // before the call and compared before the next query.
  uint64_t antes = pool.emprestimos();
  loja.chamar("perfis.guardar", {{"descricao", "Armazém"}, {"nivel", 1}});
  EXPECT_EQ(pool.emprestimos() - antes, 1u);
  // The rows with action MIGRACAO are left out, so that the two remaining are those of the call
  // above, in the order they were written.
  Json linhas = pool.obter().linhas("SELECT acao, entidade, selo FROM auditoria WHERE acao <> 'MIGRACAO' ORDER BY id");
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0]["acao"], "PERFIL");  // the service's own row
  EXPECT_EQ(linhas[1]["acao"], "CRIAR");   // the frame's row
  for (const auto& l : linhas) EXPECT_FALSE(l["selo"].is_null());

  // A password hashed before the service's transaction, then the save.
  antes = pool.emprestimos();
  Json r = loja.chamar("utilizadores.guardar",
                       {{"nome", "Ana"}, {"login", "ana"}, {"perfil", "CAIXA"}, {"senha", "uma-senha-boa-1"}});
  EXPECT_EQ(pool.emprestimos() - antes, 1u);
  auto l = pool.obter().linha("SELECT acao, registo_id, selo FROM auditoria ORDER BY id DESC LIMIT 1");
  EXPECT_EQ((*l)["acao"], "CRIAR");
  EXPECT_EQ((*l)["registo_id"], std::to_string(r["id"].get<int64_t>()));
  EXPECT_FALSE((*l)["selo"].is_null());

  // A refused call leaves nothing behind and takes the one connection too.
  antes = pool.emprestimos();
  loja.erro("posto.guardar", {{"id", 1}, {"descricao", " "}, {"armazem_id", 1}});
  EXPECT_EQ(pool.emprestimos() - antes, 1u);
}

}  // namespace
}  // namespace mercalo

// The database is the program's: every table refuses another client's write;
// a trigger, view or index put in by another client never runs inside the
// program, whether it was there at start-up or put in while the program runs,
// under a name of its own, under one of the program's, or under a name of
// SQLite's; the program's own, dropped or altered, are put back; each finding
// is in the audit log for good; an audit row the program writes is sealed
// as it is written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apoio/base_de_teste.h"
#include "apoio/emissao_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/processo.h"
#include "auditoria/abertura.h"
#include "auditoria/selo.h"
#include "apoio/sqlite_de_teste.h"
#include "core/erro.h"
#include "db/escrita_do_programa.h"
#include "db/esquema.h"
#include "db/guarda_da_base.h"
#include "db/migracoes.h"
#include "db/so_leitura.h"
#include "db/vigia_do_esquema.h"
#include "rpc/despacho.h"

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
  { db::Pool p = auditoria::abrir_base_dados(caminho); }
  como_cliente_que_finge(caminho, "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) "
                                  "VALUES (1, 'Ana', 'ana', 'x', 'ADMIN');");
  EXPECT_EQ(como_outro_cliente(caminho, kPlantado), "");

  db::Pool pool = auditoria::abrir_base_dados(caminho);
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

// A trigger put in under a name of its own while the program runs, which the
// connection read with its schema before any write compared it: SQLite is
// not let to compile its writes into a statement; the program takes it out,
// compiles the statement again and writes (a sign-in is never locked out).
TEST(GuardaDaBase, OAutorizadorRecusaOGatilhoQueAComparacaoNaoViu) {
  teste::BaseDeTeste base;
  base.pool().obter().executar(
      "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  EXPECT_EQ(como_outro_cliente(base.caminho(), kPlantado), "");
  auto c = base.pool().obter();
  c.inteiro("SELECT COUNT(*) FROM utilizadores");  // reads the schema again, the planted trigger with it
  c.executar("UPDATE utilizadores SET nome = 'Ana Maria' WHERE id = 1");
  EXPECT_FALSE(disparou(c));
  EXPECT_EQ(c.texto("SELECT nome FROM utilizadores WHERE id = 1"), "Ana Maria");
  EXPECT_FALSE(c.inteiro("SELECT 1 FROM sqlite_master WHERE name = 'zz_plantado'"));
  EXPECT_EQ(achados(c, "ESQUEMA_ALHEIO", "zz_plantado"), 1);
}

// Runs `f` on a connection of another client, and the schema's version (the
// cookie every connection checks) is moved on after it when asked.
template <class F>
void como_outro_cliente_com(const std::string& base, bool mover_versao, F f) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(base.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10'000);
  auto exec = [&](const std::string& sql) {
    char* erro = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro), SQLITE_OK) << sql << ": " << (erro ? erro : "");
    sqlite3_free(erro);
  };
  exec("BEGIN IMMEDIATE");
  f(exec);
  if (mover_versao) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &st, nullptr);
    sqlite3_step(st);
    const int64_t v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    exec("PRAGMA schema_version = " + std::to_string(v + 1));
  }
  exec("COMMIT");
  sqlite3_close(db);
}

std::string literal_sql(const std::string& t) {
  std::string r = "'";
  for (char ch : t) r += ch == '\'' ? std::string("''") : std::string(1, ch);
  return r + "'";
}

// The text of an object changed in sqlite_master itself (writable_schema),
// as a dishonest owner would, leaving the schema's version where it was
// unless asked.
void trocar_texto(const std::string& base, const std::string& nome, const std::string& sql, bool mover_versao) {
  como_outro_cliente_com(base, mover_versao, [&](auto exec) {
    exec("PRAGMA writable_schema = ON");
    exec("UPDATE sqlite_master SET sql = " + literal_sql(sql) + " WHERE name = " + literal_sql(nome));
    exec("PRAGMA writable_schema = OFF");
  });
}

// The program's barrier trigger on the users, with another body under its name.
constexpr const char* kCorpoForjado =
    "CREATE TRIGGER trg_programa_utilizadores_upd BEFORE UPDATE ON utilizadores BEGIN "
    "INSERT OR REPLACE INTO config (chave, valor) VALUES ('plantado', 'disparou'); END";

std::string texto_do_objeto(db::Executor& c, const std::string& nome) {
  return c.texto("SELECT sql FROM sqlite_master WHERE name = ?", {nome}).value_or("");
}

// A trigger of the program's with its text swapped in sqlite_master: read by
// a connection that opens afterwards, or by one that read its schema again
// before the text was put back (with nothing in the schema's version to
// tell). Its body never runs inside the program, in a write of its own or in
// a transaction: every write is compiled from the schema read and compared
// under the lock it writes with.
TEST(GuardaDaBase, OTextoTrocadoSobONomeDoProgramaNuncaCorre) {
  struct Caso {
    const char* nome;
    bool reposto_antes_da_escrita;  // the text put back once the connection read it
    bool em_transacao;
  };
  for (const Caso& caso : {Caso{"numa ligação nova", false, false}, Caso{"numa ligação nova, em transação", false, true},
                           Caso{"lido e reposto antes da escrita", true, false},
                           Caso{"lido e reposto antes da transação", true, true}}) {
    SCOPED_TRACE(caso.nome);
    teste::BaseDeTeste base;
    base.pool().obter().executar(
        "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
    const std::string original = [&] {
      auto l = base.pool().obter();
      return texto_do_objeto(l, "trg_programa_utilizadores_upd");
    }();
    std::vector<db::Ligacao> presas;
    if (caso.reposto_antes_da_escrita) {
      trocar_texto(base.caminho(), "trg_programa_utilizadores_upd", kCorpoForjado, true);
      presas.push_back(base.pool().obter());
      presas.back().inteiro("SELECT COUNT(*) FROM utilizadores");  // reads the forged text
      trocar_texto(base.caminho(), "trg_programa_utilizadores_upd", original, false);
    } else {
      trocar_texto(base.caminho(), "trg_programa_utilizadores_upd", kCorpoForjado, false);
      // Every connection the pool holds is taken: the last one opens now, on the forged text.
      while (presas.size() < 7) presas.push_back(base.pool().obter());
    }
    db::Ligacao& c = presas.back();
    if (caso.em_transacao) {
      auto tx = db::Transacao(std::move(presas.back()));
      tx.executar("UPDATE utilizadores SET nome = 'Ana Maria' WHERE id = 1");
      tx.commit();
    } else {
      c.executar("UPDATE utilizadores SET nome = 'Ana Maria' WHERE id = 1");
    }
    presas.clear();
    auto l = base.pool().obter();
    EXPECT_FALSE(disparou(l));
    EXPECT_EQ(l.texto("SELECT nome FROM utilizadores WHERE id = 1"), "Ana Maria");
    EXPECT_EQ(texto_do_objeto(l, "trg_programa_utilizadores_upd"), original);
    EXPECT_EQ(achados(l, "ESQUEMA_ALTERADO", "trg_programa_utilizadores_upd"), caso.reposto_antes_da_escrita ? 0 : 1);
  }
}

// Another client drops a program's trigger and creates it again with its
// own body, over and over, while the program writes outside transactions
// (sign-ins): never once does the body run inside the program.
TEST(GuardaDaBase, OGatilhoRefeitoEmCicloNuncaCorre) {
  teste::BaseDeTeste base;
  base.pool().obter().executar(
      "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  std::atomic<bool> fim{false};
  std::thread outro([&] {
    sqlite3* db = nullptr;
    sqlite3_open(base.caminho().c_str(), &db);
    sqlite3_busy_timeout(db, 10'000);
    for (int i = 0; i < 400 && !fim; ++i) {
      sqlite3_exec(db, "DROP TRIGGER IF EXISTS trg_programa_utilizadores_upd", nullptr, nullptr, nullptr);
      sqlite3_exec(db, kCorpoForjado, nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
  });
  std::vector<std::thread> escritores;
  std::atomic<int> falhas{0};
  for (int t = 0; t < 2; ++t)
    escritores.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        try {
          base.pool().obter().executar("UPDATE utilizadores SET tentativas = ? WHERE id = 1", {t * 1000 + i});
        } catch (const Erro& e) {
          ++falhas;
          ADD_FAILURE() << e.mensagem();
        }
      }
    });
  for (auto& e : escritores) e.join();
  fim = true;
  outro.join();
  auto c = base.pool().obter();
  EXPECT_FALSE(disparou(c));
  EXPECT_EQ(falhas, 0);
}

// Objects named sqlite_... that SQLite does not make of its own, put in
// through writable_schema (SQLite loads and runs them, and integrity_check
// finds nothing wrong): taken out and named like any other, whether put in
// with the shop stopped or while it runs.
TEST(GuardaDaBase, ObjetosComONomeDoSqliteSaoRetirados) {
  struct Caso {
    const char* nome;
    std::function<void(const std::function<void(const std::string&)>&)> plantar;
  };
  const std::vector<Caso> casos = {
      {"sqlite_zz",
       [](const auto& exec) {
         exec("PRAGMA writable_schema = ON");
         exec("INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('trigger', 'sqlite_zz', "
              "'utilizadores', 0, 'CREATE TRIGGER sqlite_zz AFTER UPDATE ON utilizadores BEGIN INSERT OR REPLACE "
              "INTO config (chave, valor) VALUES (''plantado'', ''disparou''); END')");
         exec("PRAGMA writable_schema = OFF");
       }},
      {"sqlite_vv",
       [](const auto& exec) {
         exec("PRAGMA writable_schema = ON");
         exec("INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('view', 'sqlite_vv', "
              "'sqlite_vv', 0, 'CREATE VIEW sqlite_vv AS SELECT 1 AS um')");
         exec("PRAGMA writable_schema = OFF");
       }},
      {"sqlite_zzidx",
       [](const auto& exec) {
         exec("CREATE UNIQUE INDEX zz_temporario ON documento_pagamentos (modo_codigo, valor)");
         exec("PRAGMA writable_schema = ON");
         exec("UPDATE sqlite_master SET name = 'sqlite_zzidx', sql = 'CREATE UNIQUE INDEX sqlite_zzidx ON "
              "documento_pagamentos (modo_codigo, valor)' WHERE name = 'zz_temporario'");
         exec("PRAGMA writable_schema = OFF");
       }},
  };
  for (const auto& caso : casos)
    for (const bool a_andar : {false, true}) {
      SCOPED_TRACE(std::string(caso.nome) + (a_andar ? " com o programa a andar" : " com o programa parado"));
      teste::PastaTemporaria pasta;
      const std::string caminho = (pasta / "doruna.db").string();
      { db::Pool p = auditoria::abrir_base_dados(caminho); }
      como_cliente_que_finge(caminho, "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) "
                                      "VALUES (1, 'Ana', 'ana', 'x', 'ADMIN');");
      std::optional<db::Pool> pool;
      if (a_andar) pool.emplace(auditoria::abrir_base_dados(caminho));
      como_outro_cliente_com(caminho, a_andar, caso.plantar);
      if (!a_andar) pool.emplace(auditoria::abrir_base_dados(caminho));
      pool->obter().executar("UPDATE utilizadores SET nome = 'Ana Maria' WHERE id = 1");
      auto c = pool->obter();
      EXPECT_FALSE(disparou(c));
      EXPECT_FALSE(c.inteiro("SELECT 1 FROM sqlite_master WHERE name = ?", {std::string(caso.nome)}));
      EXPECT_EQ(achados(c, "ESQUEMA_ALHEIO", caso.nome), 1);
      EXPECT_EQ(c.texto("PRAGMA integrity_check"), "ok");
    }
}

// A file of the release before the guard, opened by this one with such a
// trigger in it: taken out before the migrations run, and named.
TEST(GuardaDaBase, ObjetoComONomeDoSqliteNumaAtualizacao) {
  teste::PastaTemporaria pasta;
  const std::string caminho = (pasta / "doruna.db").string();
  std::filesystem::copy_file(std::filesystem::path(MERCALO_DADOS_TESTE) / "versao_anterior" / "usada.db", caminho);
  como_outro_cliente_com(caminho, true, [](const auto& exec) {
    exec("PRAGMA writable_schema = ON");
    exec("INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('trigger', 'sqlite_zz', "
         "'auditoria', 0, 'CREATE TRIGGER sqlite_zz AFTER INSERT ON auditoria BEGIN INSERT OR REPLACE "
         "INTO config (chave, valor) VALUES (''plantado'', ''disparou''); END')");
    exec("PRAGMA writable_schema = OFF");
  });
  db::Pool pool = auditoria::abrir_base_dados(caminho);
  auto c = pool.obter();
  EXPECT_FALSE(disparou(c));
  EXPECT_FALSE(c.inteiro("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_zz'"));
  EXPECT_EQ(achados(c, "ESQUEMA_ALHEIO", "sqlite_zz"), 1);
}

// An audit row the program writes outside a transaction is sealed in the
// transaction that writes it: sealed as soon as the statement is done,
// before its connection goes back to the pool.
TEST(GuardaDaBase, LinhaDeAuditoriaForaDeTransacaoSaiSelada) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  const int64_t id = c.inserir("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (NULL, 'COPIA_SEGURANCA', 'x')");
  EXPECT_TRUE(c.inteiro("SELECT 1 FROM auditoria WHERE id = ? AND selo IS NOT NULL", {id}));
  EXPECT_EQ(teste::texto_sql_em(base.caminho(), "SELECT selo IS NOT NULL FROM auditoria WHERE id = " + std::to_string(id)),
            "1");
}

// The program's own objects, dropped or altered while it was stopped, are put
// back as their migrations make them; a table added is left and recorded once.
TEST(GuardaDaBase, OQueEDoProgramaEReposto) {
  teste::PastaTemporaria pasta;
  const std::string caminho = (pasta / "doruna.db").string();
  { db::Pool p = auditoria::abrir_base_dados(caminho); }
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
    db::Pool pool = auditoria::abrir_base_dados(caminho);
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

// A trigger another client puts in while the program runs, as a dishonest
// owner would with the sqlite3 shell.
std::string gatilho_de_fora(const std::string& nome) {
  return "CREATE TRIGGER " + nome + " AFTER UPDATE ON utilizadores BEGIN SELECT 1; END";
}

int64_t linhas_de(db::Executor& c, const std::string& entidade) {
  return c.inteiro("SELECT COUNT(*) FROM auditoria WHERE entidade = ?", {entidade}).value_or(0);
}

// A trigger planted while the program runs is met by a save of any kind:
// an audited call (inside the call's transaction, its first write a
// statement of its own or a savepoint), a write of its own, a transaction
// outside any call. It is taken out and recorded, that stays, and the save
// goes through.
TEST(GuardaDaBase, GatilhoPlantadoNuncaFazFalharUmaGravacao) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  struct Caso {
    const char* nome;
    std::string entidade;  // where the save leaves its audit row
    std::function<void(const std::string& n)> gravar;  // a save that changes something, for each n
  };
  using Params = std::function<Json(const std::string&)>;
  const auto chamada = [&](const char* metodo, Params params) {
    return [&loja, metodo, params](const std::string& n) { loja.chamar(metodo, params(n)); };
  };
  const std::vector<Caso> casos = {
      {"cliente", "entidades",
       chamada("entidades.guardar", [](const auto& n) { return Json{{"nome", "Ana Kiala " + n}, {"tipo", "C"}}; })},
      {"artigo", "artigos", chamada("artigos.guardar", [](const auto& n) {
         return Json{{"referencia", "ARZ" + n}, {"descricao", "Arroz"}, {"taxa_iva_id", 1}, {"preco1", 1000}};
       })},
      {"empresa", "empresa", chamada("empresa.guardar", [](const auto& n) {
         return Json{{"nome", "Mercearia Kambas " + n}, {"nif", "5000000000"}, {"localidade", "Huambo"}};
       })},
      {"fidelização", "config", chamada("fidelizacao.configGuardar", [](const auto& n) {
         return Json{{"ativa", true}, {"valor_ponto", 100 + std::stoi(n)}};
       })},
      {"conta da tesouraria", "contas", chamada("tesouraria.contaGuardar", [](const auto& n) {
         return Json{{"descricao", "BAI " + n}, {"tipo", "BANCO"}};
       })},
      {"funcionário", "funcionarios", chamada("rh.funcionarioGuardar", [](const auto& n) {
         return Json{{"nome", "Ana " + n}, {"data_admissao", "2025-01-06"}};
       })},
      {"tabela auxiliar", "familias", chamada("tabela.guardar", [](const auto& n) {
         return Json{{"tabela", "familias"}, {"descricao", "Lacticínios " + n}};
       })},
      {"utilizador", "utilizadores", chamada("utilizadores.guardar", [](const auto& n) {
         return Json{{"nome", "Bento"}, {"login", "bento" + n}, {"perfil", "CAIXA"}, {"senha", "uma-senha-boa-1"}};
       })},
      {"escrita fora de chamada", "fora",
       [&](const std::string&) {
         loja.pool().obter().executar(
             "INSERT INTO auditoria (utilizador_id, acao, detalhe, entidade) VALUES (NULL, 'COPIA_SEGURANCA', 'x', "
             "'fora')");
       }},
      {"transação fora de chamada", "transacao",
       [&](const std::string&) {
         auto tx = db::iniciar_transacao(loja.pool());
         tx.executar(
             "INSERT INTO auditoria (utilizador_id, acao, detalhe, entidade) VALUES (NULL, 'COPIA_SEGURANCA', 'x', "
             "'transacao')");
         tx.commit();
       }},
  };
  int n = 0;
  for (const auto& caso : casos)
    for (const bool ja_lido : {false, true}) {
      SCOPED_TRACE(std::string(caso.nome) + (ja_lido ? ", com o gatilho já lido" : ""));
      const std::string numero = std::to_string(++n);
      const std::string gatilho = "zz_" + numero;
      const int64_t antes = [&] {
        auto c = loja.pool().obter();
        return linhas_de(c, caso.entidade);
      }();
      EXPECT_EQ(como_outro_cliente(loja.pool().caminho(), gatilho_de_fora(gatilho)), "");
      // The connection the save will take reads the schema, the trigger with it.
      if (ja_lido) loja.pool().obter().inteiro("SELECT COUNT(*) FROM utilizadores");
      caso.gravar(numero);
      auto c = loja.pool().obter();
      EXPECT_GT(linhas_de(c, caso.entidade), antes);
      EXPECT_FALSE(c.inteiro("SELECT 1 FROM sqlite_master WHERE name = ?", {gatilho}));
      EXPECT_EQ(achados(c, "ESQUEMA_ALHEIO", gatilho), 1);
    }
}

// Another client drops and creates a trigger over and over while sign-ins,
// saves and reads run: none of them fails, none answers SQLite's English.
TEST(GuardaDaBase, GatilhoRefeitoEmCicloNuncaFazFalharUmaChamada) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  loja.criar_utilizador(teste::NovoUtilizador("ana").com_perfil("ADMIN"));
  std::atomic<int> ciclos{0};
  std::atomic<bool> fim{false};
  std::thread outro([&] {
    sqlite3* db = nullptr;
    sqlite3_open(loja.pool().caminho().c_str(), &db);
    sqlite3_busy_timeout(db, 10'000);
    const std::string criar = gatilho_de_fora("zz_ciclo");
    for (int i = 0; i < 20'000 && !fim; ++i) {
      sqlite3_exec(db, "DROP TRIGGER IF EXISTS zz_ciclo", nullptr, nullptr, nullptr);
      sqlite3_exec(db, criar.c_str(), nullptr, nullptr, nullptr);
      ++ciclos;
    }
    sqlite3_close(db);
  });
  while (ciclos == 0) std::this_thread::yield();
  std::mutex m;
  std::vector<std::string> falhas;
  const auto correr = [&](const std::string& metodo, const std::function<Json(int)>& params) {
    return std::thread([&, metodo, params] {
      for (int i = 0; i < 100; ++i) try {
          rpc::executar_rpc(loja.estado(), metodo, params(i));
        } catch (const Erro& e) {
          std::lock_guard trava(m);
          falhas.push_back(metodo + ": " + e.mensagem());
        }
    });
  };
  std::vector<std::thread> fios;
  for (int t = 0; t < 2; ++t)
    fios.push_back(correr("auth.login", [](int) { return Json{{"login", "ana"}, {"senha", "senha-certa"}}; }));
  fios.push_back(correr("entidades.guardar", [](int i) { return Json{{"nome", "Cliente " + std::to_string(i)}}; }));
  fios.push_back(correr("entidades.listar", [](int) { return Json::object(); }));
  for (auto& f : fios) f.join();
  fim = true;
  outro.join();
  std::string todas;
  for (const auto& f : falhas) todas += "\n" + f;
  EXPECT_TRUE(falhas.empty()) << falhas.size() << " falhas:" << todas;
  EXPECT_GT(ciclos, 1);
}

// The text of a table changed through writable_schema by a plain client
// (no barrier function), the schema's version moved on: the program's
// connections read it at their next statement.
void alterar_tabela(const std::string& base, const std::string& tabela, const std::string& de,
                    const std::string& para) {
  como_outro_cliente_com(base, true, [&](auto exec) {
    exec("PRAGMA writable_schema = ON");
    exec("UPDATE sqlite_master SET sql = replace(sql, " + literal_sql(de) + ", " + literal_sql(para) +
         ") WHERE type = 'table' AND name = " + literal_sql(tabela) + " AND instr(sql, " + literal_sql(de) + ") > 0");
    exec("PRAGMA writable_schema = OFF");
  });
}

// A table's definition altered while the program runs (a DEFAULT, a CHECK,
// NOT NULL, a collation, a type): before any write it is put back as the
// migrations make it, and recorded; a sale is stored as its answer says
// and sign-ins go on. One whose columns changed cannot be put back over its
// rows: writes to it are refused in the user's words naming it, and the
// rest of the shop goes on.
TEST(GuardaDaBase, TabelaAlteradaERepostaOuRecusadaAntesDaEscrita) {
  struct Caso {
    const char* tabela;
    const char* de;
    const char* para;
    bool reposta;
  };
  const Caso casos[] = {
      {"documentos", "estado TEXT NOT NULL DEFAULT 'N'", "estado TEXT NOT NULL DEFAULT 'A'", true},
      {"documentos", "importado INTEGER NOT NULL DEFAULT 0", "importado INTEGER NOT NULL DEFAULT 1", true},
      {"auditoria", "acao TEXT NOT NULL", "acao TEXT NOT NULL CHECK (acao = 'NADA')", true},
      {"documentos", "motivo_anulacao TEXT,", "motivo_anulacao TEXT NOT NULL,", true},
      {"utilizadores", "login TEXT NOT NULL UNIQUE COLLATE NOCASE", "login TEXT NOT NULL UNIQUE COLLATE BINARY",
       true},
      {"documentos", "total INTEGER NOT NULL DEFAULT 0", "total TEXT NOT NULL DEFAULT 0", true},
      {"familias", "descricao TEXT NOT NULL", "nome_novo TEXT NOT NULL", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.tabela) + ": " + caso.para);
    teste::LojaDeEmissao loja;
    loja.criar_utilizador(teste::NovoUtilizador("ana").com_perfil("ADMIN"));
    const std::string original = [&] {
      auto c = loja.pool().obter();
      return texto_do_objeto(c, caso.tabela);
    }();
    ASSERT_NE(original.find(caso.de), std::string::npos) << original;
    alterar_tabela(loja.pool().caminho(), caso.tabela, caso.de, caso.para);
    ASSERT_NE(teste::texto_sql_em(loja.pool().caminho(),
                                  "SELECT instr(sql, " + literal_sql(caso.para) + ") > 0 FROM sqlite_master WHERE "
                                  "name = " + literal_sql(caso.tabela)),
              "0");

    const int64_t familias = *loja.pool().obter().inteiro("SELECT COUNT(*) FROM familias");
    const Json fr = loja.emitir({{"tipo", "FR"},
                                 {"linhas", {teste::LojaDeEmissao::linha(loja.arroz, 1)}},
                                 {"pagamentos", {teste::LojaDeEmissao::pagamento("NU", 1140)}}});
    const int64_t id = fr["documento"]["id"];
    auto c = loja.pool().obter();
    const auto guardado = c.linha("SELECT estado, importado, typeof(total) AS tipo, total FROM documentos WHERE id = ?",
                                  {id});
    ASSERT_TRUE(guardado);
    EXPECT_EQ((*guardado)["estado"], fr["documento"]["estado"]);
    EXPECT_EQ((*guardado)["estado"], "N");
    EXPECT_EQ((*guardado)["importado"], 0);
    EXPECT_EQ((*guardado)["tipo"], "integer");
    EXPECT_EQ((*guardado)["total"], fr["documento"]["total"]);
    EXPECT_TRUE(loja.entrar("ana", "senha-certa").is_object());

    EXPECT_EQ(achados(c, "ESQUEMA_ALTERADO", caso.tabela), 1);
    if (caso.reposta) {
      EXPECT_EQ(texto_do_objeto(c, caso.tabela), original);
      EXPECT_EQ(c.texto("PRAGMA integrity_check"), "ok");
    } else {
      const std::string recusa = loja.erro("tabela.guardar", {{"tabela", caso.tabela}, {"descricao", "Lacticínios"}});
      EXPECT_NE(recusa.find(std::string("A tabela ") + caso.tabela + " foi alterada fora do Mercalo"),
                std::string::npos)
          << recusa;
      EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM familias"), familias);
    }
  }
}

// Rows that do not meet a table's restored definition (written past the
// barrier while it was altered) stay as they are, and the finding counts
// them; the save that found the alteration goes through.
TEST(GuardaDaBase, LinhasForaDaDefinicaoRepostaSaoContadas) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  alterar_tabela(loja.pool().caminho(), "entidades", "nome TEXT NOT NULL", "nome TEXT");
  como_cliente_que_finge(loja.pool().caminho(), "INSERT INTO entidades (nome, tipo) VALUES (NULL, 'C')");
  loja.chamar("entidades.guardar", {{"nome", "Ana Kiala"}, {"tipo", "C"}});
  auto c = loja.pool().obter();
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM entidades WHERE nome = 'Ana Kiala'"), 1);
  EXPECT_EQ(achados(c, "ESQUEMA_ALTERADO", "entidades"), 1);
  EXPECT_EQ(c.texto("SELECT detalhe FROM auditoria WHERE acao = 'ESQUEMA_ALTERADO'"),
            "A tabela entidades foi alterada fora do Mercalo e foi reposta. Ficou como estava 1 linha que não "
            "cumpre a sua definição.");
  // Not "nome IS NULL": SQLite takes the restored NOT NULL at its word there.
  EXPECT_EQ(c.inteiro("SELECT SUM(typeof(nome) = 'null') FROM entidades"), 1);
}

// A view's text swapped through writable_schema is never read through a
// reading connection, one that read the view before (the version moved) or
// one opened after (the version where it was): it is put back and recorded
// before the read; and a connection whose view was compared reads the same
// once the text is put back again without moving the version.
TEST(GuardaDaBase, VistaTrocadaNuncaSeLeNumaLigacaoDeLeitura) {
  for (const bool mover_versao : {true, false}) {
    SCOPED_TRACE(mover_versao ? "versão mudada" : "versão onde estava, numa ligação nova");
    teste::BaseDeTeste base;
    const std::string original = [&] {
      auto c = base.pool().obter();
      return texto_do_objeto(c, "vw_fluxo");
    }();
    const std::string forjada = original +
                                " UNION ALL SELECT 'X', '2026-01-01', '2026-01-01T00:00:00', 1, 'ENTRADA', 99900000, "
                                "NULL, 'x', 'x', 'x', 0, 0";
    const auto saldo = [&](size_t presas) {
      db::SoLeitura so_leitura;
      std::vector<db::Ligacao> ligacoes;
      while (ligacoes.size() < presas) ligacoes.push_back(base.pool().obter());
      EXPECT_TRUE(ligacoes.back().conexao().leitora);
      return ligacoes.back().inteiro("SELECT COALESCE(SUM(valor), 0) FROM vw_fluxo WHERE anulado = 0");
    };
    EXPECT_EQ(saldo(1), 0);
    trocar_texto(base.caminho(), "vw_fluxo", forjada, mover_versao);
    EXPECT_EQ(saldo(mover_versao ? 1 : 3), 0);
    trocar_texto(base.caminho(), "vw_fluxo", original, false);
    EXPECT_EQ(saldo(mover_versao ? 1 : 3), 0);
    auto c = base.pool().obter();
    EXPECT_EQ(texto_do_objeto(c, "vw_fluxo"), original);
    EXPECT_EQ(achados(c, "ESQUEMA_ALTERADO", "vw_fluxo"), 1);
  }
}

// A read transaction already open on a reading connection cannot see the
// mend from its snapshot: the read is refused in the user's words, the view
// is put back and recorded, and the next read is the program's.
TEST(GuardaDaBase, VistaTrocadaNumaLeituraJaAbertaERecusada) {
  teste::BaseDeTeste base;
  const std::string original = [&] {
    auto c = base.pool().obter();
    return texto_do_objeto(c, "vw_fluxo");
  }();
  db::SoLeitura so_leitura;
  const auto saldo = [](db::Executor& l) {
    return l.inteiro("SELECT COALESCE(SUM(valor), 0) FROM vw_fluxo WHERE anulado = 0");
  };
  {
    auto l = base.pool().obter();
    EXPECT_EQ(saldo(l), 0);
  }
  trocar_texto(base.caminho(),
               "vw_fluxo", original + " UNION ALL SELECT 'X', '2026-01-01', '2026-01-01T00:00:00', 1, 'ENTRADA', "
                                      "99900000, NULL, 'x', 'x', 'x', 0, 0",
               true);
  {
    auto leitura = db::iniciar_leitura(base.pool());
    try {
      saldo(leitura);
      ADD_FAILURE() << "leu pela vista trocada";
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), db::kFraseDoEsquemaMudado);
    }
  }
  auto l = base.pool().obter();
  EXPECT_EQ(saldo(l), 0);
  EXPECT_EQ(texto_do_objeto(l, "vw_fluxo"), original);
  EXPECT_EQ(achados(l, "ESQUEMA_ALTERADO", "vw_fluxo"), 1);
}

constexpr const char* kVariavelFilho = "MERCALO_TESTE_AUDITORIA_E_QUEDA";

// The child: writes one audit row outside a transaction, as a backup does,
// and is killed right after the statement, before anything else runs.
TEST(GuardaDaBase, FilhoMortoDepoisDaLinha) {
  const char* caminho = std::getenv(kVariavelFilho);
  if (!caminho) GTEST_SKIP() << "corre só como processo filho";
  db::Pool pool = auditoria::abrir_base_dados(caminho);
  auto c = pool.obter();
  c.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe) VALUES (NULL, 'COPIA_SEGURANCA', 'Cópia feita')");
  std::raise(SIGKILL);
}

// Killed right after the program wrote its row, the shop finds at its next
// start nothing written by anyone else.
TEST(GuardaDaBase, QuedaLogoDepoisDeUmaLinhaNadaDenuncia) {
  teste::BaseDeTeste base;
  {
    teste::ProcessoMercalo filho(base.pasta() / "filho", {"--gtest_filter=GuardaDaBase.FilhoMortoDepoisDaLinha"},
                                 {{kVariavelFilho, base.caminho()}},
                                 std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(filho.esperar_fim(), 128 + 9) << filho.saida() << filho.erros();
  }
  db::Pool reaberta = auditoria::abrir_base_dados(base.caminho());
  auto c = reaberta.obter();
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'COPIA_SEGURANCA' AND selo IS NOT NULL"), 1);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'AUDITORIA_ALHEIA'"), 0);
  const auto v = auditoria::verificar_cadeia(reaberta);
  EXPECT_EQ(v.alheias, 0);
  EXPECT_TRUE(v.quebra.is_null()) << v.quebra.dump();
}

}  // namespace guarda
}  // namespace mercalo

/*
 * Checks how query rows become compact JSON, how transactions begin and end, and how a connection
 * pool behaves when it is full. The JSON tests run SQL on a fresh test database and compare the
 * outcome with literal text, or compare the two ways of producing it: building a Json value and
 * writing text straight from the columns. The transaction tests look at what remains in config
 * after a commit, a rollback or a refused control statement. The last two tests depend on time,
 * since a second transaction and a third connection request have to wait.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "apoio/base_de_teste.h"
#include "core/erro.h"

namespace mercalo {
namespace {

// Each query returns one row, whose text shows the rule for a column type. Keys come out sorted,
// so z, a becomes a, z, and the last column of a repeated name wins: x given as 1, 3 and 5 leaves
// 5. Reals keep a decimal part (7.0, not 7), infinities become null, and a blob is text when its
// bytes are valid UTF-8, null otherwise.
TEST(LinhaJson, TiposDeColuna) {
  teste::BaseDeTeste base;
  struct Caso {
    const char* sql;
    const char* esperado;
  } casos[] = {
      {"SELECT 1.5 AS a, NULL AS b, 'x' AS c, 2 AS d", R"({"a":1.5,"b":null,"c":"x","d":2})"},
      {"SELECT 7.0 AS r", R"({"r":7.0})"},
      {"SELECT 9223372036854775807 AS grande", R"({"grande":9223372036854775807})"},
      {"SELECT 1e999 AS infinito, -1e999 AS menos", R"({"infinito":null,"menos":null})"},
      {"SELECT x'6f6c61' AS blob_texto", R"({"blob_texto":"ola"})"},
      {"SELECT x'ff00' AS blob_binario", R"({"blob_binario":null})"},
      {"SELECT 'ção' AS acentos", R"({"acentos":"ção"})"},
      {"SELECT 1 AS z, 2 AS a", R"({"a":2,"z":1})"},
      {"SELECT 1 AS x, 2 AS x", R"({"x":2})"},
      {"SELECT 1 AS x, 2 AS b, 3 AS x, 4 AS a, 5 AS x", R"({"a":4,"b":2,"x":5})"},
      {"SELECT CAST(3 AS REAL) AS tres", R"({"tres":3.0})"},
  };
  for (const auto& caso : casos) {
    Json r = db::linhas_json(base.pool(), caso.sql);
    // Stops the test on a wrong row count, because the next line reads r[0].
    ASSERT_EQ(r.size(), 1u) << caso.sql;
    EXPECT_EQ(json_compacto(r[0]), caso.esperado) << caso.sql;
  }
}

TEST(LinhaJson, ColunaRealGuardadaComInfinito) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  // A temporary table exists only on the connection that created it, so the query below must go
  // through the same c. Here the infinity comes from a stored value rather than from an
  // expression.
  c.executar_script("CREATE TEMP TABLE t (v REAL); INSERT INTO t VALUES (1e999), (2.25);");
  EXPECT_EQ(json_compacto(c.linhas("SELECT v FROM t ORDER BY rowid")), R"([{"v":null},{"v":2.25}])");
}

// The bound 2 keeps ids 1 and 2, and DESC puts KG first: keys are sorted inside a row, but rows
// keep the order of the query. No rows gives an empty array, not null, while a query that cannot
// be prepared throws Erro.
TEST(LinhaJson, LinhasComArgumentoEOrdem) {
  teste::BaseDeTeste base;
  Json r = db::linhas_json_args(base.pool(), "SELECT id, abreviatura FROM unidades WHERE id <= ? ORDER BY id DESC", 2);
  EXPECT_EQ(json_compacto(r), R"([{"abreviatura":"KG","id":2},{"abreviatura":"UN","id":1}])");
  EXPECT_EQ(db::linhas_json(base.pool(), "SELECT 1 WHERE 0"), Json::array());
  EXPECT_THROW(db::linhas_json(base.pool(), "SELECT * FROM nao_existe"), Erro);
}

// Rows written straight as text give, byte for byte, the text of the same
// rows read as Json and written by json_compacto.
TEST(LinhaJson, TextoDasLinhasIgualAoDoValor) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  // Column x has no declared type, so SQLite stores each value with the type it was written in.
  // The values sit at the edges of number and string formatting: 9007199254740993 is 2^53 + 1,
  // which a double cannot hold, and x'c3' is a UTF-8 lead byte with nothing after it.
  c.executar_script(R"(
    CREATE TEMP TABLE valores (x);
    INSERT INTO valores VALUES (NULL), (0), (-1), (9223372036854775807), (-9223372036854775808),
      (9007199254740993), (123456789), (0.1), (-0.0), (7.0), (1e-7), (1e21), (1e300), (5e-324),
      (1.0 / 3), (-2.5e-300), (1e999), (-1e999), ('Açúcar «bom» 🍚'), ('aspas " e \ barra / fim'),
      (' ' || char(127) || char(8232) || char(65279)), (x'6f6c61'), (x'ff00'), (x'c3'), (''),
      ('linha' || char(10) || 'tab' || char(9) || 'cr' || char(13) || 'bs' || char(8) || 'ff' || char(12));
  )");
  struct Caso {
    const char* nome;
    const char* sql;
  } casos[] = {
      {"valores de cada tipo", "SELECT x, typeof(x) AS tipo, rowid AS n FROM valores ORDER BY rowid"},
      {"cada carácter ASCII, os de controlo também",
       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 127) "
       "SELECT char(i) AS c, 'a' || char(i) || 'b' AS meio, i FROM n"},
      {"nomes por ordem, repetidos e com aspas",
       "SELECT 1 AS z, 2 AS \"a\"\"b\", 3 AS \"c\\d\", 4 AS z, 'ção' AS \"preço\""},
      {"montantes em cêntimos", "SELECT 114000000 AS total, -1500 AS desconto, 9007199254740992 AS maximo, NULL AS iva"},
      {"uma linha de uma tabela do sistema", "SELECT * FROM unidades ORDER BY id"},
      {"nenhuma linha", "SELECT 1 AS a WHERE 0"},
  };
  for (const auto& caso : casos) {
    const Json valor = c.linhas(caso.sql);
    const db::LinhasJson texto = c.linhas_texto(caso.sql, {});
    EXPECT_EQ(texto.texto, json_compacto(valor)) << caso.nome;
    // The text form carries its own row count, which must agree with the array size, zero rows
    // included.
    EXPECT_EQ(texto.quantas, valor.size()) << caso.nome;
  }
}

// Members written beside a row's columns land where a map puts them, and one
// named as a column takes its place, as assigning it to linha_json() would.
TEST(LinhaJson, MembrosJuntosAsColunasComoNumMapa) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  // Columns b, d and f leave gaps, so the cases can place a member before the first column (a),
  // between two (c, e), after the last (g) or on top of one (b, f).
  const std::string sql = "SELECT 1 AS b, 'x' AS d, 2.5 AS f";
  struct Caso {
    std::vector<std::pair<std::string, Json>> membros;  // in key order
  } casos[] = {
      {{}},
      {{{"a", 0}}},
      {{{"c", "meio"}, {"e", nullptr}}},
      {{{"g", {{"z", 1}, {"a", 2}}}}},
      {{{"b", Json::array({1, 2})}, {"f", "substituído"}}},
      {{{"a", 1}, {"b", 2}, {"bb", 3}, {"d", 4}, {"z", 5}}},
  };
  for (const auto& caso : casos) {
    const std::string nome = Json(caso.membros).dump();
    auto st = c.consultar(sql);
    // Both forms read the row this single step stops on, so they start from the same columns.
    ASSERT_TRUE(st.passo());
    Json esperado = st.linha_json();
    std::vector<std::string> textos;
    for (const auto& [chave, valor] : caso.membros) {
      // Assignment inserts a new key or replaces the column's value. With b and f given, the row
      // becomes {"b":[1,2],"d":"x","f":"substituído"}.
      esperado[chave] = valor;
      textos.push_back(json_compacto(valor));
    }
    std::vector<db::MembroJson> membros;
    // Runs once textos is complete, so that vector no longer grows while members are built from
    // its strings.
    for (size_t i = 0; i < textos.size(); ++i) membros.push_back({caso.membros[i].first, textos[i]});
    std::string texto;
    st.escrever_linha_json(texto, membros);
    EXPECT_EQ(texto, json_compacto(esperado)) << nome;
  }
}

// A statement kept by the connection reads its columns again once the
// schema changes under it: "*" then stands for more columns.
TEST(LinhaJson, ColunasSeguemOEsquemaDaInstrucaoGuardada) {
  teste::BaseDeTeste base;
  auto c = base.pool().obter();
  c.executar_script("CREATE TEMP TABLE t (b, d); INSERT INTO t VALUES (2, 4);");
  const std::string sql = "SELECT * FROM t";
  const auto ler = [&] {
    std::vector<std::string> r{json_compacto(c.linhas(sql)), json_compacto(*c.linha(sql)),
                               c.linhas_texto(sql, {}).texto};
    // The same text while it runs: a statement of its own.
    auto st = c.consultar(sql);
    // Leaves st in the middle of its run, so the linha call below meets the same SQL text already
    // in use and must not disturb the row st stands on.
    EXPECT_TRUE(st.passo());
    r.push_back(json_compacto(*c.linha(sql)));
    r.push_back(json_compacto(st.linha_json()));
    return r;
  };
  // linhas, linha, linhas_texto, then linha and linha_json of two statements of the same text.
  const auto esperado = [](const std::string& linha) {
    return std::vector<std::string>{"[" + linha + "]", linha, "[" + linha + "]", linha, linha};
  };
  // This first read has to come before the ALTER, so that the connection already holds the
  // statement when the schema changes.
  EXPECT_EQ(ler(), esperado(R"({"b":2,"d":4})"));
  // The table order becomes b, d, a, c while the output is sorted, so names or positions
  // remembered from the two-column table would give a different text.
  c.executar_script("ALTER TABLE t ADD COLUMN a DEFAULT 1; ALTER TABLE t ADD COLUMN c DEFAULT 3;");
  EXPECT_EQ(ler(), esperado(R"({"a":1,"b":2,"c":3,"d":4})"));
}

// Each block's end destroys its transaction. The first gets there without commit, so its row is
// gone; the second has committed, so its row stays.
TEST(Transacao, SemCommitDesfazEComCommitGuarda) {
  teste::BaseDeTeste base;
  {
    auto tx = db::iniciar_transacao(base.pool());
    tx.executar("INSERT INTO config (chave, valor) VALUES ('t.a', '1')");
  }
  {
    auto tx = db::iniciar_transacao(base.pool());
    tx.executar("INSERT INTO config (chave, valor) VALUES ('t.b', '2')");
    tx.commit();
  }
  auto c = base.pool().obter();
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM config WHERE chave = 't.a'"), 0);
  EXPECT_EQ(c.texto("SELECT valor FROM config WHERE chave = 't.b'"), "2");
}

// Transaction control statements are kept prepared by the connection: one
// refused leaves its statement ready for the next use.
TEST(Transacao, ControloRecusadoDeixaAInstrucaoProntaParaAProxima) {
  teste::BaseDeTeste base;
  auto ligacao = base.pool().obter();
  db::Conexao& c = ligacao.conexao();
  // With no transaction open, SQLite refuses all three. The loop below then uses the same texts
  // successfully.
  for (const char* sem_transacao : {"COMMIT", "ROLLBACK", "RELEASE transacao"})
    EXPECT_THROW(c.controlar(sem_transacao), Erro) << sem_transacao;
  // Round 0 rolls back and round 1 commits, so only t.controlo1 remains. Releasing the savepoint
  // does not make the insert permanent: the outer ROLLBACK still undoes it.
  for (int i = 0; i < 2; ++i) {
    c.controlar("BEGIN");
    EXPECT_THROW(c.controlar("BEGIN"), Erro);  // already in one
    c.controlar("SAVEPOINT transacao");
    c.executar("INSERT INTO config (chave, valor) VALUES (?, '1')", {"t.controlo" + std::to_string(i)});
    c.controlar("RELEASE transacao");
    c.controlar(i == 0 ? "ROLLBACK" : "COMMIT");
    EXPECT_FALSE(c.em_transacao());
  }
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM config WHERE chave LIKE 't.controlo%'"), 1);
  EXPECT_EQ(c.texto("SELECT chave FROM config WHERE chave LIKE 't.controlo%'"), "t.controlo1");
}

TEST(Transacao, SegundaEsperaPelaPrimeira) {
  teste::BaseDeTeste base;
  auto tx1 = std::make_unique<db::Transacao>(db::iniciar_transacao(base.pool()));
  tx1->executar("INSERT INTO config (chave, valor) VALUES ('t.primeira', '1')");
  // The commit must come from another thread, as this one is blocked starting tx2 until tx1 ends.
  std::thread libertar([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tx1->commit();
  });
  auto inicio = std::chrono::steady_clock::now();
  auto tx2 = db::iniciar_transacao(base.pool());
  auto espera = std::chrono::steady_clock::now() - inicio;
  libertar.join();
  // The clock starts after the thread is launched, so part of its 200 ms sleep may already have
  // passed; 150 leaves room for that.
  EXPECT_GE(espera, std::chrono::milliseconds(150));
  EXPECT_EQ(tx2.texto("SELECT valor FROM config WHERE chave = 't.primeira'"), "1");
}

TEST(Pool, EsperaPorLigacaoLivreEFalhaComDbAoFimDoPrazo) {
  teste::PastaTemporaria pasta;
  db::ConfigPool cfg;
  cfg.max_conexoes = 2;
  // Keeps the wait short: with a and b holding both connections, the third request fails after
  // about 100 ms.
  cfg.espera_ms = 100;
  db::Pool pool((pasta / "p.db").string(), cfg);
  auto a = pool.obter();
  auto b = pool.obter();
  try {
    pool.obter();
    FAIL();
  } catch (const Erro& e) {
    EXPECT_EQ(e.tipo(), Erro::Tipo::Db);
  }
  { auto tmp = std::move(b); }
  // Moving b into tmp, which dies at once, gives its connection back. With a still held, one of
  // the two places is free and this request succeeds.
  EXPECT_NO_THROW(pool.obter());
}

}  // namespace
}  // namespace mercalo

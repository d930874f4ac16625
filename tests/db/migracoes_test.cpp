/*
 * Checks what happens to a database file when it is opened: a new one gets the built-in migrations
 * and its seed rows, a current one is left alone, and an altered or unreadable one is refused.
 * Tests that need a damaged or older file prepare it through a separate connection, close that,
 * and then go through auditoria::abrir_base_dados, which brings the file up to date or throws
 * Erro. Expected ledger values come from db::migracoes_embutidas(), so most checks follow the list
 * as it grows, while a few name fixed versions that must stay in step with it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "apoio/base_de_teste.h"
#include "auditoria/abertura.h"
#include "core/cripto.h"
#include "core/erro.h"
#include "db/conexao.h"
#include "db/escrita_do_programa.h"
#include "db/migracoes.h"

namespace mercalo {
namespace {

using teste::BaseDeTeste;
using teste::PastaTemporaria;

// Runs raw SQL on a file behind the pool's back, as another program would
// (one that declares the program's function, past the write barrier).
void sql_direto(const std::string& caminho, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(caminho.c_str(), &db), SQLITE_OK);
  db::declarar_escrita_do_programa(db);
  char* erro = nullptr;
  // Runs the statements separated by semicolons in turn and stops at the first that fails; those
  // before it stay committed unless the script opened a transaction.
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro);
  // Copied before sqlite3_free releases the text; the pointer stays null when the script succeeds.
  std::string msg = erro ? erro : "";
  sqlite3_free(erro);
  sqlite3_close(db);
  // Checked only after the close, so a failing script does not leave the file open for the rest of
  // the test.
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

TEST(Migracoes, BaseNovaRecebeTodasComLedgerCompleto) {
  BaseDeTeste base;
  auto c = base.pool().obter();
  // Numbers may have gaps; every built-in script is applied once.
  const auto& embutidas = db::migracoes_embutidas();
  // Holds only while the built-in list is in ascending order; the loop below, which pairs it with
  // rows sorted by version, needs the same.
  EXPECT_EQ(db::versao_maxima(), embutidas.back().versao);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM _migracoes WHERE success = 1"), int64_t(embutidas.size()));
  EXPECT_EQ(c.inteiro("SELECT MIN(version) FROM _migracoes"), 1);
  EXPECT_EQ(c.inteiro("SELECT MAX(version) FROM _migracoes"), embutidas.back().versao);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM _migracoes WHERE execution_time < 0"), 0);
  // Each checksum is the SHA-384 of the built-in script.
  auto st = c.consultar("SELECT version, checksum, description FROM _migracoes ORDER BY version");
  for (const auto& m : db::migracoes_embutidas()) {
    ASSERT_TRUE(st.passo());
    EXPECT_EQ(st.inteiro(0), m.versao);
    EXPECT_EQ(st.bytes(1), sha384(m.sql));
    // 384 bits are 48 bytes: the raw digest is stored, where hexadecimal text would take 96.
    EXPECT_EQ(st.bytes(1).size(), 48u);
    EXPECT_EQ(st.texto(2), m.descricao);
  }
  EXPECT_EQ(c.texto("SELECT description FROM _migracoes WHERE version = 16"), "utilizadores permissoes");
  // The journal mode is kept in the file, but the three settings after it belong to each
  // connection, so they are read on one lent by the pool.
  EXPECT_EQ(c.texto("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(c.inteiro("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(c.inteiro("PRAGMA recursive_triggers"), 1);
  EXPECT_EQ(c.inteiro("PRAGMA synchronous"), 1);  // NORMAL
}

TEST(Migracoes, ReabrirNaoAplicaNada) {
  BaseDeTeste base;
  // The time of installation and the duration are compared too: a migration applied again would
  // show there even if its version stayed the same.
  auto antes = base.pool().obter().linhas("SELECT version, installed_on, execution_time FROM _migracoes");
  db::Pool outra = auditoria::abrir_base_dados(base.caminho());
  EXPECT_EQ(outra.obter().linhas("SELECT version, installed_on, execution_time FROM _migracoes"), antes);
}

// One way of spoiling a good ledger. The SQL is run on a database already migrated, and the last
// field chooses which of the two refusals is expected; cases that omit it get 0.
struct CasoLedger {
  const char* nome;
  const char* sql;
  // How far above this program's newest migration the ledger goes (0: not above).
  int64_t acima = 0;
};

// Found by googletest through the namespace of the type; without it a failing case would be
// printed as raw bytes.
void PrintTo(const CasoLedger& c, std::ostream* os) { *os << c.nome; }

class LedgerInvalido : public ::testing::TestWithParam<CasoLedger> {};

// Opens a good database, spoils its ledger, and expects the next opening to throw with the schema
// as it was.
TEST_P(LedgerInvalido, FalhaComMigracaoSemTocarNaBase) {
  PastaTemporaria pasta;
  std::string caminho = (pasta / "doruna.db").string();
  { db::Pool p = auditoria::abrir_base_dados(caminho); }
  sql_direto(caminho, GetParam().sql);
  // A table no migration knows: an opening that rebuilt or replaced the file would lose it, and
  // the comparison at the end would show it.
  sql_direto(caminho, "CREATE TABLE marca (x); INSERT INTO marca VALUES (1);");
  std::string esquema_antes;
  {
    // A plain pool, since the audited opening is the one expected to refuse this file.
    db::Pool p(caminho);
    esquema_antes = json_compacto(p.obter().linhas("SELECT name, sql FROM sqlite_master ORDER BY name"));
  }
  try {
    auditoria::abrir_base_dados(caminho);
    // Records the failure and returns from the test; it throws nothing, so the handler below does
    // not see it.
    FAIL() << "devia falhar";
  } catch (const Erro& e) {
    EXPECT_EQ(e.tipo(), Erro::Tipo::Migracao);
    // Being newer wins over being unfinished: the case two versions above has success 0 and still
    // expects this message, with the newest version plus 2.
    if (GetParam().acima) {
      // Written by a newer Mercalo: said in the user's words.
      const int64_t versao = db::versao_maxima() + GetParam().acima;
      EXPECT_EQ(e.mensagem(), "Os dados foram escritos por uma versão mais recente do Mercalo (esquema " +
                                  std::to_string(versao) + "; este programa vai até " +
                                  std::to_string(db::versao_maxima()) +
                                  "). Abra-os com essa versão do Mercalo ou uma posterior.");
    } else {
      // An edited ledger: said in the user's words, naming it; the cause kept for the logs.
      EXPECT_EQ(e.mensagem().rfind("O registo das migrações foi alterado fora do Mercalo: ", 0), 0u) << e.mensagem();
      // rfind with position 0 can only match at the start, so this is a test of the prefix.
      EXPECT_EQ(e.causa().rfind("migration ", 0), 0u) << e.causa();
    }
  }
  db::Pool p(caminho);
  EXPECT_EQ(json_compacto(p.obter().linhas("SELECT name, sql FROM sqlite_master ORDER BY name")), esquema_antes);
}

// The fixed numbers depend on the built-in list: 5, 48 and 49 must exist, or the statements change
// nothing and the opening succeeds, and 50 must remain a gap. The newer versions are computed from
// the maximum, so they survive new migrations.
INSTANTIATE_TEST_SUITE_P(
    Casos, LedgerInvalido,
    ::testing::Values(
        CasoLedger{"UmaVersaoMaisRecente",
                   "INSERT INTO _migracoes (version, description, success, checksum, execution_time) "
                   "SELECT MAX(version) + 1, 'futura', 1, x'00', 1 FROM _migracoes",
                   1},
        CasoLedger{"MuitoMaisRecente",
                   "INSERT INTO _migracoes (version, description, success, checksum, execution_time) "
                   "SELECT MAX(version) + 900, 'futura', 1, x'00', 1 FROM _migracoes",
                   900},
        // A newer Mercalo that stopped half-way through its own migration.
        CasoLedger{"MaisRecenteAMeio",
                   "INSERT INTO _migracoes (version, description, success, checksum, execution_time) "
                   "SELECT MAX(version) + 2, 'futura', 0, x'00', 1 FROM _migracoes",
                   2},
        // A number this program skipped, below its newest: not a newer program.
        CasoLedger{"VersaoEmFaltaNoMeio",
                   "INSERT INTO _migracoes (version, description, success, checksum, execution_time) "
                   "VALUES (50, 'desconhecida', 1, x'00', 1)"},
        CasoLedger{"ChecksumDiferente", "UPDATE _migracoes SET checksum = x'0102' WHERE version = 5"},
        CasoLedger{"SucessoFalso", "UPDATE _migracoes SET success = 0 WHERE version = 49"},
        CasoLedger{"SucessoFalsoComFalta",
                   "DELETE FROM _migracoes WHERE version = 49; UPDATE _migracoes SET success = 0 WHERE version = 48"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(Migracoes, FicheiroQueNaoESqliteFalhaComDbEFicaIntacto) {
  PastaTemporaria pasta;
  auto caminho = pasta / "doruna.db";
  // SQLite's header takes the first 100 bytes, so the text is longer than that for the engine to
  // read a whole header and reject it.
  std::string lixo = "isto não é uma base de dados SQLite, é apenas texto qualquer com mais de cem bytes "
                     "para que o cabeçalho seja lido e recusado pelo motor.\n";
  teste::escrever_ficheiro(caminho, lixo);
  try {
    auditoria::abrir_base_dados(caminho.string());
    FAIL() << "devia falhar";
  } catch (const Erro& e) {
    EXPECT_EQ(e.tipo(), Erro::Tipo::Db);
    EXPECT_EQ(e.mensagem(), "Erro de base de dados: file is not a database");
  }
  EXPECT_EQ(teste::ler_ficheiro(caminho), lixo);
  // The refusal must come before the switch to the write-ahead log, which would leave this file
  // beside the original.
  EXPECT_FALSE(std::filesystem::exists(pasta / "doruna.db-wal"));
}

TEST(Migracoes, PastaInexistenteFalhaComDb) {
  PastaTemporaria pasta;
  try {
    // SQLite creates a missing file but not a missing folder, so the opening itself fails.
    auditoria::abrir_base_dados((pasta / "nao-existe" / "doruna.db").string());
    FAIL();
  } catch (const Erro& e) {
    EXPECT_EQ(e.tipo(), Erro::Tipo::Db);
  }
}

TEST(Migracoes, SementesDaBaseNova) {
  BaseDeTeste base;
  auto c = base.pool().obter();
  struct Caso {
    const char* sql;
    Json esperado;
  };
  // Rows are compared as JSON: the order of keys does not matter but that of rows does, hence the
  // ORDER BY where several are expected.
  const Caso casos[] = {
      {"SELECT id, descricao, armazem_id, serie_prefixo FROM postos",
       Json::parse(R"([{"armazem_id":1,"descricao":"Posto#1","id":1,"serie_prefixo":""}])")},
      {"SELECT id, nome, nif FROM entidades", Json::parse(R"([{"id":1,"nif":"999999999","nome":"Consumidor Final"}])")},
      {"SELECT codigo FROM perfis ORDER BY codigo", Json::parse(R"([{"codigo":"ADMIN"},{"codigo":"CAIXA"},{"codigo":"GESTOR"}])")},
      {"SELECT codigo FROM moedas ORDER BY codigo",
       Json::parse(R"([{"codigo":"AOA"},{"codigo":"CNY"},{"codigo":"EUR"},{"codigo":"USD"},{"codigo":"ZAR"}])")},
      {"SELECT COUNT(*) AS n FROM tipos_documento", Json::parse(R"([{"n":24}])")},
      {"SELECT valor FROM config WHERE chave = 'fe.produto'", Json::parse(R"([{"valor":"Mercalo"}])")},
      {"SELECT valor FROM config WHERE chave = 'seguranca.tentativas'", Json::parse(R"([{"valor":"5"}])")},
      {"SELECT abreviatura FROM unidades ORDER BY id",
       Json::parse(R"([{"abreviatura":"UN"},{"abreviatura":"KG"},{"abreviatura":"LT"},{"abreviatura":"CX"},{"abreviatura":"MT"},{"abreviatura":"SV"},{"abreviatura":"H"},{"abreviatura":"DIA"},{"abreviatura":"MES"},{"abreviatura":"PAR"},{"abreviatura":"M2"},{"abreviatura":"PCT"}])")},
  };
  for (const auto& caso : casos) EXPECT_EQ(c.linhas(caso.sql), caso.esperado) << caso.sql;
  // Seeding leaves no audit rows apart from those of the migrations themselves.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao <> 'MIGRACAO'"), 0);
  Json opcoes = Json::parse(*c.texto("SELECT opcoes FROM postos WHERE id = 1"));
  EXPECT_EQ(opcoes["formato"], "ticket");
  EXPECT_EQ(opcoes["vias"], 1);
}

}  // namespace
}  // namespace mercalo

namespace mercalo {
namespace {

// A row no connection of the program wrote (here a pool of its own, as
// another program would have) is never sealed at the opening: it is named.
TEST(Migracoes, AbrirNomeiaLinhasQueOProgramaNaoEscreveu) {
  teste::BaseDeTeste base;
  // The temporary pool closes at the end of the statement, before the audited opening begins.
  db::Pool(base.caminho()).obter().executar("INSERT INTO auditoria (acao, detalhe) VALUES ('X', 'por selar')");
  db::Pool outra = auditoria::abrir_base_dados(base.caminho());
  auto c = outra.obter();
  // The foreign row keeps its empty seal; what the opening adds is a sealed row of its own that
  // reports it.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE selo IS NULL AND acao = 'X'"), 1);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'AUDITORIA_ALHEIA' AND selo IS NOT NULL"), 1);
}

}  // namespace
}  // namespace mercalo

namespace mercalo {
namespace {

// A database of the release before keys and import runs were named in the
// audit log: its registered keys and closed runs receive their rows when this
// release opens it, so the check of the chain still takes them as its own.
TEST(Migracoes, ChavesEImportacoesAnterioresRecebemASuaLinhaDeAuditoria) {
  teste::PastaTemporaria pasta;
  const std::string caminho = (pasta / "anterior.db").string();
  // The first migration left to the opening: versions below 93 are recorded as applied, and 93
  // onwards run on the old data.
  constexpr int64_t kVersao = 93;
  {
    std::set<int64_t> anteriores;
    for (const auto& m : db::migracoes_embutidas())
      if (m.versao < kVersao) anteriores.insert(m.versao);
    db::Conexao c(caminho);
    // Builds the schema of those versions only; their ledger rows are written by the loop below.
    ASSERT_TRUE(db::criar_esquema_das_migracoes(c, anteriores));
    // The checksums must be the real ones, or the opening would refuse the ledger as edited before
    // reaching version 93.
    for (const auto& m : db::migracoes_embutidas())
      if (m.versao < kVersao)
        c.executar(
            "INSERT INTO _migracoes (version, description, success, checksum, execution_time) VALUES (?, ?, 1, ?, 0)",
            {m.versao, m.descricao, db::Blob{sha384(m.sql)}});
    // Both rows must be in place before the opening, since they are the old data that the later
    // migrations find.
    c.executar("INSERT INTO agt_chaves (chave_publica, origem) VALUES ('PEM-A', 'DESENVOLVIMENTO')");
    c.executar(
        "INSERT INTO importacoes (data_hora, origem, relatorio, em_curso, primeiro_documento, ultimo_documento) "
        "VALUES ('2025-03-01T09:00:00', 'DORUNA', '{}', 0, 1, 40)");
  }
  db::Pool pool = auditoria::abrir_base_dados(caminho);
  // The key comes before the import in id order. The record id is expected as the text "1", and
  // the key's row has neither entity nor id, only its public key in the JSON.
  EXPECT_EQ(pool.obter().linhas(
                "SELECT acao, entidade, registo_id, depois FROM auditoria WHERE acao <> 'MIGRACAO' ORDER BY id"),
            Json::array({{{"acao", "AGT_CHAVE"}, {"entidade", nullptr}, {"registo_id", nullptr},
                          {"depois", R"({"chave_publica":"PEM-A"})"}},
                         {{"acao", "IMPORTAR"}, {"entidade", "importacoes"}, {"registo_id", "1"},
                          {"depois", R"({"primeiro_documento":1,"ultimo_documento":40})"}}}));
}

}  // namespace
}  // namespace mercalo

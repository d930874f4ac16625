// Local and external backup copies: content, markers, pruning, the settings
// as read, when a copy is due, and copies made at the same moment.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <set>
#include <thread>

#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/sqlite_de_teste.h"
#include "core/relogio.h"
#include "db/config.h"
#include "db/migracoes.h"
#include "segredos/segredos.h"
#include "services/copias/cifra_copia.h"
#include "services/copias/copias.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;
using namespace servicos;

// Every row of every ordinary table, as text, for comparing two databases.
std::string conteudo_da_base(const fs::path& ficheiro) {
  // Opened read-only, so that taking the content cannot alter either database.
  sqlite3* db = nullptr;
  sqlite3_open_v2(ficheiro.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::vector<std::string> tabelas;
  sqlite3_stmt* st = nullptr;
  // Virtual tables are skipped, and ordering by name gives both databases the same sequence of
  // tables.
  sqlite3_prepare_v2(db,
                     "SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' "
                     "ORDER BY name",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) tabelas.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  std::string r;
  for (const auto& t : tabelas) {
    r += "[" + t + "]\n";
    sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\"").c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        // SQLite gives a null pointer for NULL and for a zero-length blob; both are written as
        // "∅", which takes 3 bytes in UTF-8. Other values are copied by their byte count, so zero
        // bytes inside them are kept.
        auto p = static_cast<const char*>(sqlite3_column_blob(st, i));
        r += std::string(p ? p : "∅", p ? size_t(sqlite3_column_bytes(st, i)) : 3) + "|";
      }
      r += "\n";
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return r;
}

// Sets a file's age. The file clock may count from another epoch than the system clock, hence the
// conversion.
void tocar(const fs::path& p, int64_t ms_desde_epoca) {
  fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::milliseconds>(
                             std::chrono::milliseconds(ms_desde_epoca))));
}

struct Copias : ::testing::Test {
  // Must stay declared before estado and pasta, whose initialisers use it: members are built in
  // the order of declaration.
  teste::LojaDeTeste loja;
  EstadoApp& estado = loja.estado();
  fs::path pasta = pasta_copias(loja.estado());
  // A fixed time makes file names and stored dates predictable: 2026-03-10T09:15:30 becomes
  // mercalo-20260310-091530.
  void SetUp() override { relogio::fixar_local("2026-03-10T09:15:30"); }
  // The clock is not part of the fixture, so without this the fixed time would carry over to
  // whatever test runs next in the process.
  void TearDown() override { relogio::libertar(); }
  void config(const std::string& chave, const std::string& valor) { db::gravar_config(loja.pool(), chave, valor); }
  std::optional<std::string> ler(const std::string& chave) { return db::ler_config(loja.pool(), chave); }
};

TEST_F(Copias, CopiaIgualAViva) {
  config("marca.teste", "antes da cópia");
  // Taken before the copy is made, because fazer_copia then writes copias.ultima and an audit row
  // to the live database, and the copy holds neither.
  const std::string viva = conteudo_da_base(loja.pool().caminho());
  Json r = fazer_copia(estado, "Cópia manual");
  const fs::path copia = pasta / "mercalo-20260310-091530.db";
  // With no external folder configured, externa is present and null.
  EXPECT_EQ(r, Json({{"ficheiro", copia.string()}, {"externa", nullptr}}));
  EXPECT_EQ(conteudo_da_base(copia), viva);
  // Guards against an empty match: two databases that could not be read would also compare equal.
  EXPECT_NE(conteudo_da_base(copia).find("antes da cópia"), std::string::npos);
  // The marker takes the copy's name with another extension and holds the time of the copy.
  EXPECT_EQ(teste::ler_ficheiro(pasta / "mercalo-20260310-091530.verificada"), "2026-03-10T09:15:30");
  EXPECT_EQ(ler("copias.ultima"), "2026-03-10T09:15:30");
  EXPECT_EQ(loja.pool().obter().texto(
                "SELECT detalhe FROM auditoria WHERE acao = 'COPIA_SEGURANCA' AND utilizador_id IS NULL"),
            "Cópia manual: " + copia.string());
  EXPECT_NO_THROW(verificar_copia(copia));
  // Nothing half-written is left beside it.
  for (const auto& f : fs::directory_iterator(pasta))
    EXPECT_FALSE(f.path().string().ends_with(".parcial") ||
                 f.path().filename().string().starts_with(".mercalo-provisorio-"))
        << f.path();
}

// Copies started in the same second, one after the other or all at once,
// each keep their own complete, verified file.
TEST_F(Copias, NoMesmoSegundoNenhumaApagaOutra) {
  // Takes the name without a suffix. The clock stands still, so the four that follow compete for
  // the same second.
  fazer_copia(estado, "Cópia manual");
  std::vector<std::thread> fios;
  // Sized before the threads start; each one writes only its own element, so no lock is needed.
  // Errors are turned into text inside the thread, since an exception leaving it would end the
  // process.
  std::vector<std::string> erros(4);
  for (int i = 0; i < 4; ++i)
    fios.emplace_back([&, i] { erros[i] = teste::erro_de([&] { fazer_copia(estado, "Cópia manual"); }); });
  for (auto& f : fios) f.join();
  for (const auto& e : erros) EXPECT_EQ(e, "(sem erro)");
  auto lista = listar_copias(pasta, "mercalo-");
  ASSERT_EQ(lista.size(), 5u);
  std::set<std::string> nomes;
  for (const auto& e : lista) {
    nomes.insert(e.caminho.filename().string());
    EXPECT_TRUE(fs::exists(marcador_copia(e.caminho))) << e.caminho;
    EXPECT_NO_THROW(verificar_copia(e.caminho)) << e.caminho;
  }
  EXPECT_TRUE(nomes.count("mercalo-20260310-091530.db"));
  // The plain name counts as the first, so the fifth copy of the second ends in -5.
  EXPECT_TRUE(nomes.count("mercalo-20260310-091530-5.db"));
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'COPIA_SEGURANCA'"), 5);
}

TEST_F(Copias, PodaGuardaAsMaisRecentes) {
  fs::create_directories(pasta);
  // The five files are dated ten days back and one second apart, which makes mercalo-a.db the
  // oldest and mercalo-e.db the newest.
  const int64_t base = agora_ms() - 10 * 86'400'000LL;
  const char* nomes[] = {"mercalo-a.db", "mercalo-antes-do-restauro-b.db", "mercalo-c.mcc", "mercalo-d.db",
                         "mercalo-e.db"};
  for (int i = 0; i < 5; ++i) {
    teste::escrever_ficheiro(pasta / nomes[i], "x");
    teste::escrever_ficheiro(marcador_copia(pasta / nomes[i]), "x");
    tocar(pasta / nomes[i], base + i * 1000);
  }
  // Older than all the copies but not subject to pruning: they lack the mercalo- prefix or have an
  // extension that is not that of a copy.
  for (const char* outro : {"restauro-pendente.db", "outra-mercalo-f.db", "mercalo-g.txt"}) {
    teste::escrever_ficheiro(pasta / outro, "x");
    tocar(pasta / outro, base - 5000);
  }
  // Keeping 3 of 6 leaves d, e and the new copy. Enciphered copies and those made before a restore
  // count like the others, and the marker of each pruned copy goes with it.
  config("copias.manter", "3");
  fazer_copia(estado, "Cópia manual");  // the sixth: three of them go
  std::set<std::string> ficam;
  for (const auto& f : fs::directory_iterator(pasta)) ficam.insert(f.path().filename().string());
  EXPECT_EQ(ficam, (std::set<std::string>{"mercalo-d.db", "mercalo-d.verificada", "mercalo-e.db",
                                          "mercalo-e.verificada", "mercalo-20260310-091530.db",
                                          "mercalo-20260310-091530.verificada", "restauro-pendente.db",
                                          "outra-mercalo-f.db", "mercalo-g.txt"}));
}

// A process killed in the middle of a copy leaves the half-written file and
// the journal of its VACUUM INTO (under a provisional name, or as earlier
// versions named them); one killed while pruning leaves a marker without its
// copy. The next copy takes them all away, and nothing else.
TEST_F(Copias, ProximaCopiaLimpaRestosDeCopiasMortas) {
  fs::create_directories(pasta);
  const std::set<std::string> restos = {".mercalo-provisorio-Ab12Cd", ".mercalo-provisorio-Ab12Cd-journal",
                                        "mercalo-20260309-101010.db.parcial",
                                        "mercalo-20260309-101010.db.parcial-journal",
                                        "mercalo-20260301-080000.verificada"};
  // Markers stay while their copy exists, whether it is .db or .mcc. notas.verificada has no copy
  // beside it but stays too, because its name does not begin with mercalo-.
  const std::set<std::string> outros = {"mercalo-20260302-080000.db", "mercalo-20260302-080000.verificada",
                                        "mercalo-20260303-080000.mcc", "mercalo-20260303-080000.verificada",
                                        "restauro-pendente.db", "notas.verificada"};
  for (const auto& nome : restos) teste::escrever_ficheiro(pasta / nome, "x");
  for (const auto& nome : outros) teste::escrever_ficheiro(pasta / nome, "x");
  fazer_copia(estado, "Cópia manual");
  std::set<std::string> ficam;
  for (const auto& f : fs::directory_iterator(pasta)) ficam.insert(f.path().filename().string());
  // The exact set is compared, so both a leftover that survives and a file wrongly removed make
  // the test fail.
  std::set<std::string> esperados = outros;
  esperados.insert({"mercalo-20260310-091530.db", "mercalo-20260310-091530.verificada"});
  EXPECT_EQ(ficam, esperados);
}

// Numbers are brought into range, 0 to 168 hours and 3 to 365 copies: "500" gives 168 and "2"
// gives 3. Text that does not read as a number gives the defaults, 4 and 30. A negative count is
// treated as unreadable, so "-1" gives 30 and not 3, while "-5" hours is readable and gives 0.
// Twenty nines overflow and give the default 4, not the maximum.
TEST_F(Copias, ConfiguracaoLida) {
  struct Caso {
    std::string intervalo, manter;
    int64_t intervalo_lido;
    uint64_t manter_lido;
  } casos[] = {
      {"-5", "2", 0, 3},     {"500", "-1", 168, 30}, {"+", "abc", 4, 30},  {"+6", "1000", 6, 365},
      {"x1", "+7", 4, 7},    {"", "", 4, 30},        {"99999999999999999999", "0", 4, 3},
  };
  for (const auto& c : casos) {
    config("copias.intervalo_horas", c.intervalo);
    config("copias.manter", c.manter);
    CopiasConfig cfg = ler_config_copias(loja.pool());
    EXPECT_EQ(cfg.intervalo_horas, c.intervalo_lido) << c.intervalo;
    EXPECT_EQ(cfg.manter, c.manter_lido) << c.manter;
  }
  // A configuration built without reading anything must agree with the defaults used for
  // unreadable text.
  CopiasConfig omissao;
  EXPECT_EQ(omissao.intervalo_horas, 4);
  EXPECT_EQ(omissao.manter, 30u);
  config("copias.cifrar_externa", "true");
  // The word "true" does not switch enciphering on; the test of external copies uses "1".
  EXPECT_FALSE(ler_config_copias(loja.pool()).cifrar_externa);
}

// The second argument adds the rule of one copy a day: with true, a last copy from an earlier day
// is enough to make a new one due, whatever the interval.
TEST_F(Copias, QuandoUmaCopiaEDevida) {
  // An interval of 0 turns the periodic copy off, though a shop without any copy is still due one.
  config("copias.intervalo_horas", "0");
  EXPECT_TRUE(copia_devida(estado, false));  // none yet
  fs::create_directories(pasta);
  teste::escrever_ficheiro(pasta / "mercalo-x.db", "x");
  const int64_t agora = agora_ms();
  tocar(pasta / "mercalo-x.db", agora - 3600'000);  // today, an hour ago
  EXPECT_FALSE(copia_devida(estado, false));
  EXPECT_FALSE(copia_devida(estado, true));
  tocar(pasta / "mercalo-x.db", agora - 86'400'000);  // yesterday
  EXPECT_FALSE(copia_devida(estado, false));
  EXPECT_TRUE(copia_devida(estado, true));
  config("copias.intervalo_horas", "4");
  // The limit is inclusive: an age of 3 h 59 min 59 s is not due, and one of exactly 4 h is.
  tocar(pasta / "mercalo-x.db", agora - 4 * 3600'000 + 1000);
  EXPECT_FALSE(copia_devida(estado, false));
  tocar(pasta / "mercalo-x.db", agora - 4 * 3600'000);
  EXPECT_TRUE(copia_devida(estado, false));
  tocar(pasta / "mercalo-x.db", agora + 3600'000);  // in the future: age 0
  EXPECT_FALSE(copia_devida(estado, false));
}

TEST_F(Copias, ExternaSimplesECifrada) {
  teste::PastaTemporaria pen;
  // The blanks around the NIF, like those around the folder path below, must not reach the file
  // name.
  loja.pool().obter().executar("INSERT INTO empresa (id, nome, nif) VALUES (1, 'Loja', ' 5417000000 ')");
  config("copias.pasta_externa", "  " + pen.caminho().string() + " ");
  Json r = fazer_copia(estado, "Cópia manual");
  // The external name carries the NIF between prefix and date; the local one does not.
  const fs::path simples = pen / "mercalo-5417000000-20260310-091530.db";
  EXPECT_EQ(r["externa"], simples.string());
  const std::string local = teste::ler_ficheiro(r["ficheiro"].get<std::string>());
  // Without enciphering, the external file is the local copy byte for byte.
  EXPECT_EQ(teste::ler_ficheiro(simples), local);
  EXPECT_EQ(ler("copias.ultima_externa"), "2026-03-10T09:15:30");
  EXPECT_EQ(ler("copias.erro_externa"), "");
  // The verification marker is written only beside the local copy.
  EXPECT_FALSE(fs::exists(marcador_copia(simples)));

  // Moves to a new second, so the next pair of files is named 091531 instead of receiving a
  // suffix.
  relogio::avancar_ms(1000);
  config("copias.cifrar_externa", "1");
  // The password is kept among the secrets and not in the plain configuration, where the other
  // copy settings are.
  segredos::gravar_segredo(loja.pool(), "copias.senha", "senha-da-pen");
  r = fazer_copia(estado, "Cópia manual");
  const fs::path cifrada = pen / "mercalo-5417000000-20260310-091531.mcc";
  EXPECT_EQ(r["externa"], cifrada.string());
  // r now describes the second copy, so the deciphered bytes are compared with the local file made
  // in the same call.
  const std::string claro = teste::ler_ficheiro(r["ficheiro"].get<std::string>());
  const std::string bytes = teste::ler_ficheiro(cifrada);
  EXPECT_EQ(bytes.size(), claro.size() + 52);
  EXPECT_EQ(decifrar_copia(bytes, "senha-da-pen"), claro);
}

TEST_F(Copias, ExternaQueFalhaGuardaALocal) {
  teste::PastaTemporaria pen;
  // Inside pen but never created, so the final check that pen is empty also shows that the service
  // does not create a missing folder.
  const std::string desligada = (pen / "pen-desligada").string();
  struct Caso {
    std::string pasta, cifrar, erro;
  } casos[] = {
      {desligada, "0", "a pasta externa " + desligada + " não está acessível (pen desligada?)"},
      {pen.caminho().string(), "1", "falta a senha das cópias cifradas"},
  };
  // A value no copy would write: finding it unchanged shows that a failure does not touch the date
  // of the last external copy.
  config("copias.ultima_externa", "antes");
  for (const auto& c : casos) {
    config("copias.pasta_externa", c.pasta);
    config("copias.cifrar_externa", c.cifrar);
    // A failed external copy does not throw. The local copy is kept, externa is null, and the
    // reason is stored with its time in copias.erro_externa.
    Json r = fazer_copia(estado, "Cópia manual");
    EXPECT_EQ(r["externa"], nullptr);
    EXPECT_TRUE(fs::exists(r["ficheiro"].get<std::string>()));
    EXPECT_EQ(ler("copias.erro_externa"), "2026-03-10T09:15:30 — " + c.erro);
    EXPECT_EQ(ler("copias.ultima_externa"), "antes");
  }
  EXPECT_TRUE(fs::is_empty(pen.caminho()));
}

TEST_F(Copias, VerificacaoDaCopia) {
  teste::PastaTemporaria tmp;
  auto boa = tmp / "boa.db";
  copiar_base(loja.pool(), boa);
  const int64_t maxima = db::versao_maxima();
  // Starts each variant from the intact boa, so it differs from a good copy only by the given SQL.
  auto variante = [&](const std::string& nome, const std::string& sql) {
    fs::copy_file(boa, tmp / nome);
    teste::executar_sql_em(tmp / nome, sql);
    return tmp / nome;
  };
  // Adds a migration one above the highest this program knows, which marks the database as coming
  // from a newer version.
  auto nova = variante("nova.db", "INSERT INTO _migracoes VALUES (" + std::to_string(maxima + 1) +
                                      ", 'futura', '2030-01-01', 1, x'00', 1)");
  // Dropping a table deletes its rows implicitly, and enforced foreign keys could refuse that, so
  // they are switched off first.
  auto sem_empresa = variante("sem-empresa.db", "PRAGMA foreign_keys = OFF; DROP TABLE empresa");
  // An empty migration ledger is accepted; only versions above the maximum are refused.
  auto sem_livro = variante("sem-livro.db", "DELETE FROM _migracoes");
  teste::escrever_ficheiro(tmp / "texto.db", std::string(4096, 'x'));
  // Fifty blobs of 600 bytes take about 30000 bytes, enough to spread over several pages for the
  // damage done next.
  auto danificada = variante("danificada.db", "CREATE TABLE grande (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                              "SELECT i + 1 FROM n WHERE i < 50) INSERT INTO grande SELECT "
                                              "zeroblob(600) FROM n;");
  {
    // The block closes the stream, so the bytes are on file before the copy is verified.
    std::fstream f(danificada, std::ios::in | std::ios::out | std::ios::binary);
    // Lands 100 bytes into the third page from the end, counting pages of 4096 bytes. The start of
    // the file is intact, so it still opens as a database and the damage shows only when its
    // content is checked.
    f.seekp(-3 * 4096 + 100, std::ios::end);
    f << std::string(400, '\xff');
  }
  struct Caso {
    fs::path ficheiro;
    std::string erro;
  } casos[] = {
      {boa, "(sem erro)"},
      {sem_livro, "(sem erro)"},
      {nova, "A cópia é de uma versão mais recente do Mercalo. Actualize este Mercalo antes de a restaurar."},
      {sem_empresa, "O ficheiro não é uma cópia de segurança do Mercalo."},
      {tmp / "texto.db", (tmp / "texto.db").string() + " não é uma cópia de segurança do Mercalo (file is not a "
                                                         "database)."},
      {danificada, "A cópia está danificada ("},
  };
  for (const auto& c : casos) {
    std::string e = teste::erro_de([&] { verificar_copia(c.ficheiro); });
    // Only the beginning is compared, because the text after the parenthesis in the damage message
    // comes from the integrity check.
    EXPECT_EQ(e.substr(0, c.erro.size()), c.erro) << c.ficheiro;
  }
  // The newest ledger version this program carries is accepted.
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT MAX(version) FROM _migracoes"), maxima);
  // An existing file at the destination is replaced.
  teste::escrever_ficheiro(tmp / "destino.db", "antigo");
  copiar_base(loja.pool(), tmp / "destino.db");
  EXPECT_NO_THROW(verificar_copia(tmp / "destino.db"));
}

}  // namespace
}  // namespace mercalo

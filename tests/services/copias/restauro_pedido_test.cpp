// The restore request: what is checked before anything is written, and the
// files left for the next start.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "apoio/sqlite_de_teste.h"
#include "core/cripto.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "db/migracoes.h"
#include "segredos/chave_mestra.h"
#include "segredos/segredos.h"
#include "services/copias/cifra_copia.h"
#include "services/copias/copias.h"
#include "services/copias/restauro_pedido.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

// The opening words shared by the refusals of a copy whose triggers or ledger differ from what the
// program expects.
const std::string kAlterada = "A cópia foi alterada fora do Mercalo: ";

// The members are initialised in the order written: copia needs fora, and the two paths after it
// need loja, so those two must stay first. The copy to restore lies outside the shop's folder, as
// one brought on a pen would.
struct PedidoDeRestauro : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::PastaTemporaria fora;
  fs::path copia = fora / "copia.db";
  fs::path pendente = loja.pasta().caminho() / "copias" / "restauro-pendente.db";
  fs::path instrucao = loja.pasta().caminho() / "restaurar.json";
  // The good copy is made with copiar_base directly, not through the copy method, so the shop's
  // copias folder holds nothing when a test begins.
  void SetUp() override {
    relogio::fixar_local("2026-03-10T09:15:30");
    loja.entrar_como_admin();
    servicos::copiar_base(loja.pool(), copia);
  }
  void TearDown() override { relogio::libertar(); }
  std::string recusa(const Json& p) { return loja.erro("sistema.restaurar", p); }
  // Nothing of a refused request is on disk.
  void nada_escrito() {
    EXPECT_FALSE(fs::exists(instrucao));
    EXPECT_FALSE(fs::exists(pendente));
    // The folder may be missing or empty, but any file in it fails the test, including one half
    // written under another name. The check comes first because directory_iterator throws on a
    // folder that does not exist.
    if (fs::exists(pendente.parent_path()))
      for (const auto& f : fs::directory_iterator(pendente.parent_path())) ADD_FAILURE() << f.path();
  }
};

TEST_F(PedidoDeRestauro, DeixaACopiaEAInstrucao) {
  Json r = loja.chamar("sistema.restaurar", {{"ficheiro", "  " + copia.string() + " "}});
  // Before the restore is left pending, the present database is itself copied, under a name with
  // the time of the request, and the reply says where.
  const fs::path antes = pendente.parent_path() / "mercalo-antes-do-restauro-20260310-091530.db";
  EXPECT_EQ(r, Json({{"reiniciar", true}, {"copia_da_base_atual", antes.string()}}));
  // A plain copy is taken over byte for byte.
  EXPECT_EQ(teste::ler_ficheiro(pendente), teste::ler_ficheiro(copia));
  EXPECT_NO_THROW(servicos::verificar_copia(antes));
  // The request names the prepared copy with its digest, and proves that
  // this installation wrote it.
  Json pedido{{"ficheiro", pendente.string()},
              {"origem", copia.string()},
              {"pedido_em", "2026-03-10T09:15:30"},
              {"sha256", para_hex(sha256(teste::ler_ficheiro(copia)))}};
  // The proof is worked out with the master key over the other four fields and added afterwards,
  // so it never covers itself. The same order is needed by whatever checks it.
  pedido["prova"] = servicos::prova_do_pedido(segredos::chave_mestra(), pedido);
  // Comparing the whole text means that a field more or less in the instruction fails, not only a
  // wrong value.
  EXPECT_EQ(teste::ler_ficheiro(instrucao), json_compacto(pedido));
  EXPECT_EQ(pedido["prova"].get<std::string>().size(), 64u);
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'RESTAURO_PEDIDO'"),
            "Restauro de " + copia.string() + " ao reiniciar");
}

TEST_F(PedidoDeRestauro, CopiaCifrada) {
  // Kept to compare with what is left pending, which must be the deciphered database and not the
  // .mcc file.
  const std::string claro = teste::ler_ficheiro(copia);
  teste::escrever_ficheiro(fora / "copia.mcc", servicos::cifrar_copia(claro, "senha-da-pen"));
  const std::string mcc = (fora / "copia.mcc").string();
  // At this point no password is typed and none is stored, so the request can only ask for one.
  EXPECT_EQ(recusa({{"ficheiro", mcc}}), "Esta cópia está cifrada: indique a senha.");
  // A wrong password and a damaged file get the same sentence.
  EXPECT_EQ(recusa({{"ficheiro", mcc}, {"senha", "outra-senha"}}), "Senha errada (ou cópia danificada).");
  nada_escrito();
  // The typed password is trimmed, as it is when the settings are saved.
  loja.chamar("sistema.restaurar", {{"ficheiro", mcc}, {"senha", "  senha-da-pen "}});
  EXPECT_EQ(teste::ler_ficheiro(pendente), claro);
  // The stored password serves when none is typed; the extension does not matter.
  fs::remove(instrucao);
  fs::rename(fora / "copia.mcc", fora / "copia-cifrada.db");
  // The file now ends in .db and no password is sent: the content alone must show that it is
  // enciphered, and the password must come from the settings.
  segredos::gravar_segredo(loja.pool(), "copias.senha", "senha-da-pen");
  loja.chamar("sistema.restaurar", {{"ficheiro", (fora / "copia-cifrada.db").string()}});
  // The instruction was removed beforehand, so finding it again proves that this second request
  // was accepted. The pending copy of the first was left in place and did not stand in the way.
  EXPECT_TRUE(fs::exists(instrucao));
}

TEST_F(PedidoDeRestauro, Recusas) {
  // Copies the good database under a new name, runs the SQL on it and returns its path, so each
  // such case differs from an acceptable copy in just that SQL. The original is left as it was for
  // the other cases.
  auto alterada = [&](const std::string& nome, const std::string& sql) {
    fs::copy_file(copia, fora / nome);
    teste::executar_sql_em(fora / nome, sql);
    return (fora / nome).string();
  };
  // The file must have content that is not a database: SQLite would open an empty file as an empty
  // database.
  teste::escrever_ficheiro(fora / "texto.db", std::string(5000, 'x'));
  // The files are made while this array is being built, so they are all on disk before the first
  // request is sent.
  struct Caso {
    std::string ficheiro, erro;
  } casos[] = {
      {(fora / "nao-existe.db").string(), "Não encontro o ficheiro " + (fora / "nao-existe.db").string() + "."},
      {fora.caminho().string(), "Não encontro o ficheiro " + fora.caminho().string() + "."},
      {(fora / "texto.db").string(),
       (fora / "texto.db").string() + " não é uma cópia de segurança do Mercalo (file is not a database)."},
      {alterada("nova.db", "INSERT INTO _migracoes VALUES (" + std::to_string(db::versao_maxima() + 1) +
                               ", 'futura', '2030-01-01', 1, x'00', 1)"),
       "A cópia é de uma versão mais recente do Mercalo. Actualize este Mercalo antes de a restaurar."},
      // The protections of signed documents and of the audit log come whole,
      // and nothing is added to them.
      {alterada("oca.db",
                "DROP TRIGGER trg_doc_assinado_del; CREATE TRIGGER trg_doc_assinado_del BEFORE DELETE ON documentos "
                "BEGIN SELECT 1; END;"),
       kAlterada + "tem alterado o gatilho trg_doc_assinado_del."},
      {alterada("sem-gatilho.db", "DROP TRIGGER auditoria_nao_se_apaga;"),
       kAlterada + "não tem o gatilho auditoria_nao_se_apaga."},
      {alterada("gatilho-a-mais.db",
                "CREATE TRIGGER trancar AFTER INSERT ON auditoria BEGIN SELECT RAISE(ABORT, 'O registo de auditoria "
                "não se apaga.'); END;"),
       kAlterada + "tem o gatilho trancar, que o Mercalo não cria."},
      // Named as SQLite names its own objects, put in through writable_schema.
      {alterada("gatilho-sqlite.db",
                "PRAGMA writable_schema = ON; INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES "
                "('trigger', 'sqlite_zz', 'auditoria', 0, 'CREATE TRIGGER sqlite_zz AFTER INSERT ON auditoria BEGIN "
                "SELECT 1; END'); PRAGMA writable_schema = OFF;"),
       kAlterada + "tem o gatilho sqlite_zz, que o Mercalo não cria."},
      // Many differences: the first five named, the rest counted.
      {alterada("sete-gatilhos.db",
                [] {
                  std::string sql;
                  // Seven unknown triggers against five that are named gives the "e mais 2
                  // diferenças" at the end of the sentence.
                  for (int i = 1; i <= 7; ++i)
                    sql += "CREATE TRIGGER z" + std::to_string(i) + " AFTER INSERT ON auditoria BEGIN SELECT 1; END;";
                  return sql;
                }()),
       kAlterada + "tem o gatilho z1, que o Mercalo não cria; tem o gatilho z2, que o Mercalo não cria; tem o gatilho "
                   "z3, que o Mercalo não cria; tem o gatilho z4, que o Mercalo não cria; tem o gatilho z5, que o "
                   "Mercalo não cria; e mais 2 diferenças."},
      // A copy of the previous release whose ledger lost a row its schema
      // shows applied: the ledger is named, not the objects of the migration.
      {[&] {
         // The test data is copied first, so that deleting the row does not change the stored file
         // for other tests.
         fs::copy_file(fs::path(MERCALO_DADOS_TESTE) / "versao_anterior" / "usada.db", fora / "sem-91.db");
         teste::executar_sql_em(fora / "sem-91.db", "DELETE FROM _migracoes WHERE version = 91;");
         return (fora / "sem-91.db").string();
       }(),
       kAlterada + "o registo das migrações não tem a migração 91, que a cópia tem aplicada."},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(recusa({{"ficheiro", c.ficheiro}}), c.erro) << c.ficheiro;
    // Checked after each case and not once at the end, so a leftover is reported next to the case
    // that made it.
    nada_escrito();
  }
}

// Looking inside a copy in WAL mode makes its journal files: none of them
// stays in the copies folder, under any name.
TEST_F(PedidoDeRestauro, CopiaEmModoWalNaoDeixaDiarios) {
  fs::copy_file(copia, fora / "wal.db");
  // WAL mode is recorded in the database file itself, so whoever opens the copy later gets it too,
  // along with the -wal and -shm files beside it.
  teste::executar_sql_em(fora / "wal.db", "PRAGMA journal_mode = WAL;");
  loja.chamar("sistema.restaurar", {{"ficheiro", (fora / "wal.db").string()}});
  // A set, because the order in which a folder is listed is not defined.
  std::set<std::string> nomes;
  for (const auto& f : fs::directory_iterator(pendente.parent_path())) nomes.insert(f.path().filename().string());
  EXPECT_EQ(nomes, (std::set<std::string>{"restauro-pendente.db", "mercalo-antes-do-restauro-20260310-091530.db"}));
  // Looking inside did not switch the journal mode or change anything else in the pending copy.
  EXPECT_EQ(teste::ler_ficheiro(pendente), teste::ler_ficheiro(fora / "wal.db"));
}

// A refused request leaves an earlier pending one exactly as it was.
TEST_F(PedidoDeRestauro, RecusaNaoTocaNoPedidoAnterior) {
  loja.chamar("sistema.restaurar", {{"ficheiro", copia.string()}});
  // Both files are kept whole, because the instruction holds the digest of the pending copy: a
  // change to either one would break the pair.
  const std::string pedido = teste::ler_ficheiro(instrucao), bytes = teste::ler_ficheiro(pendente);
  teste::escrever_ficheiro(fora / "texto.db", std::string(5000, 'x'));
  EXPECT_NE(recusa({{"ficheiro", (fora / "texto.db").string()}}), "");
  EXPECT_EQ(teste::ler_ficheiro(instrucao), pedido);
  EXPECT_EQ(teste::ler_ficheiro(pendente), bytes);
}

TEST_F(PedidoDeRestauro, PermissoesEPostoEmRede) {
  // Being allowed to make copies is not enough to restore one.
  loja.entrar_com({"sistema.backup"});
  EXPECT_EQ(recusa({{"ficheiro", copia.string()}}), "Sem permissão para esta operação.");
  // The administrator is logged in again before the networked station tries. Only a refusal is
  // asked for there, not its exact words.
  loja.entrar_como_admin();
  teste::Aparelho aparelho{"token-do-posto"};
  EXPECT_NE(loja.erro_em(aparelho, "sistema.restaurar", {{"ficheiro", copia.string()}}), "");
  nada_escrito();
}

// A shop without a company can restore with no login at all, through setup.restaurar. The reply
// has null for the copy of the present database.
TEST(PedidoDeRestauroSetup, SoSemEmpresa) {
  teste::LojaDeTeste loja(teste::LojaDeTeste::Vazia{});
  teste::PastaTemporaria fora;
  servicos::copiar_base(loja.pool(), fora / "c.db");
  Json r = loja.chamar("setup.restaurar", {{"ficheiro", (fora / "c.db").string()}});
  EXPECT_EQ(r, Json({{"reiniciar", true}, {"copia_da_base_atual", nullptr}}));
  // The company row is what closes this way in: the same file that was accepted a moment ago is
  // now refused, and the user is sent to the settings.
  loja.pool().obter().executar("INSERT INTO empresa (id, nome, nif) VALUES (1, 'Loja', '5417000000')");
  EXPECT_EQ(loja.erro("setup.restaurar", {{"ficheiro", (fora / "c.db").string()}}),
            "Este Mercalo já está configurado: restaure em Configurações → Sistema.");
}

}  // namespace
}  // namespace mercalo

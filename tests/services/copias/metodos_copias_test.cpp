// The backup screen's methods: the list, saving the settings, a copy now and
// the export of the database.
#include <gtest/gtest.h>
#include <unistd.h>

#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "core/relogio.h"
#include "db/config.h"
#include "segredos/segredos.h"
#include "services/copias/cifra_copia.h"
#include "services/copias/copias.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

// Each test gets a shop of its own, with the administrator logged in and the local clock held at
// 2026-03-10T09:15:30. File names such as mercalo-20260310-091530.db and the times in the state
// can be compared exactly only because of that.
struct MetodosCopias : ::testing::Test {
  teste::LojaDeTeste loja;
  void SetUp() override {
    relogio::fixar_local("2026-03-10T09:15:30");
    loja.entrar_como_admin();
  }
  // The held clock lives outside the fixture, so without this it would carry over into later tests
  // of the same process.
  void TearDown() override { relogio::libertar(); }
  std::optional<std::string> ler(const std::string& chave) { return db::ler_config(loja.pool(), chave); }
  // Saves valid settings with extra laid over them: a key in extra replaces the default of the
  // same name, so a test gives only the fields it is about.
  Json guardar(Json extra) {
    Json p = {{"intervalo_horas", 4}, {"manter", 30}};
    p.update(extra);
    return loja.chamar("sistema.copiasGuardar", p);
  }
  // Builds the same payload as guardar but expects a refusal and returns its sentence.
  std::string recusa(Json extra) {
    Json p = {{"intervalo_horas", 4}, {"manter", 30}};
    p.update(extra);
    return loja.erro("sistema.copiasGuardar", p);
  }
};

TEST_F(MetodosCopias, InstalacaoNova) {
  Json r = loja.chamar("sistema.copias");
  EXPECT_EQ(r["pasta"], (loja.pasta().caminho() / "copias").string());
  EXPECT_EQ(r["copias"], Json::array());
  EXPECT_EQ(r["externas"], Json::array());
  // Null means that it never happened. After a successful external copy erro_externa is an empty
  // string instead.
  EXPECT_EQ(r["estado"], Json({{"ultima", nullptr}, {"ultima_externa", nullptr}, {"erro_externa", nullptr}}));
  EXPECT_EQ(r["config"], Json({{"intervalo_horas", 4}, {"manter", 30}, {"pasta_externa", ""},
                               {"cifrar_externa", false}, {"tem_senha", false}}));
  EXPECT_EQ(r["pasta_externa_acessivel"], false);
  EXPECT_EQ(r["posto_cliente"], false);
}

TEST_F(MetodosCopias, GuardarAjustaOsNumerosEAudita) {
  // Out-of-range numbers are pulled to the nearest limit, not refused: 500 hours become 168, and 1
  // copy to keep becomes 3.
  Json r = guardar({{"intervalo_horas", 500}, {"manter", 1}});
  EXPECT_EQ(ler("copias.intervalo_horas"), "168");
  EXPECT_EQ(ler("copias.manter"), "3");
  EXPECT_EQ(ler("copias.cifrar_externa"), "0");
  EXPECT_EQ(r["config"]["intervalo_horas"], 168);
  // The audit line keeps the numbers as they were asked for, 500 and 1, not the 168 and 3 that
  // were stored.
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'COPIAS_CONFIG'"),
            "De 500 em 500 h, manter 1, externa: não");
  // A negative count is refused outright, unlike the 1 above, which is raised to 3.
  EXPECT_NE(loja.erro("sistema.copiasGuardar", {{"intervalo_horas", 4}, {"manter", -1}}), "");
}

TEST_F(MetodosCopias, PastaExterna) {
  teste::PastaTemporaria pen;
  const std::string pasta = pen.caminho().string();
  // The spaces round the path are cut before it is checked and stored.
  Json r = guardar({{"pasta_externa", "  " + pasta + "  "}});
  EXPECT_EQ(ler("copias.pasta_externa"), pasta);
  // Saving the setting leaves no file behind in the external folder, not even from finding out
  // whether it can be written to.
  EXPECT_TRUE(fs::is_empty(pen.caminho()));
  EXPECT_EQ(r["pasta_externa_acessivel"], true);
  EXPECT_EQ(recusa({{"pasta_externa", pasta + "/nao-ha"}}), "A pasta " + pasta + "/nao-ha não existe ou não está acessível.");
  // Without the write bit the folder can still be opened and listed, so the refusal has to come
  // from the writing. Root passes over permission bits, hence the test on the user.
  fs::permissions(pen.caminho(), fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {
    EXPECT_EQ(recusa({{"pasta_externa", pasta}, {"manter", 9}}), "Não é possível gravar em " + pasta + ": Permission denied");
  }
  fs::permissions(pen.caminho(), fs::perms::owner_all);
  // The refused request carried manter 9. The 30 of the first save still stands, so a refusal over
  // the folder saves none of the other fields either.
  EXPECT_EQ(ler("copias.manter"), "30");
}

TEST_F(MetodosCopias, SenhaDasCopiasCifradas) {
  const std::string curta = "A senha das cópias cifradas tem de ter pelo menos 8 caracteres.";
  const std::string falta =
      "Indique a senha das cópias cifradas. Guarde-a num sítio seguro: sem ela a cópia não se restaura.";
  EXPECT_EQ(recusa({{"senha", "1234567"}}), curta);
  // Ten characters as typed but seven once trimmed: the length is measured after the spaces are
  // cut.
  EXPECT_EQ(recusa({{"senha", "  1234567 "}}), curta);
  EXPECT_EQ(recusa({{"cifrar_externa", true}}), falta);
  // A password of blanks counts as none, so the answer is the missing-password sentence and not
  // the one about length.
  EXPECT_EQ(recusa({{"cifrar_externa", true}, {"senha", "   "}}), falta);
  // None of the refusals above wrote the setting, not even its default.
  EXPECT_FALSE(ler("copias.cifrar_externa"));
  // Exactly eight letters, the shortest length taken. All are accented, 16 bytes in UTF-8, and
  // must come back unchanged after being enciphered.
  Json r = guardar({{"cifrar_externa", true}, {"senha", " áéíóúãõç "}});
  EXPECT_EQ(segredos::ler_segredo(loja.pool(), "copias.senha"), "áéíóúãõç");
  EXPECT_NE(ler("copias.senha"), "áéíóúãõç");  // stored enciphered
  EXPECT_EQ(r["config"]["tem_senha"], true);
  EXPECT_EQ(ler("copias.cifrar_externa"), "1");
  // No refusal for a missing password here, since one is already stored.
  guardar({{"cifrar_externa", true}, {"senha", "  "}});  // blanks keep the stored one
  EXPECT_EQ(segredos::ler_segredo(loja.pool(), "copias.senha"), "áéíóúãõç");
}

TEST_F(MetodosCopias, ListaEstadoEMarcadores) {
  teste::PastaTemporaria pen;
  guardar({{"pasta_externa", pen.caminho().string()}});
  Json feita = loja.chamar("sistema.copiaAgora");
  // An enciphered file under another name, beside the plain copy that copiaAgora put there. It is
  // listed although its content is a single letter and not a database.
  teste::escrever_ficheiro(pen / "mercalo-outra-20260101-000000.mcc", servicos::cifrar_copia("x", "senha-da-pen"));
  // Without its marker file the copy stays in the list but is shown as not verified.
  fs::remove(servicos::marcador_copia(feita["ficheiro"].get<std::string>()));
  Json r = loja.chamar("sistema.copias");
  ASSERT_EQ(r["copias"].size(), 1u);
  const Json& item = r["copias"][0];
  EXPECT_EQ(item["nome"], "mercalo-20260310-091530.db");
  EXPECT_EQ(item["verificada"], false);
  EXPECT_EQ(item["cifrada"], false);
  EXPECT_EQ(item["bytes"], int64_t(fs::file_size(feita["ficheiro"].get<std::string>())));
  ASSERT_EQ(r["externas"].size(), 2u);
  for (const auto& e : r["externas"])
    EXPECT_EQ(e["cifrada"], e["nome"].get<std::string>().starts_with("mercalo-outra-")) << e;
  EXPECT_EQ(r["estado"]["ultima"], "2026-03-10T09:15:30");
  EXPECT_EQ(r["estado"]["erro_externa"], "");
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'COPIA_SEGURANCA'"),
            "Cópia manual: " + feita["ficheiro"].get<std::string>());
}

TEST_F(MetodosCopias, ExportarABase) {
  Json r = loja.chamar("sistema.backup");
  // The export goes into the shop's own folder, not into copias, and has its own name prefix.
  const fs::path f = loja.pasta().caminho() / "mercalo-copia-20260310-091530.db";
  EXPECT_EQ(r, Json({{"ficheiro", f.string()}, {"bytes", int64_t(fs::file_size(f))}}));
  EXPECT_NO_THROW(servicos::verificar_copia(f));
  // The export passes the same verification as a copy, yet no marker is left next to it.
  EXPECT_FALSE(fs::exists(servicos::marcador_copia(f)));
  // A second in the same second takes the next free name, the first staying
  // as it was; both private, and nothing provisional left beside them.
  const std::string primeira = teste::ler_ficheiro(f);
  const fs::path f2 = loja.pasta().caminho() / "mercalo-copia-20260310-091530 (2).db";
  EXPECT_EQ(loja.chamar("sistema.backup")["ficheiro"], f2.string());
  EXPECT_EQ(teste::ler_ficheiro(f), primeira);
  // The mask drops the set-id and sticky bits, so that only the read, write and execute bits are
  // compared.
  for (const fs::path& c : {f, f2}) EXPECT_EQ(fs::status(c).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << c;
  for (const auto& e : fs::directory_iterator(loja.pasta().caminho()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".mercalo-provisorio-")) << e.path();
}

TEST_F(MetodosCopias, Permissao) {
  // The permission for settings does not open the backup methods, not even the one that saves
  // their settings.
  loja.entrar_com({"sistema.configuracoes"});
  for (const char* m : {"sistema.copias", "sistema.copiaAgora", "sistema.backup"})
    EXPECT_EQ(loja.erro(m), "Sem permissão para esta operação.") << m;
  EXPECT_EQ(loja.erro("sistema.copiasGuardar", {{"intervalo_horas", 1}, {"manter", 5}}),
            "Sem permissão para esta operação.");
  // The permission is checked before the disk is touched, so the refused calls have not even
  // created the folder.
  EXPECT_FALSE(fs::exists(loja.pasta().caminho() / "copias"));
}

}  // namespace
}  // namespace mercalo

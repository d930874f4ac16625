// Making the signing key ready, importing one, and the key version.
#include <gtest/gtest.h>

#include "agt/assinatura.h"
#include "agt/chaves.h"
#include "apoio/sqlite_de_teste.h"
#include "apoio/chaves_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/erro.h"
#include "db/config.h"
#include "segredos/chave_mestra.h"
#include "segredos/segredos.h"

namespace mercalo::agt {
namespace {

// Each test gets its own LojaDeTeste, so keys, settings and audit rows do not carry over from one
// test to the next. The helpers hand whole tables back as Json, which lets a test compare every
// row at once and fail on an extra one as well as on a missing one.
class Chaves : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  db::Pool& pool() { return loja.pool(); }
  std::optional<std::string> config(const char* chave) { return db::ler_config(pool(), chave); }
  // Sorting by id gives the rows in the order they were registered, which the expected arrays
  // below depend on.
  Json registadas() { return pool().obter().linhas("SELECT chave_publica, origem FROM agt_chaves ORDER BY id"); }
  Json auditoria() {
    // Rows with the action MIGRACAO are left out, so the expected arrays hold only what the calls
    // under test wrote.
    return pool().obter().linhas(
        "SELECT utilizador_id, acao, detalhe FROM auditoria WHERE acao <> 'MIGRACAO' ORDER BY id");
  }
  static Json registo(const std::string& publica, const char* origem) {
    return {{"chave_publica", publica}, {"origem", origem}};
  }
  // The test key enciphered under another installation's master key.
  static std::string cifrada_noutra_instalacao() {
    // The master key is swapped only for the enciphering and then set to 32 times 'T', whatever it
    // was before. What the callers encipher or read afterwards is under 'T', so the value returned
    // here cannot be deciphered by them.
    segredos::trocar_chave_mestra_para_testes(std::string(32, 'O'));
    std::string c = segredos::cifrar_valor(teste::kChave1024);
    segredos::trocar_chave_mestra_para_testes(std::string(32, 'T'));
    return c;
  }
  std::string erro_ao_carregar() {
    try {
      carregar_chave_assinatura(loja.estado());
    } catch (const Erro& e) {
      return e.mensagem();
    }
    ADD_FAILURE() << "devia falhar";
    return {};
  }
};

// On an empty database the load generates a 1024-bit key, stores it enciphered, registers its
// public half as DESENVOLVIMENTO and writes one audit row. A second load must find that key
// instead of making another.
TEST_F(Chaves, BaseNovaGeraUmaChaveUmaVez) {
  ChaveRsa chave = carregar_chave_assinatura(loja.estado());
  EXPECT_EQ(chave.bits(), 1024);
  // ASSERT stops the test here when nothing was stored, because the next line dereferences the
  // optional.
  ASSERT_TRUE(config("agt.chave_privada"));
  EXPECT_TRUE(config("agt.chave_privada")->starts_with("mcs1:"));
  // The raw setting only shows the enciphered form; reading it through ler_segredo proves that it
  // deciphers to the very key that was returned.
  EXPECT_EQ(segredos::ler_segredo(pool(), "agt.chave_privada"), pem_privada(chave));
  std::string publica = pem_publica(chave);
  EXPECT_EQ(registadas(), Json::array({registo(publica, "DESENVOLVIMENTO")}));

  // Later calls read the same key and register nothing more.
  ChaveRsa de_novo = carregar_chave_assinatura(loja.estado());
  EXPECT_EQ(pem_publica(de_novo), publica);
  EXPECT_EQ(registadas().size(), 1u);
  // Its audit row names it, once.
  EXPECT_EQ(auditoria(),
            Json::array({{{"utilizador_id", nullptr}, {"acao", "AGT_CHAVE"}, {"detalhe", "Chave de assinatura gerada"}}}));
  auto c = pool().obter();
  // The detail text compared above holds no key, so this check is what ties the audit row to the
  // public key.
  EXPECT_EQ(chaves_auditadas(c), std::set<std::string>{publica});

  // What it signs verifies under the registered public key.
  auto registada = ler_publica_pem(registadas()[0]["chave_publica"].get<std::string>());
  std::string texto = texto_assinado("2025-03-07", "2025-03-07T10:15:00", "FR A/1", 100, "");
  EXPECT_TRUE(verificar_rsa_sha1(registada.chave, texto, assinar_rsa_sha1(de_novo, texto)));
}

// A key enciphered under another master key is replaced, not reported as an error. The old public
// key keeps its row, the import date is removed, and the audit text depends on whether that date
// was there.
TEST_F(Chaves, ChaveDeOutraInstalacaoSubstituidaEAuditada) {
  struct Caso {
    std::optional<std::string> importada_em;
    const char* detalhe;
  } casos[] = {
      {std::nullopt, "Chave de desenvolvimento ilegível nesta máquina (cópia restaurada): gerada uma nova"},
      {"2024-11-05T16:40:00",
       "Chave importada em 2024-11-05T16:40:00 ilegível nesta máquina (cópia restaurada): gerada uma nova"},
  };
  for (const auto& caso : casos) {
    // Every case needs its own shop, since the first load leaves a readable key behind and a
    // second one would have nothing to replace.
    teste::LojaDeTeste outra;
    auto c = outra.pool().obter();
    db::gravar_config(c, "agt.chave_privada", cifrada_noutra_instalacao());
    if (caso.importada_em) db::gravar_config(c, "agt.chave_importada_em", *caso.importada_em);
    // With the old public key already registered, the load has to add exactly one row after it and
    // leave this one as it is.
    c.executar("INSERT INTO agt_chaves (chave_publica, origem) VALUES (?, 'IMPORTADA')", {teste::kChave1024Publica});

    ChaveRsa nova = carregar_chave_assinatura(outra.estado());
    EXPECT_NE(pem_publica(nova), teste::kChave1024Publica);
    EXPECT_EQ(segredos::ler_segredo(outra.pool(), "agt.chave_privada"), pem_privada(nova));
    EXPECT_EQ(db::ler_config(c, "agt.chave_importada_em"), std::nullopt);
    EXPECT_EQ(
        c.linhas("SELECT chave_publica, origem FROM agt_chaves ORDER BY id"),
        Json::array({registo(teste::kChave1024Publica, "IMPORTADA"), registo(pem_publica(nova), "DESENVOLVIMENTO")}));
    EXPECT_EQ(c.linhas("SELECT utilizador_id, acao, detalhe FROM auditoria WHERE acao <> 'MIGRACAO'"),
              Json::array({{{"utilizador_id", nullptr}, {"acao", "AGT_CHAVE"}, {"detalhe", caso.detalhe}}}));
    // The old key is not in the set because its row was inserted directly, with no audit entry.
    EXPECT_EQ(chaves_auditadas(c), std::set<std::string>{pem_publica(nova)});
  }
}

// Only the wrong master key leads to a replacement; the failures here must throw and change
// nothing. The last case starts from such a replaceable value, but a trigger aborts the insert
// into agt_chaves, so the old ciphertext and the import date must both survive a replacement that
// fails halfway.
TEST_F(Chaves, OutrasFalhasMantemAChaveGuardada) {
  struct Caso {
    const char* nome;
    std::string guardado;
    const char* sql;       // prepares a failure of the database
    std::string mensagem;  // exact, or the beginning when it ends with ": "
  } casos[] = {
      {"Danificada", "mcs1:AAAA", "",
       "O segredo «agt.chave_privada» não pode ser lido nesta máquina (valor cifrado incompleto). Volte a introduzi-lo "
       "nas configurações."},
      {"NaoEPem", "isto não é uma chave", "", "Chave AGT inválida: "},
      {"PemPublica", teste::kChave1024Publica, "", "Chave AGT inválida: "},
      {"ParDanificado", pem_privada(ler_pkcs1_pem(teste::chave_1024_danificada()).chave), "",
       "Chave AGT inválida: a chave privada não corresponde à pública (n does not equal p q)"},
      {"BaseDeDadosFalha", cifrada_noutra_instalacao(),
       "CREATE TRIGGER falha BEFORE INSERT ON agt_chaves BEGIN SELECT RAISE(ABORT, 'disco cheio'); END",
       "Erro de base de dados: disco cheio"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    teste::LojaDeTeste outra;
    auto c = outra.pool().obter();
    db::gravar_config(c, "agt.chave_privada", caso.guardado);
    db::gravar_config(c, "agt.chave_importada_em", "2024-11-05T16:40:00");
    // This tests the first character of the text, so an empty string means that the schema is left
    // alone.
    if (*caso.sql) teste::mudar_esquema_pelo_teste(outra.pool(), caso.sql);
    std::string msg;
    try {
      carregar_chave_assinatura(outra.estado());
      ADD_FAILURE() << "devia falhar";
    } catch (const Erro& e) {
      msg = e.mensagem();
    }
    // For a message given only by its beginning, the size comparison also demands that some reason
    // follows it.
    if (caso.mensagem.ends_with(": "))
      EXPECT_TRUE(msg.starts_with(caso.mensagem) && msg.size() > caso.mensagem.size()) << msg;
    else
      EXPECT_EQ(msg, caso.mensagem);
    // The raw setting is compared, not the deciphered one, since several of these values cannot be
    // deciphered at all.
    EXPECT_EQ(db::ler_config(c, "agt.chave_privada"), caso.guardado);
    EXPECT_EQ(db::ler_config(c, "agt.chave_importada_em"), "2024-11-05T16:40:00");
    EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM agt_chaves"), 0);
    EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao <> 'MIGRACAO'"), 0);
  }
}

// Without a certificate number, or with 0, the version is "0" whatever is stored: " 0 " with "3"
// gives "0". With a real number the stored version counts once trimmed, so " 2 " gives "2", and a
// missing or blank one falls back to "1".
TEST_F(Chaves, VersaoDaChaveENumeroDoCertificado) {
  struct Caso {
    std::optional<std::string> certificado;
    std::optional<std::string> versao;
    const char* esperado;
  } casos[] = {
      {std::nullopt, std::nullopt, "0"},
      {"", "3", "0"},
      {" 0 ", "3", "0"},
      {"123", std::nullopt, "1"},
      {"123", " 2 ", "2"},
      {"123", "", "1"},
      {"123", "  ", "1"},
      {"0", std::nullopt, "0"},
  };
  for (const auto& caso : casos) {
    auto c = pool().obter();
    // The cases share one database, so a case that leaves a setting out would otherwise see the
    // value of the case before it.
    c.executar("DELETE FROM config WHERE chave IN ('agt.numero_certificado', 'agt.versao_chave')");
    if (caso.certificado) db::gravar_config(c, "agt.numero_certificado", *caso.certificado);
    if (caso.versao) db::gravar_config(c, "agt.versao_chave", *caso.versao);
    EXPECT_EQ(versao_chave(pool()), caso.esperado)
        << caso.certificado.value_or("-") << "/" << caso.versao.value_or("-");
  }
  db::gravar_config(pool(), "agt.numero_certificado", " 123 ");
  EXPECT_EQ(ler_numero_certificado(pool()), "123");
  // A missing row reads as an empty string, not as an error.
  pool().obter().executar("DELETE FROM config WHERE chave = 'agt.numero_certificado'");
  EXPECT_EQ(ler_numero_certificado(pool()), "");
}

TEST_F(Chaves, ImportarGuardaAAnteriorEAImportada) {
  loja.entrar_como_admin();
  // A key stored but never registered: the import keeps its public key.
  ChaveRsa anterior = gerar_chave_rsa(1024);
  // This writes the setting alone and no row in agt_chaves, so the import itself has to register
  // the former key before overwriting it.
  segredos::gravar_segredo(pool(), "agt.chave_privada", pem_privada(anterior));

  // The blanks around the PEM are dropped before storing, as the exact comparison with kChave1024
  // below shows.
  EXPECT_EQ(importar_chave(loja.estado(), std::string("\n  ") + teste::kChave1024 + "  \n"), teste::kChave1024Publica);
  EXPECT_EQ(registadas(),
            Json::array({registo(pem_publica(anterior), "ANTERIOR"), registo(teste::kChave1024Publica, "IMPORTADA")}));
  EXPECT_EQ(segredos::ler_segredo(pool(), "agt.chave_privada"), teste::kChave1024);
  EXPECT_TRUE(config("agt.chave_privada")->starts_with("mcs1:"));
  EXPECT_EQ(config("agt.chave_importada_em"), teste::kAgoraDeTeste);
  // Registering the former key is logged without a user, while the import is logged under user 1.
  EXPECT_EQ(auditoria(),
            Json::array({{{"utilizador_id", nullptr},
                          {"acao", "AGT_CHAVE"},
                          {"detalhe", "Chave de assinatura registada (ANTERIOR)"}},
                         {{"utilizador_id", 1}, {"acao", "AGT_CHAVE"}, {"detalhe", "Chave privada do produtor carregada"}}}));
  {
    auto c = pool().obter();
    EXPECT_EQ(chaves_auditadas(c), (std::set<std::string>{pem_publica(anterior), teste::kChave1024Publica}));
  }
  EXPECT_EQ(pem_publica(carregar_chave_assinatura(loja.estado())), teste::kChave1024Publica);

  // The same key again, in its PKCS #1 form: nothing new to register.
  EXPECT_EQ(importar_chave(loja.estado(), teste::kChave1024Pkcs1), teste::kChave1024Publica);
  EXPECT_EQ(registadas().size(), 2u);
}

// Whatever cannot be read as an RSA private key gets one common message, be it a public, EC,
// truncated or password-protected key. A key that is too short and a pair that does not match each
// have their own.
TEST_F(Chaves, ImportarRecusaOQueNaoServe) {
  loja.entrar_como_admin();
  const std::string invalida =
      "Chave inválida. Use um ficheiro PEM com a chave privada RSA (BEGIN PRIVATE KEY ou BEGIN RSA PRIVATE KEY).";
  struct {
    std::string pem;
    std::string mensagem;
  } casos[] = {
      {"", invalida},
      {"não é PEM", invalida},
      {teste::kChave1024Publica, invalida},
      {teste::kChaveEc, invalida},
      {std::string(teste::kChave1024).substr(0, 200), invalida},
      {teste::kChave1024CifradaPkcs1, invalida},
      {teste::kChave1024CifradaPkcs8, invalida},
      {teste::kChave512, "A chave tem de ter pelo menos 1024 bits."},
      {teste::chave_1024_danificada(),
       "A chave está danificada: a chave privada não corresponde à pública (n does not equal p q). Use o ficheiro "
       "original da chave privada."},
  };
  // A plain marker, neither enciphered nor PEM: finding it unchanged after the loop shows that no
  // refused import wrote the setting.
  db::gravar_config(pool(), "agt.chave_privada", "guardada");
  for (const auto& c : casos) {
    try {
      importar_chave(loja.estado(), c.pem);
      ADD_FAILURE() << c.pem;
    } catch (const Erro& e) {
      EXPECT_EQ(e.mensagem(), c.mensagem) << c.pem;
    }
  }
  EXPECT_EQ(config("agt.chave_privada"), "guardada");
  EXPECT_EQ(registadas(), Json::array());
  EXPECT_EQ(config("agt.chave_importada_em"), std::nullopt);
}

}  // namespace
}  // namespace mercalo::agt

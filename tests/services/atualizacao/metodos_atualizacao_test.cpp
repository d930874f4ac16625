// atualizacao.estado, .guardar and .verificar through the call path, and the
// refusal of the methods that change this computer's program for callers on
// other computers.
#include <gtest/gtest.h>

#include "apoio/atualizacao_de_teste.h"
#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/base64.h"
#include "rpc/despacho.h"
#include "services/atualizacao/config_atualizacao.h"

namespace mercalo {
namespace {

// One sentence is shared by the refused methods, so the test compares it whole for each kind of
// caller.
const std::string kSoNoComputador =
    "Esta função só se usa no próprio computador (na aplicação Mercalo instalada), não a partir de outro posto.";

// Each test starts with an administrator signed in and no atualizacao.json. Whether that file
// exists, and its exact bytes, is how the tests tell that a refused or failed call wrote nothing.
struct MetodosAtualizacao : ::testing::Test {
  teste::LojaDeTeste loja;
  MetodosAtualizacao() { loja.entrar_como_admin(); }
  std::filesystem::path ficheiro() const { return loja.pasta() / "atualizacao.json"; }
  bool existe() const { return std::filesystem::exists(ficheiro()); }
};

// The whole answer is compared, so a field added or dropped fails here. The public key shows up as
// a yes or no, not as its text, and asking for the state must not create the file.
TEST_F(MetodosAtualizacao, EstadoSemFicheiro) {
  Json e = loja.chamar("atualizacao.estado");
  EXPECT_EQ(e, (Json{{"versao_atual", "1.4.2"},
                     {"plataforma", "linux-x86_64"},
                     {"fonte", ""},
                     {"fonte_efectiva", nullptr},
                     {"origem_oficial", servicos::kOrigemOficialAtualizacoes},
                     {"chave_publica", false},
                     {"chave_embutida", false},
                     {"ultima_verificacao", nullptr}}));
  EXPECT_FALSE(existe());
  loja.sair();
  EXPECT_EQ(loja.erro("atualizacao.estado"), teste::kSemSessao);
}

// The source is stored as typed apart from outer blanks; the effective one is worked out when the
// state is read. That is why the final slash stays in the first and goes from the second.
TEST_F(MetodosAtualizacao, GuardarFonteMostraAFonteEfectiva) {
  loja.chamar("atualizacao.guardar", {{"fonte", "  https://exemplo.ao/act/  "}});
  Json e = loja.chamar("atualizacao.estado");
  EXPECT_EQ(e["fonte"], "https://exemplo.ao/act/");
  EXPECT_EQ(e["fonte_efectiva"], "https://exemplo.ao/act");
  // A source that begins with the old origin, even with a longer path behind it, is answered with
  // the official one.
  loja.chamar("atualizacao.guardar", {{"fonte", std::string(servicos::kOrigemAntigaAtualizacoes) + "/tag/v1"}});
  EXPECT_EQ(loja.chamar("atualizacao.estado")["fonte_efectiva"], servicos::kOrigemOficialAtualizacoes);
  // A blank source is accepted and clears the setting: the effective source turns null and does
  // not fall back to the official origin.
  loja.chamar("atualizacao.guardar", {{"fonte", " "}});
  EXPECT_EQ(loja.chamar("atualizacao.estado")["fonte_efectiva"], nullptr);
}

TEST_F(MetodosAtualizacao, GuardarChaveNasTresFormasOuRecusada) {
  const std::string ficheiro_chave = teste::dado_de_atualizacao("chave.pub");
  const std::string linha = ficheiro_chave.substr(ficheiro_chave.find('\n') + 1, 56);
  // The key is kept in the form it was given, trimmed but not converted, so whoever reads the
  // setting has to accept all three forms.
  for (const std::string& forma : {linha, ficheiro_chave, base64_codificar(ficheiro_chave)}) {
    loja.chamar("atualizacao.guardar", {{"fonte", "/srv/act"}, {"chave_publica", " " + forma + " "}});
    EXPECT_EQ(servicos::config_atualizacao(loja.pasta().caminho()).chave_publica, aparar(forma));
    EXPECT_EQ(loja.chamar("atualizacao.estado")["chave_publica"], true);
  }
  // Absent or null keeps the key; blank removes it.
  loja.chamar("atualizacao.guardar", {{"fonte", "/srv/outra"}});
  loja.chamar("atualizacao.guardar", {{"fonte", "/srv/outra"}, {"chave_publica", nullptr}});
  // The loop ended with the Base64 form, so that is the text the two saves without a key must
  // leave in place. Changing the order of the forms changes this expectation.
  EXPECT_EQ(servicos::config_atualizacao(loja.pasta().caminho()).chave_publica, base64_codificar(ficheiro_chave));
  loja.chamar("atualizacao.guardar", {{"fonte", "/srv/outra"}, {"chave_publica", " \t"}});
  EXPECT_EQ(loja.chamar("atualizacao.estado")["chave_publica"], false);

  // The source sent with each bad key is itself acceptable. Equal bytes afterwards show that the
  // save is all or nothing and did not take the source alone.
  const std::string antes = teste::ler_ficheiro(ficheiro());
  // The bad keys are a line that is too short, a comment with no key under it, Base64 of ordinary
  // text, and the real line cut to 54 characters plus four more, 58 in all, which is no multiple
  // of four.
  for (const std::string& ma : std::vector<std::string>{"RWQyP5oGd9", "untrusted comment: x\n",
                                                        base64_codificar("não é chave"), linha.substr(0, 54) + "Aw=="}) {
    EXPECT_EQ(loja.erro("atualizacao.guardar", {{"fonte", "/srv/nova"}, {"chave_publica", ma}}),
              "A chave pública não é uma chave minisign válida.")
        << ma;
    EXPECT_EQ(teste::ler_ficheiro(ficheiro()), antes);
  }
}

// The session holds another permission of the system area, which must not be enough to change the
// source.
TEST_F(MetodosAtualizacao, GuardarPedePermissao) {
  loja.entrar_com({"sistema.backup"});
  EXPECT_EQ(loja.erro("atualizacao.guardar", {{"fonte", "/srv/act"}}), "Sem permissão para esta operação.");
  EXPECT_FALSE(existe());
}

// Methods and parameters are paired by index. Even an administrator's parameters do not matter
// here: two devices and a direct call of type Api all get the same refusal.
TEST_F(MetodosAtualizacao, SoNoProprioComputador) {
  teste::Aparelho posto{"token-do-posto"}, telemovel{"token-da-internet", true};
  const Json params[] = {Json{{"fonte", "/srv/act"}}, Json(nullptr), Json{{"ficheiro", "/tmp/x"}}};
  const char* metodos[] = {"atualizacao.guardar", "atualizacao.descarregar", "atualizacao.instalar"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loja.erro_em(posto, metodos[i], params[i]), kSoNoComputador) << metodos[i];
    EXPECT_EQ(loja.erro_em(telemovel, metodos[i], params[i]), kSoNoComputador) << metodos[i];
    // The third caller skips the devices: its context is set by hand and holds until the end of
    // this round, so the call below has to be made while com is in scope.
    ContextoChamada api;
    api.tipo = ContextoChamada::Tipo::Api;
    ComContexto com(api);
    EXPECT_EQ(teste::erro_de([&] { rpc::executar_rpc(loja.estado(), metodos[i], params[i]); }), kSoNoComputador)
        << metodos[i];
  }
  EXPECT_FALSE(existe());
}

TEST_F(MetodosAtualizacao, VerificarNumaPasta) {
  teste::FonteEmPasta fonte;
  fonte.manifesto(teste::manifesto_de_teste());
  // The slash at the end of the saved source must not show up doubled in the package path expected
  // below.
  loja.chamar("atualizacao.guardar", {{"fonte", fonte.caminho() + "/"}});
  Json r = loja.chamar("atualizacao.verificar");
  EXPECT_EQ(r, (Json{{"versao_atual", "1.4.2"},
                     {"versao", "1.5.0"},
                     {"data", "2026-03-02"},
                     {"notas", "Correcções"},
                     {"disponivel", true},
                     {"pacote", (fonte.pasta / teste::kInstaladorDeTeste).string()},
                     {"plataforma", "linux-x86_64"}}));
  // A successful check records its time, which can be compared exactly because the tests run on a
  // fixed clock.
  EXPECT_EQ(loja.chamar("atualizacao.estado")["ultima_verificacao"], teste::kAgoraDeTeste);

  // Without a package for this platform, and not newer.
  fonte.manifesto(Json{{"versao", "1.4.2+build7"}, {"pacotes", {{"windows-x86_64", {{"ficheiro", "a"}, {"sha256", "b"}}}}}});
  r = loja.chamar("atualizacao.verificar");
  // Having no package for this platform is not an error: the check still answers, with null for
  // the package and for the date the manifest leaves out.
  EXPECT_EQ(r["pacote"], nullptr);
  EXPECT_EQ(r["disponivel"], false);
  EXPECT_EQ(r["data"], nullptr);
}

TEST_F(MetodosAtualizacao, VerificacaoFalhadaNaoTocaNoFicheiro) {
  EXPECT_EQ(loja.erro("atualizacao.verificar"),
            "Indique primeiro a origem das actualizações (endereço ou pasta partilhada).");
  EXPECT_FALSE(existe());
  teste::FonteEmPasta fonte;
  // The faulty package is for another platform and still fails the check, because the manifest is
  // validated whole before a package is chosen.
  fonte.manifesto(std::string(R"({"versao": "1.5.0", "pacotes": {"macos": {"ficheiro": "m.pkg"}}})"));
  loja.chamar("atualizacao.guardar", {{"fonte", fonte.caminho()}});
  // The copy is taken after the source is saved, so a time of last check written by the failed
  // call would show as a difference.
  const std::string antes = teste::ler_ficheiro(ficheiro());
  EXPECT_EQ(loja.erro("atualizacao.verificar"),
            "O ficheiro mercalo-atualizacao.json é inválido: pacote \"macos\": falta o campo \"sha256\"");
  EXPECT_EQ(teste::ler_ficheiro(ficheiro()), antes);
}

}  // namespace
}  // namespace mercalo

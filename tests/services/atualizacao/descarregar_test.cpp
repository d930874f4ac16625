// atualizacao.descarregar on the fixtures: every refusal leaves nothing on
// disk; a valid package is stored with its digest file and a copy of the
// database is taken first (none on a client workstation).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "apoio/atualizacao_de_teste.h"
#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/servidores_falsos.h"
#include "rede/config_rede.h"
#include "services/atualizacao/atualizacao.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

// Runs the download against a source that is either a folder (fonte) or a fake web server, with
// the manifest changed for each case. A test first writes the manifest, then calls configurar to
// save source and key in the shop's folder, then calls atualizacao.descarregar, which reads both.
// After a refusal nada_escrito looks for leftovers; after a success the installer, its digest file
// and the database copy are compared with the paths built here.
struct DescarregarAtualizacao : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::FonteEmPasta fonte;
  const std::string chave = teste::dado_de_atualizacao("chave.pub");
  DescarregarAtualizacao() { loja.entrar_como_admin(); }

  // An empty origem means the fixture's own folder. The key goes in as given, so a test can save a
  // blank one.
  void configurar(const std::string& chave_publica, const std::string& origem = "") {
    servicos::gravar_config_atualizacao(loja.pasta().caminho(),
                                        {origem.empty() ? fonte.caminho() : origem, chave_publica, std::nullopt});
  }
  fs::path pasta_instaladores() const { return loja.pasta() / "atualizacoes"; }
  fs::path copia(const std::string& versao) const {
    return loja.pasta() / "copias" / ("mercalo-antes-de-" + versao + ".db");
  }
  // Nothing of a download on disk.
  void nada_escrito() {
    // The folder itself must be missing, not merely empty, so a refused download may not leave
    // even the directory behind.
    EXPECT_FALSE(fs::exists(pasta_instaladores()));
    EXPECT_FALSE(fs::exists(copia("1.5.0")));
  }
};

TEST_F(DescarregarAtualizacao, PacotesRecusados) {
  // Each case starts from a complete valid manifest and changes one thing, so the expected message
  // can only come from that change.
  auto com = [](std::function<void(Json&)> mudar) {
    Json m = teste::manifesto_de_teste();
    mudar(m);
    return m;
  };
  // The return type is spelled out as Json&: a lambda with a deduced type would return a copy, and
  // the assignments below would never reach the manifest.
  Json& (*linux_de)(Json&) = [](Json& m) -> Json& { return m["pacotes"]["linux-x86_64"]; };
  const std::string nao_confere = "A assinatura do pacote não confere com a chave pública: actualização recusada.";
  // The blank key case also fixes an order: its package doesn't exist, yet the message is about
  // the key, so the key is checked before the package is fetched. A signature of spaces counts the
  // same as none.
  struct Caso {
    const char* nome;
    Json manifesto;
    std::string chave, erro;
  } casos[] = {
      {"não é mais nova", com([](Json& m) { m["versao"] = "1.4.2"; }), chave, "Já tem a versão mais recente (1.4.2)."},
      {"sem pacote deste sistema", com([](Json& m) { m["pacotes"].erase("linux-x86_64"); }), chave,
       "A versão 1.5.0 não tem pacote para este sistema (linux-x86_64)."},
      {"SHA-256 errado", com([&](Json& m) { linux_de(m)["sha256"] = std::string(64, 'a'); }), chave,
       "O pacote descarregado não confere com o SHA-256 do manifesto: actualização recusada."},
      {"sem chave guardada (o pacote nem existe)", com([&](Json& m) { linux_de(m)["ficheiro"] = "nao-existe.exe"; }),
       " ", "Indique primeiro a chave pública das actualizações: só se instalam pacotes assinados pelo produtor."},
      {"assinatura em branco", com([&](Json& m) { linux_de(m)["assinatura"] = "  "; }), chave,
       "O pacote não está assinado e esta instalação exige assinatura."},
      {"sem assinatura", com([&](Json& m) { linux_de(m).erase("assinatura"); }), chave,
       "O pacote não está assinado e esta instalação exige assinatura."},
      {"outra chave",
       com([&](Json& m) { linux_de(m)["assinatura"] = teste::dado_de_atualizacao("pacote-outra-chave.minisig"); }),
       chave, nao_confere},
      {"assinatura antiga",
       com([&](Json& m) { linux_de(m)["assinatura"] = teste::dado_de_atualizacao("pacote-antiga.minisig"); }), chave,
       nao_confere},
  };
  for (const auto& c : casos) {
    // Manifest and settings are both rewritten for each case, since all the cases share one shop
    // and one source folder.
    fonte.manifesto(c.manifesto);
    configurar(c.chave);
    EXPECT_EQ(loja.erro("atualizacao.descarregar"), c.erro) << c.nome;
    nada_escrito();
  }
}

TEST_F(DescarregarAtualizacao, PacoteValidoFicaComResumoECopia) {
  Json m = teste::manifesto_de_teste();
  std::string sha = teste::sha256_do_instalador_de_teste();
  // The manifest's digest may have capitals and surrounding whitespace and still match.
  m["pacotes"]["linux-x86_64"]["sha256"] = " " + maiusculas_ascii(sha) + "\n";
  fonte.manifesto(m);
  configurar(chave);
  Json r = loja.chamar("atualizacao.descarregar");
  const fs::path instalador = pasta_instaladores() / teste::kInstaladorDeTeste;
  EXPECT_EQ(r, (Json{{"ficheiro", instalador.string()}, {"versao", "1.5.0"}, {"copia", copia("1.5.0").string()}}));
  EXPECT_EQ(teste::ler_ficheiro(instalador), teste::instalador_de_teste());
  // The stored digest is the plain one, without the space, capitals and newline the manifest had.
  // The install step depends on this, as it refuses a digest file in capitals.
  EXPECT_EQ(teste::ler_ficheiro(servicos::caminho_resumo(instalador)), sha);
  EXPECT_GT(fs::file_size(copia("1.5.0")), 0u);

  // Opened afterwards through the fake opener.
  std::vector<std::string> aberto;
  // Returning 0 tells the caller that the opener started.
  servicos::definir_abridor_instalador([&](const std::vector<std::string>& argv) {
    aberto = argv;
    return 0;
  });
  loja.chamar("atualizacao.instalar", {{"ficheiro", r["ficheiro"]}});
  // The lambda refers to the local variable aberto, so it must be removed before this test
  // returns.
  servicos::definir_abridor_instalador(nullptr);
  EXPECT_EQ(aberto, (std::vector<std::string>{"xdg-open", fs::canonical(instalador).string()}));
}

TEST_F(DescarregarAtualizacao, NomesDoManifestoNaoEscolhemOndeSeEscreve) {
  // A server answers the package under any path.
  teste::ServicoFalso servico([](const PedidoHttp&) { return RespostaHttp{200, teste::instalador_de_teste()}; });
  Json m = teste::manifesto_de_teste();
  // The version becomes part of the copy's file name. Each slash turns into an underscore and the
  // dots stay, giving 1.5.0_.._.._.._fora, a single name inside copias.
  m["versao"] = "1.5.0/../../../fora";
  m["pacotes"]["linux-x86_64"]["ficheiro"] = servico.url("/p/..%2F..%2Fmal?x=1&y=/");
  fonte.manifesto(m);
  configurar(chave);
  Json r = loja.chamar("atualizacao.descarregar");
  // The parent must be the download folder itself, so neither the encoded slashes nor the one in
  // the query may add or climb a level.
  EXPECT_EQ(fs::path(r["ficheiro"].get<std::string>()).parent_path(), pasta_instaladores());
  EXPECT_EQ(r["copia"], copia("1.5.0_.._.._.._fora").string());
  EXPECT_TRUE(fs::exists(copia("1.5.0_.._.._.._fora")));

  struct Caso {
    const char* ficheiro;
    const char* nome;
  } nomes[] = {
      {"https://a.ao/dir/setup.exe", "setup.exe"},
      {"https://a.ao/dir/", "dir"},
      {"..", "mercalo-instalador"},
      {"a/..", "mercalo-instalador"},
      {"/", "mercalo-instalador"},
      {"https://a.ao/p?v=1&n=x", "p_v_1_n_x"},
      {"C:\\Instaladores\\Mercalo Setup.exe", "Mercalo_Setup.exe"},
      {"instalação.bin", "instala__o.bin"},
  };
  for (const auto& n : nomes) EXPECT_EQ(servicos::nome_do_instalador(n.ficheiro), n.nome) << n.ficheiro;
  // A name made only of dots has them replaced too, although dots inside a longer name are kept.
  EXPECT_EQ(servicos::nome_de_ficheiro_seguro(".."), "__");
  EXPECT_EQ(servicos::nome_de_ficheiro_seguro("."), "_");
}

TEST_F(DescarregarAtualizacao, PostoClienteNaoCopiaABase) {
  fonte.manifesto(teste::manifesto_de_teste());
  configurar(chave);
  rede::ConfigRede cliente;
  cliente.modo = "cliente";
  cliente.servidor = "192.168.1.5";
  rede::instalar_config_rede(cliente);
  Json r = loja.chamar("atualizacao.descarregar");
  // Puts the default network settings back, so that later tests in this process don't run as a
  // client workstation.
  rede::instalar_config_rede({});
  EXPECT_EQ(r["copia"], nullptr);
  EXPECT_TRUE(fs::exists(pasta_instaladores() / teste::kInstaladorDeTeste));
  EXPECT_FALSE(fs::exists(loja.pasta() / "copias" / "mercalo-antes-de-1.5.0.db"));
}

TEST_F(DescarregarAtualizacao, FonteNaWeb) {
  // Anything but these two paths gets a 404, so success shows that the package's relative name was
  // resolved against the source address, and that its final slash wasn't doubled.
  teste::ServicoFalso servico([](const PedidoHttp& p) {
    if (p.alvo == "/act/mercalo-atualizacao.json") return RespostaHttp{200, teste::manifesto_de_teste().dump()};
    if (p.alvo == "/act/mercalo-1.5.0-instalador.exe") return RespostaHttp{200, teste::instalador_de_teste()};
    return RespostaHttp{404, ""};
  });
  configurar(chave, servico.url("/act/"));
  Json r = loja.chamar("atualizacao.descarregar");
  EXPECT_EQ(teste::ler_ficheiro(r["ficheiro"].get<std::string>()), teste::instalador_de_teste());
  // One request for the manifest and one for the package: nothing is fetched twice.
  ASSERT_EQ(servico.pedidos().size(), 2u);
}

// Only the source's own folder or the web is read, never more than the
// manifest allows, and the signed version is the one announced.
TEST_F(DescarregarAtualizacao, SoDaPastaOuDaWebComLimiteEAVersaoAssinada) {
  // Opening a FIFO that has no writer blocks by default, so a download that simply opened it would
  // hang here instead of failing.
  ASSERT_EQ(::mkfifo((fonte.pasta / "fifo").c_str(), 0600), 0);
  // The link's name lies inside the source folder but its target doesn't, so comparing the path
  // text alone would let it through.
  fs::create_symlink("/etc/passwd", fonte.pasta / "atalho.exe");
  teste::PastaTemporaria vizinha;
  // This is the genuine package, so its digest and signature can't be the reason for the refusal;
  // only its place is.
  teste::escrever_ficheiro(vizinha / "x.exe", teste::instalador_de_teste());
  const std::string pasta = fonte.caminho();
  // update replaces just the members given, leaving the valid digest and signature in place.
  auto pacote = [](Json mudancas) {
    Json m = teste::manifesto_de_teste();
    m["pacotes"]["linux-x86_64"].update(mudancas);
    return m;
  };
  const std::string fora = " está fora da pasta das actualizações: actualização recusada.";
  // The 9.9.9 manifest announces something newer than the installed 1.4.2 and carries a valid
  // signature, so only the version inside that signature can stop it.
  struct Caso {
    Json manifesto;
    std::string erro;
  } casos[] = {
      {pacote({{"ficheiro", "/etc/passwd"}}), "O ficheiro /etc/passwd" + fora},
      {pacote({{"ficheiro", "/dev/zero"}}), "O ficheiro /dev/zero" + fora},
      {pacote({{"ficheiro", "atalho.exe"}}), "O ficheiro " + pasta + "/atalho.exe" + fora},
      {pacote({{"ficheiro", "../" + vizinha.caminho().filename().string() + "/x.exe"}}),
       "O ficheiro " + pasta + "/../" + vizinha.caminho().filename().string() + "/x.exe" + fora},
      {pacote({{"ficheiro", "fifo"}}),
       "O ficheiro " + pasta + "/fifo não é um ficheiro comum: actualização recusada."},
      {pacote({{"tamanho", 10}}),
       pasta + "/" + teste::kInstaladorDeTeste + " excede 10 bytes: actualização recusada."},
      {pacote({{"ficheiro", "http://192.0.2.1/x.exe"}}), "As actualizações só se obtêm por https: http://192.0.2.1/x.exe"},
      {[] {
         Json m = teste::manifesto_de_teste();
         m["versao"] = "9.9.9";
         return m;
       }(),
       "A assinatura é do pacote da versão 1.5.0, não da 9.9.9 anunciada: actualização recusada."},
  };
  configurar(chave);
  for (const auto& c : casos) {
    fonte.manifesto(c.manifesto);
    EXPECT_EQ(loja.erro("atualizacao.descarregar"), c.erro) << c.manifesto["pacotes"]["linux-x86_64"].dump();
    nada_escrito();
  }

  // A manifest on the web names no file of this computer.
  teste::ServicoFalso servico([](const PedidoHttp& p) {
    Json m = teste::manifesto_de_teste();
    // The same path in a folder source is refused as outside the folder; from the web it gets a
    // message of its own.
    m["pacotes"]["linux-x86_64"]["ficheiro"] = "/etc/passwd";
    if (p.alvo == "/act/mercalo-atualizacao.json") return RespostaHttp{200, m.dump()};
    return RespostaHttp{404, ""};
  });
  configurar(chave, servico.url("/act"));
  EXPECT_EQ(loja.erro("atualizacao.descarregar"),
            "Um manifesto na web não pode indicar ficheiros deste computador: /etc/passwd");
  nada_escrito();

  // Exactly the announced size passes.
  fonte.manifesto(pacote({{"tamanho", teste::instalador_de_teste().size()}}));
  configurar(chave);
  EXPECT_EQ(loja.chamar("atualizacao.descarregar")["versao"], "1.5.0");
}

TEST_F(DescarregarAtualizacao, PedePermissao) {
  fonte.manifesto(teste::manifesto_de_teste());
  configurar(chave);
  // Source and key are valid here, so the session's missing permission is the only thing left to
  // refuse the call.
  loja.entrar_com({"sistema.backup"});
  EXPECT_EQ(loja.erro("atualizacao.descarregar"), "Sem permissão para esta operação.");
  nada_escrito();
}

}  // namespace
}  // namespace mercalo

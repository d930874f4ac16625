// atualizacao.instalar: only an installer inside the download folder that
// still matches its digest file is opened, by its canonical path as one
// argument of the opener.
#include <gtest/gtest.h>

#include <cerrno>

#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/cripto.h"
#include "core/texto.h"
#include "rpc/despacho.h"
#include "services/atualizacao/atualizacao.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

// Places installers and digest files by hand, asks for them to be opened, and records what reaches
// the opener instead of starting a program. guardar makes a valid pair and each test then spoils
// one part of it; instalar makes the call and returns its error text. The opener outlives a single
// test, so the constructor sets it and the destructor takes it away.
struct InstalarAtualizacao : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::PastaTemporaria fora;
  std::vector<std::vector<std::string>> aberturas;
  const std::string bytes = "MZ instalador";

  InstalarAtualizacao() {
    loja.entrar_como_admin();
    // The lambda writes to this object. The destructor's body runs before the members are
    // destroyed, so the opener is gone before aberturas is.
    servicos::definir_abridor_instalador([this](const std::vector<std::string>& argv) {
      aberturas.push_back(argv);
      return 0;
    });
  }
  ~InstalarAtualizacao() override { servicos::definir_abridor_instalador(nullptr); }

  fs::path pasta() const { return loja.pasta() / "atualizacoes"; }
  // An installer with its digest file, as a download leaves them.
  fs::path guardar(const fs::path& instalador, const std::string& conteudo) {
    fs::create_directories(instalador.parent_path());
    teste::escrever_ficheiro(instalador, conteudo);
    teste::escrever_ficheiro(servicos::caminho_resumo(instalador), para_hex(sha256(conteudo)));
    return instalador;
  }
  std::string instalar(const fs::path& ficheiro) {
    // Goes through the RPC dispatcher so that the permission check is part of the test. erro_de
    // gives "(sem erro)" when nothing is thrown.
    return teste::erro_de(
        [&] { rpc::executar_rpc(loja.estado(), "atualizacao.instalar", {{"ficheiro", ficheiro.string()}}); });
  }
};

TEST_F(InstalarAtualizacao, AntesDeQualquerDescarga) {
  // No test file has been stored yet, and that gets its own message, not the one for a path
  // outside the folder.
  EXPECT_EQ(teste::erro_de([&] { servicos::atualizacao_instalar(loja.estado(), {"/tmp/x.exe"}); }),
            "Descarregue primeiro a actualização.");
}

TEST_F(InstalarAtualizacao, Casos) {
  const fs::path valido = guardar(pasta() / "Mercalo Setup 1.5.0.exe", bytes);
  // The copy has a matching digest beside it, so only its location can get it refused.
  guardar(fora / "copia.exe", bytes);
  // The two links point in opposite directions: the one outside leading in is accepted and the one
  // inside leading out is refused. What counts is where the resolved path lies.
  fs::create_symlink(valido, fora / "ligacao.exe");
  fs::create_symlink(fora / "copia.exe", pasta() / "para-fora.exe");
  teste::escrever_ficheiro(servicos::caminho_resumo(pasta() / "para-fora.exe"), para_hex(sha256(bytes)));
  const fs::path sem_resumo = guardar(pasta() / "sem-resumo.exe", bytes);
  fs::remove(servicos::caminho_resumo(sem_resumo));
  const fs::path mudado = guardar(pasta() / "mudado.exe", bytes);
  // Same length as before, with one letter changed to a capital, so comparing sizes wouldn't
  // notice it.
  teste::escrever_ficheiro(mudado, "MZ instaladoR");
  const fs::path maiusculas = guardar(pasta() / "maiusculas.exe", bytes);
  // The digest file is compared with case, unlike the manifest's digest at download time;
  // whitespace around it is tolerated, as the next file shows.
  teste::escrever_ficheiro(servicos::caminho_resumo(maiusculas), maiusculas_ascii(para_hex(sha256(bytes))));
  const fs::path com_linha = guardar(pasta() / "com-linha.exe", bytes);
  teste::escrever_ficheiro(servicos::caminho_resumo(com_linha), " " + para_hex(sha256(bytes)) + "\r\n");

  const std::string alterado =
      "O instalador foi alterado depois de descarregado: actualização recusada. Descarregue-a de novo.";
  struct Caso {
    const char* nome;
    fs::path ficheiro;
    std::string erro;  // empty: opened
  } casos[] = {
      {"ficheiro que não existe", pasta() / "nao-existe.exe", "O instalador já não existe."},
      {"cópia fora da pasta com o seu resumo", fora / "copia.exe", "Instalador inválido."},
      {"ligação dentro da pasta para fora", pasta() / "para-fora.exe", "Instalador inválido."},
      {"a própria pasta", pasta(), "Descarregue de novo a actualização."},
      {"resumo apagado", sem_resumo, "Descarregue de novo a actualização."},
      {"instalador mudado num byte", mudado, alterado},
      {"resumo em maiúsculas", maiusculas, alterado},
      {"resumo com espaços e fim de linha", com_linha, ""},
      {"por \"..\"", pasta() / ".." / "atualizacoes" / "Mercalo Setup 1.5.0.exe", ""},
      {"ligação de fora para dentro", fora / "ligacao.exe", ""},
      {"o próprio", valido, ""},
  };
  for (const auto& c : casos) {
    // Cleared for each case, so the count below is exactly 1 for an opening and 0 for a refusal.
    aberturas.clear();
    std::string erro = instalar(c.ficheiro);
    EXPECT_EQ(erro, c.erro.empty() ? "(sem erro)" : c.erro) << c.nome;
    EXPECT_EQ(aberturas.size(), c.erro.empty() ? 1u : 0u) << c.nome;
  }
  aberturas.clear();
  instalar(valido);
  ASSERT_EQ(aberturas.size(), 1u);
  // The file name has spaces and still arrives as one argument, so no shell may split it on the
  // way.
  EXPECT_EQ(aberturas[0], (std::vector<std::string>{"xdg-open", fs::canonical(valido).string()}));
  EXPECT_TRUE(fs::exists(valido));
  EXPECT_TRUE(fs::exists(servicos::caminho_resumo(valido)));
}

TEST_F(InstalarAtualizacao, AbridorQueNaoArranca) {
  const fs::path valido = guardar(pasta() / "setup.exe", bytes);
  // Takes the place of the fixture's opener. A result other than 0 is read as an errno value, and
  // its system text ends the message.
  servicos::definir_abridor_instalador([](const std::vector<std::string>&) { return ENOENT; });
  EXPECT_EQ(instalar(valido), "Não foi possível abrir o instalador: No such file or directory");
}

TEST_F(InstalarAtualizacao, PedePermissao) {
  const fs::path valido = guardar(pasta() / "setup.exe", bytes);
  loja.entrar_com({"sistema.backup"});
  EXPECT_EQ(instalar(valido), "Sem permissão para esta operação.");
  // The refusal has to come before the opener is called, not merely be reported afterwards.
  EXPECT_TRUE(aberturas.empty());
}

}  // namespace
}  // namespace mercalo

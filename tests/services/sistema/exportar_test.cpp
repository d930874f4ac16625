// sistema.exportar and sistema.exportarBinario: names kept inside the export
// folder, the byte-order mark of CSV files, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/certificados.h"
#include "apoio/sqlite_de_teste.h"
#include "core/base64.h"
#include "lib/pastas.h"

namespace mercalo {
namespace {

namespace fs = std::filesystem;

const std::string kBom = "\xEF\xBB\xBF";

struct ExportarFicheiros : ::testing::Test {
  teste::LojaDeTeste loja;
  teste::PastaTemporaria exportacao;
  ExportarFicheiros() {
    loja.entrar_como_admin();
    loja.estado().pasta_exportacao = exportacao.caminho();
  }
  // Names of the files in the export folder.
  std::vector<std::string> ficheiros() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(exportacao.caminho())) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }
};

TEST_F(ExportarFicheiros, Casos) {
  struct Caso {
    const char* metodo;
    std::string nome, conteudo;  // conteudo: the text, or the Base64 for exportarBinario
    std::string ficheiro;        // the name written; empty when refused
    std::string escrito_ou_erro;  // the bytes written, or the refusal
  } casos[] = {
      {"sistema.exportar", "Vendas 2026/03.csv", "a;b\r\n", "Vendas 2026_03.csv", kBom + "a;b\r\n"},
      {"sistema.exportar", "relatório.CSV", "x", "relatório.CSV", kBom + "x"},
      {"sistema.exportar", "notas.txt", "x", "notas.txt", "x"},
      {"sistema.exportar", "lista.csv.txt", "x", "lista.csv.txt", "x"},
      {"sistema.exportar", "..\\notas.txt", "y", ".._notas.txt", "y"},
      {"sistema.exportar", "../../fora.txt", "y", ".._.._fora.txt", "y"},
      {"sistema.exportar", "  a:b*c?.txt  ", "z", "a_b_c_.txt", "z"},
      {"sistema.exportar", "já.csv", kBom + "dup", "já.csv", kBom + kBom + "dup"},
      {"sistema.exportar", "vazio.txt", "", "vazio.txt", ""},
      {"sistema.exportar", "   ", "x", "", "Nome de ficheiro inválido."},
      {"sistema.exportar", "sem-ponto", "x", "", "Nome de ficheiro inválido."},
      {"sistema.exportar", "/", "x", "", "Nome de ficheiro inválido."},
      {"sistema.exportar", "..", "x", "", "«..» não é um nome de ficheiro: escolha outro nome."},
      {"sistema.exportar", " . ", "x", "", "«.» não é um nome de ficheiro: escolha outro nome."},
      {"sistema.exportarBinario", "livro.xlsx", base64_codificar("PK\x03\x04"), "livro.xlsx", "PK\x03\x04"},
      {"sistema.exportarBinario", "dados.csv", " " + base64_codificar("a,b") + "\n", "dados.csv", "a,b"},
      {"sistema.exportarBinario", "quebra.bin", "UEsD\nBA==", "", "O conteúdo do ficheiro não é válido."},
      {"sistema.exportarBinario", "sem-padding.bin", "UEsDBA", "", "O conteúdo do ficheiro não é válido."},
      {"sistema.exportarBinario", "mau.bin", "@@@@", "", "O conteúdo do ficheiro não é válido."},
      {"sistema.exportarBinario", "vazio.bin", "", "", "O ficheiro está vazio."},
      {"sistema.exportarBinario", "semponto", base64_codificar("x"), "", "Nome de ficheiro inválido."},
  };
  for (const auto& c : casos) {
    const Json params = std::string(c.metodo) == "sistema.exportar"
                            ? Json{{"nome", c.nome}, {"conteudo", c.conteudo}}
                            : Json{{"nome", c.nome}, {"base64", c.conteudo}};
    if (c.ficheiro.empty()) {
      auto antes = ficheiros();
      EXPECT_EQ(loja.erro(c.metodo, params), c.escrito_ou_erro) << c.nome;
      EXPECT_EQ(ficheiros(), antes) << c.nome;
    } else {
      Json r = loja.chamar(c.metodo, params);
      EXPECT_EQ(r, (Json{{"ficheiro", (exportacao / c.ficheiro).string()}})) << c.nome;
      EXPECT_EQ(teste::ler_ficheiro(exportacao / c.ficheiro), c.escrito_ou_erro) << c.nome;
    }
  }
}

TEST_F(ExportarFicheiros, SubstituiSemAvisoEPedeSessao) {
  loja.chamar("sistema.exportar", {{"nome", "a.txt"}, {"conteudo", "primeiro, mais comprido"}});
  loja.chamar("sistema.exportarBinario", {{"nome", "a.txt"}, {"base64", base64_codificar("2")}});
  EXPECT_EQ(teste::ler_ficheiro(exportacao / "a.txt"), "2");
  loja.sair();
  EXPECT_EQ(loja.erro("sistema.exportar", {{"nome", "b.txt"}, {"conteudo", "x"}}), teste::kSemSessao);
  EXPECT_EQ(ficheiros(), std::vector<std::string>{"a.txt"});
}

// What already stands under the name is replaced only when it is an earlier
// export: never a link (written through, it reaches the file it leads to), a
// folder, a file with other names, or a hidden file of the home folder.
TEST_F(ExportarFicheiros, SoSubstituiUmFicheiroExportado) {
  teste::PastaTemporaria fora;
  teste::escrever_ficheiro(fora / "alvo.db", "intacto");
  fs::create_symlink(fora / "alvo.db", exportacao / "ligacao.txt");
  fs::create_directory(exportacao / "pasta.txt");
  teste::escrever_ficheiro(exportacao / ".bashrc", "intacto");
  teste::escrever_ficheiro(fora / "outro-nome.txt", "intacto");
  fs::create_hard_link(fora / "outro-nome.txt", exportacao / "duplo.txt");
  for (const char* nome : {"ligacao.txt", "pasta.txt", ".bashrc", "duplo.txt"}) {
    EXPECT_EQ(loja.erro("sistema.exportar", {{"nome", nome}, {"conteudo", "x"}}),
              "Já existe «" + std::string(nome) +
                  "» na pasta de exportação e não é um ficheiro que uma exportação substitua: escolha outro nome.")
        << nome;
    EXPECT_EQ(loja.erro("sistema.exportarBinario", {{"nome", nome}, {"base64", base64_codificar("x")}}),
              loja.erro("sistema.exportar", {{"nome", nome}, {"conteudo", "x"}}));
  }
  EXPECT_EQ(teste::ler_ficheiro(fora / "alvo.db"), "intacto");
  EXPECT_EQ(teste::ler_ficheiro(fora / "outro-nome.txt"), "intacto");
  EXPECT_EQ(teste::ler_ficheiro(exportacao / ".bashrc"), "intacto");
  EXPECT_TRUE(fs::is_directory(exportacao / "pasta.txt"));
}

// Export names that are the program's own files never reach them: the export
// folder is never the data directory, nor inside it.
TEST_F(ExportarFicheiros, NuncaChegaAosFicheirosDoPrograma) {
  const fs::path dados = loja.pasta().caminho();
  teste::escrever_ficheiro(dados / "mercalo.chave", std::string(32, 'k'));
  teste::escrever_ficheiro(dados / "rede.json", R"({"modo":"servidor"})");
  teste::escrever_ficheiro(dados / "posto.json", R"({"posto_id":1})");
  fs::create_directory(dados / "copias");
  const std::vector<std::string> nomes = {"doruna.db",      "doruna.db-wal", "doruna.db-shm", "mercalo.chave",
                                          "rede.json",      "restaurar.json", "posto.json",   "porta-janela.json",
                                          "internet.json",  "atualizacao.json"};
  auto intactos = [&] {
    EXPECT_EQ(teste::ler_ficheiro(dados / "mercalo.chave"), std::string(32, 'k'));
    EXPECT_EQ(teste::ler_ficheiro(dados / "rede.json"), R"({"modo":"servidor"})");
    EXPECT_EQ(teste::ler_ficheiro(dados / "posto.json"), R"({"posto_id":1})");
    EXPECT_FALSE(fs::exists(dados / "restaurar.json"));
    EXPECT_EQ(teste::texto_sql_em(dados / "doruna.db", "PRAGMA integrity_check"), "ok");
    EXPECT_GT(loja.pool().obter().inteiro("SELECT COUNT(*) FROM _migracoes").value_or(0), 0);
  };
  // A folder that the state names as export folder, being the data directory
  // or inside it, is refused.
  for (const fs::path& pasta : {dados, dados / "copias", dados / "copias" / ".." / "."}) {
    loja.estado().pasta_exportacao = pasta;
    for (const auto& nome : nomes)
      EXPECT_EQ(loja.erro("sistema.exportarBinario", {{"nome", nome}, {"base64", base64_codificar("nada")}}),
                "A pasta de exportação " + pasta.string() +
                    " é a pasta de dados do Mercalo ou está dentro dela: nada se exporta para lá.")
          << nome;
  }
  intactos();

  // Without a downloads folder, or with one that is the data directory or
  // inside it, the export folder is the home folder.
  teste::PastaTemporaria casa;
  teste::VariavelDeAmbiente home("HOME", casa.caminho().string());
  teste::VariavelDeAmbiente config("XDG_CONFIG_HOME", (casa / "cfg").string());
  fs::create_directory(casa / "cfg");
  for (const std::string& transferencias : {std::string(), dados.string(), (dados / "copias").string()}) {
    teste::escrever_ficheiro(casa / "cfg" / "user-dirs.dirs",
                             transferencias.empty() ? "" : "XDG_DOWNLOAD_DIR=\"" + transferencias + "\"\n");
    EXPECT_EQ(pasta_exportacao_padrao(dados), casa.caminho()) << transferencias;
  }
  // There every program file name is only an export.
  loja.estado().pasta_exportacao = pasta_exportacao_padrao(dados);
  for (const auto& nome : nomes)
    EXPECT_EQ(loja.chamar("sistema.exportar", {{"nome", nome}, {"conteudo", "nada"}}),
              (Json{{"ficheiro", (casa / nome).string()}}));
  intactos();
  fs::create_directory(casa / "Transferências");
  teste::escrever_ficheiro(casa / "cfg" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Transferências\"\n");
  EXPECT_EQ(pasta_exportacao_padrao(dados), casa / "Transferências");
  // A home folder that is the data directory leaves no export folder.
  {
    teste::VariavelDeAmbiente home_nos_dados("HOME", dados.string());
    teste::escrever_ficheiro(casa / "cfg" / "user-dirs.dirs", "");
    EXPECT_EQ(pasta_exportacao_padrao(dados), fs::path());
  }
  loja.estado().pasta_exportacao = fs::path();
  EXPECT_EQ(loja.erro("sistema.exportar", {{"nome", "doruna.db"}, {"conteudo", "nada"}}),
            "Este computador não tem pasta de exportação (nem Transferências nem pasta pessoal fora da pasta de "
            "dados do Mercalo).");
  intactos();
}

TEST_F(ExportarFicheiros, PastaEmFalta) {
  loja.estado().pasta_exportacao = exportacao / "nao-existe";
  EXPECT_EQ(loja.erro("sistema.exportar", {{"nome", "a.txt"}, {"conteudo", "x"}}),
            "Não foi possível gravar " + (exportacao / "nao-existe" / "a.txt").string() + ": No such file or directory");
}

}  // namespace
}  // namespace mercalo

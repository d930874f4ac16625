// sistema.exportar and sistema.exportarBinario: names kept inside the export
// folder, the byte-order mark of CSV files, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "core/base64.h"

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
      {"sistema.exportar", "..", "x", "", "Não foi possível gravar " + (exportacao / "..").string() + ": Is a directory"},
      {"sistema.exportar", ".", "x", "", "Não foi possível gravar " + (exportacao / ".").string() + ": Is a directory"},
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

TEST_F(ExportarFicheiros, PastaEmFalta) {
  loja.estado().pasta_exportacao = exportacao / "nao-existe";
  EXPECT_EQ(loja.erro("sistema.exportar", {{"nome", "a.txt"}, {"conteudo", "x"}}),
            "Não foi possível gravar " + (exportacao / "nao-existe" / "a.txt").string() + ": No such file or directory");
}

}  // namespace
}  // namespace mercalo

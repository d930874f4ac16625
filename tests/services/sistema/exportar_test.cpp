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
      {"sistema.exportar", "já.csv", kBom + "dup", "já.csv", kBom + kBom + "dup"},
      {"sistema.exportar", "vazio.txt", "", "vazio.txt", ""},
      {"sistema.exportarBinario", "livro.xlsx", base64_codificar("PK\x03\x04"), "livro.xlsx", "PK\x03\x04"},
      {"sistema.exportarBinario", "dados.csv", " " + base64_codificar("a,b") + "\n", "dados.csv", "a,b"},
      {"sistema.exportarBinario", "quebra.bin", "UEsD\nBA==", "", "O conteúdo do ficheiro não é válido."},
      {"sistema.exportarBinario", "sem-padding.bin", "UEsDBA", "", "O conteúdo do ficheiro não é válido."},
      {"sistema.exportarBinario", "mau.bin", "@@@@", "", "O conteúdo do ficheiro não é válido."},
      {"sistema.exportarBinario", "vazio.bin", "", "", "O ficheiro está vazio."},
      // A name without a "." says no kind of file: refused before the content is looked at.
      {"sistema.exportar", "semponto", "x", "", "Nome de ficheiro inválido."},
      {"sistema.exportar", "   ", "x", "", "Nome de ficheiro inválido."},
      {"sistema.exportar", "", "x", "", "Nome de ficheiro inválido."},
      {"sistema.exportar", "/", "x", "", "Nome de ficheiro inválido."},
      {"sistema.exportar", "nul", "x", "", "Nome de ficheiro inválido."},
      {"sistema.exportarBinario", "semponto", "@@@@", "", "Nome de ficheiro inválido."},
      {"sistema.exportarBinario", " \t ", base64_codificar("a"), "", "Nome de ficheiro inválido."},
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

// Whatever name a caller suggests, the export is a new file inside the
// folder, under a name without a leading dot or a separator, and never
// replaces what stands there: an earlier export, a file of the user's, a
// link (written through, it would reach the file it leads to), a folder or a
// file with other names.
TEST_F(ExportarFicheiros, NomesHostisSaoFicheirosNovosNaPasta) {
  teste::PastaTemporaria fora;
  teste::escrever_ficheiro(fora / "alvo.db", "intacto");
  teste::escrever_ficheiro(fora / "outro-nome.txt", "intacto");
  teste::escrever_ficheiro(exportacao / "notas.txt", "intacto");
  teste::escrever_ficheiro(exportacao / ".bashrc", "intacto");
  fs::create_symlink(fora / "alvo.db", exportacao / "ligacao.txt");
  fs::create_directory(exportacao / "pasta.txt");
  fs::create_hard_link(fora / "outro-nome.txt", exportacao / "duplo.txt");
  const size_t antes = ficheiros().size();
  struct Caso {
    std::string nome, ficheiro;
  } casos[] = {
      {".bash_profile", "bash_profile"},
      {".bash_login", "bash_login"},
      {".pam_environment", "pam_environment"},
      {".bashrc", "bashrc"},
      {"../x", "x"},
      {"a/b.txt", "a_b.txt"},
      {"..", "Exportação"},
      {". .", "Exportação (2)"},
      {"notas.txt", "notas (2).txt"},
      {"notas.txt", "notas (3).txt"},
      {"..\\notas.txt", "notas (4).txt"},
      {"../../fora.txt", "fora.txt"},
      {"/etc/cron.d/x.txt", "etc_cron.d_x.txt"},
      {"ligacao.txt", "ligacao (2).txt"},
      {"pasta.txt", "pasta (2).txt"},
      {"duplo.txt", "duplo (2).txt"},
      {"x\x01" "y\tz\n.txt", "x_y_z_.txt"},
      {"  a:b*c?.txt  ", "a_b_c_.txt"},
      {"CON.txt", "_CON.txt"},
      {"nul.txt", "_nul.txt"},
      {"relatório.", "relatório"},
      {std::string(300, 'a') + ".txt", std::string(120, 'a') + ".txt"},
  };
  for (const auto& c : casos) {
    const Json r = loja.chamar("sistema.exportar", {{"nome", c.nome}, {"conteudo", "novo"}});
    EXPECT_EQ(r, (Json{{"ficheiro", (exportacao / c.ficheiro).string()}})) << c.nome;
    EXPECT_EQ(teste::ler_ficheiro(exportacao / c.ficheiro), "novo") << c.nome;
  }
  const Json r = loja.chamar("sistema.exportarBinario", {{"nome", "notas.txt"}, {"base64", base64_codificar("b")}});
  EXPECT_EQ(r, (Json{{"ficheiro", (exportacao / "notas (5).txt").string()}}));
  EXPECT_EQ(ficheiros().size(), antes + std::size(casos) + 1);
  EXPECT_EQ(teste::ler_ficheiro(exportacao / "notas.txt"), "intacto");
  EXPECT_EQ(teste::ler_ficheiro(exportacao / ".bashrc"), "intacto");
  EXPECT_EQ(teste::ler_ficheiro(fora / "alvo.db"), "intacto");
  EXPECT_EQ(teste::ler_ficheiro(fora / "outro-nome.txt"), "intacto");
  EXPECT_TRUE(fs::is_directory(exportacao / "pasta.txt"));
  for (const auto& nome : ficheiros()) EXPECT_TRUE(!nome.starts_with('.') || nome == ".bashrc") << nome;
}

TEST_F(ExportarFicheiros, PedeSessao) {
  loja.sair();
  EXPECT_EQ(loja.erro("sistema.exportar", {{"nome", "b.txt"}, {"conteudo", "x"}}), teste::kSemSessao);
  EXPECT_EQ(loja.erro("sistema.exportarBinario", {{"nome", "b.txt"}, {"base64", "eA=="}}), teste::kSemSessao);
  EXPECT_TRUE(ficheiros().empty());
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
  // inside it, the export folder is Mercalo's own in the home folder.
  teste::PastaTemporaria casa;
  teste::VariavelDeAmbiente home("HOME", casa.caminho().string());
  teste::VariavelDeAmbiente config("XDG_CONFIG_HOME", (casa / "cfg").string());
  fs::create_directory(casa / "cfg");
  for (const std::string& transferencias : {std::string(), dados.string(), (dados / "copias").string()}) {
    teste::escrever_ficheiro(casa / "cfg" / "user-dirs.dirs",
                             transferencias.empty() ? "" : "XDG_DOWNLOAD_DIR=\"" + transferencias + "\"\n");
    EXPECT_EQ(pasta_exportacao_padrao(dados), casa / "Mercalo") << transferencias;
  }
  // There every program file name is only an export.
  loja.estado().pasta_exportacao = pasta_exportacao_padrao(dados);
  for (const auto& nome : nomes)
    EXPECT_EQ(loja.chamar("sistema.exportar", {{"nome", nome}, {"conteudo", "nada"}}),
              (Json{{"ficheiro", (casa / "Mercalo" / nome).string()}}));
  intactos();
  fs::create_directory(casa / "Transferências");
  teste::escrever_ficheiro(casa / "cfg" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Transferências\"\n");
  EXPECT_EQ(pasta_exportacao_padrao(dados), casa / "Transferências" / "Mercalo");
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

// Mercalo's folder is made at the first export, for the user alone; one
// that cannot be made is the export's failure.
TEST_F(ExportarFicheiros, PastaPropriaFeitaNaPrimeiraExportacao) {
  loja.estado().pasta_exportacao = exportacao / "Mercalo";
  EXPECT_EQ(loja.chamar("sistema.exportar", {{"nome", "a.txt"}, {"conteudo", "x"}}),
            (Json{{"ficheiro", (exportacao / "Mercalo" / "a.txt").string()}}));
  EXPECT_EQ(fs::status(exportacao / "Mercalo").permissions() & fs::perms::all, fs::perms::owner_all);
  teste::escrever_ficheiro(exportacao / "ficheiro", "x");
  loja.estado().pasta_exportacao = exportacao / "ficheiro" / "Mercalo";
  EXPECT_EQ(loja.erro("sistema.exportar", {{"nome", "a.txt"}, {"conteudo", "x"}}),
            "Não foi possível gravar " + (exportacao / "ficheiro" / "Mercalo" / "a.txt").string() +
                ": Not a directory");
}

}  // namespace
}  // namespace mercalo

// Indexing export files and reading their tables back.
#include "services/importacao/exportacao.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "apoio/certificados.h"
#include "apoio/erro_de_teste.h"
#include "apoio/exportacao_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "services/importacao/leitor_linhas.h"

namespace mercalo::importacao {
namespace {

namespace fs = std::filesystem;
using teste::ExportacaoDeTeste;

// The one message for whatever is not recognised as an export, compared whole by the tests.
// Damaged exports get other messages.
const std::string kNaoE =
    "Este ficheiro não é uma exportação do DORUNA (use o ExportarDORUNA no computador do DORUNA).";

// Each test indexes in a temporary folder of its own, so leftovers can be counted.
struct FicheiroDeExportacao : ::testing::Test {
  teste::PastaTemporaria pasta;
  teste::PastaTemporaria temporarios;
  // Declared after temporarios because members are initialised in order of declaration and this
  // one uses that folder's path.
  teste::VariavelDeAmbiente tmpdir{"TMPDIR", temporarios.caminho().string()};

  // Writes outside the folder of temporary files, so the input itself is never counted as a
  // leftover.
  fs::path gravar(const std::string& bytes, const std::string& nome = "DORUNA-exportacao.doruna") {
    teste::escrever_ficheiro(pasta / nome, bytes);
    return pasta / nome;
  }
  // Adds 1 for each regular file; subfolders do not count.
  size_t temporarios_restantes() {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(temporarios.caminho())) n += e.is_regular_file();
    return n;
  }
  // The index is dropped at once, so after this call any temporary file still present was left
  // behind by the failed read.
  std::string erro_ao_indexar(const std::string& bytes) {
    const fs::path p = gravar(bytes);
    return teste::erro_de([&] { ler_ficheiro_exportacao(p); });
  }
};

// One table with rows and one the export could not read, which carries an error in place of rows.
// The final line is not added here, so that a test can leave it out.
ExportacaoDeTeste exportacao_de_artigos() {
  ExportacaoDeTeste e;
  e.tabela("tbArtigos", {"IdArtigo", "Referencia", "Foto", "Preco"},
           {Json::array({1, "A1", {{"b64", "AAE="}}, 10.5}), Json::array({2, "B2", nullptr, 3})});
  e.tabela("tbLixo", {"x"}, {}, std::string("Permissão negada"));
  return e;
}

// Both forms are saved under the same name, so compression has to be recognised from the content.
// The failed table still appears in the index, with its error listed apart as "name: error".
TEST_F(FicheiroDeExportacao, ComprimidoESemCompressaoDaoOMesmoIndice) {
  ExportacaoDeTeste e = exportacao_de_artigos();
  e.concluir();
  for (const std::string& bytes : {e.gzip(), e.texto()}) {
    // The index lives only for one pass of the loop, so its temporary file is gone by the count at
    // the end.
    IndiceExportacao i = ler_ficheiro_exportacao(gravar(bytes));
    EXPECT_EQ(i.origem, "SERVIDOR/DorunaGC");
    EXPECT_EQ(i.computador, "SERVIDOR");
    EXPECT_EQ(i.data, "2026-12-01 10:00:00");
    EXPECT_TRUE(i.concluido);
    ASSERT_EQ(i.tabelas.size(), 2u);
    EXPECT_EQ(i.tabelas[0].registos, 2u);
    EXPECT_EQ(i.tabelas[0].colunas, (std::vector<std::string>{"IdArtigo", "Referencia", "Foto", "Preco"}));
    EXPECT_EQ(i.erros, std::vector<std::string>{"tbLixo: Permissão negada"});

    // The conjunto's table is found without regard to case.
    MapaTabelas mapa{{"artigos", {"TBARTIGOS", 2}}};
    // The map gives the source table of each set. Row keys come out in lower case whatever the
    // header says, and a set missing from the map, such as "clientes", gives no rows instead of an
    // error.
    auto linhas = ler_tabela_ficheiro(i, mapa, "artigos");
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(std::get<int64_t>(linhas[0].at("idartigo")), 1);
    // The expected string is built with its length because it contains a zero byte, which would
    // end a plain literal early.
    EXPECT_EQ(std::get<BytesOrigem>(linhas[0].at("foto")).dados, std::string("\x00\x01", 2));
    EXPECT_EQ(std::get<double>(linhas[0].at("preco")), 10.5);
    // A null keeps its key with an empty value, unlike a value missing from a short row, which has
    // no key.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(linhas[1].at("foto")));
    EXPECT_TRUE(ler_tabela_ficheiro(i, mapa, "clientes").empty());
  }
  EXPECT_EQ(temporarios_restantes(), 0u);
}

TEST_F(FicheiroDeExportacao, FicheirosQueNaoSaoExportacoes) {
  ExportacaoDeTeste e = exportacao_de_artigos();
  std::string outro = e.texto();
  // The marker is replaced by one of the same 17 characters in another case, so only a comparison
  // that respects case refuses the file.
  outro.replace(outro.find("doruna-exportacao"), 17, "Doruna-Exportacao");
  struct Caso {
    std::string bytes, erro;
  } casos[] = {
      {"", kNaoE},
      {"x", kNaoE},
      {" " + e.texto(), kNaoE},  // white space before the header is not removed
      {outro, kNaoE},
      {"\x1f\x8b\x08garbage", kNaoE},          // a broken gzip header
      {"\xff\xfe{}\n", kNaoE},                 // not UTF-8
      {"[1,2]\n" + e.texto(), kNaoE},           // the first line must be the header
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    EXPECT_EQ(erro_ao_indexar(c.bytes), c.erro);
  }
  EXPECT_EQ(temporarios_restantes(), 0u);
}

// Both gzip faults show only at the end of the stream, after lines have already been decompressed,
// so the temporary file written up to then must be removed too.
TEST_F(FicheiroDeExportacao, FicheiroCortadoOuDanificado) {
  ExportacaoDeTeste e = exportacao_de_artigos();
  e.concluir();
  const std::string gz = e.gzip();
  // A gzip stream ends with a CRC of 4 bytes and a length of 4 bytes. Cutting 6 leaves the
  // compressed data whole but the trailer short.
  const std::string cortado = gz.substr(0, gz.size() - 6);
  std::string crc_errado = gz;
  // Changes one bit in the third byte of the CRC, which fills the places from size - 8 to size -
  // 5.
  crc_errado[crc_errado.size() - 6] ^= 0x01;
  for (const std::string& bytes : {cortado, crc_errado}) {
    const std::string msg = erro_ao_indexar(bytes);
    // rfind with position 0 tests for a prefix. The rest of the message comes from the library and
    // is not fixed here.
    EXPECT_EQ(msg.rfind("O ficheiro está danificado ou incompleto: ", 0), 0u) << msg;
  }
  const std::string controlo = erro_ao_indexar(e.texto() + "{\"tabela\":\n");
  EXPECT_EQ(controlo.rfind("Linha de controlo inválida no ficheiro: [json.exception.parse_error", 0), 0u) << controlo;
  EXPECT_EQ(temporarios_restantes(), 0u);
}

// A missing final line is no error: the tables are still indexed and concluido tells the caller
// that the export did not finish.
TEST_F(FicheiroDeExportacao, SemLinhaFinalOIndiceFicaIncompleto) {
  // No final line, and no LF after the last line either.
  std::string texto = exportacao_de_artigos().texto();
  texto.pop_back();
  IndiceExportacao i = ler_ficheiro_exportacao(gravar(texto));
  EXPECT_FALSE(i.concluido);
  EXPECT_EQ(i.tabelas.size(), 2u);
}

// Rows before the table opens and after it closes belong to nothing and are skipped. Inside it,
// "[1,2,3,4]" and "[5,6]" count, while "  [7]" does not, because a row must start with its
// bracket. An end line for a table that was never opened still has its error reported.
TEST_F(FicheiroDeExportacao, LinhasEmVoltaDasLinhasDeControlo) {
  ExportacaoDeTeste e;
  e.linha("[\"antes\"]")
      .linha("{\"tabela\":\"T\",\"colunas\":[\"A\",5,\"B\",\"a\"]}")
      .linha("[1,2,3,4]")
      .linha("")
      .linha("# comentário")
      .linha("{\"outra\":1}")
      .linha("[5,6]")
      .linha("  [7]")
      .linha("{\"fim\":\"T\",\"registos\":99}")
      .linha("[\"depois\"]")
      .linha("{\"fim\":\"Sem\",\"erro\":\"recusada\"}")
      .linha("\xEF\xBB\xBF[\"bom\"]   \r")
      .concluir();
  // A byte order mark before the header is accepted, although white space there is not.
  IndiceExportacao i = ler_ficheiro_exportacao(gravar("\xEF\xBB\xBF" + e.texto()));
  ASSERT_EQ(i.tabelas.size(), 1u);
  // The indexer counts every row line of the open object, past the lines
  // that are not rows; the end line's own count is not used.
  EXPECT_EQ(i.tabelas[0].registos, 2u);
  // The 5 is not text and is dropped from the columns, and values then follow the shortened list:
  // of 1, 2, 3, 4, A takes 1, B takes 2, a takes 3, and the 4 has no column.
  EXPECT_EQ(i.tabelas[0].colunas, (std::vector<std::string>{"A", "B", "a"}));
  EXPECT_EQ(i.erros, std::vector<std::string>{"Sem: recusada"});
  // The reader stops at the first line that is not a row; "a" and "A" share a key, the later one wins.
  auto linhas = ler_tabela_ficheiro(i, {{"x", {"t", 2}}}, "x");
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(linhas[0].at("a")), 3);
  EXPECT_EQ(std::get<int64_t>(linhas[0].at("b")), 2);
}

// A whole number stays an integer only if it fits in int64_t and is written without a fraction or
// exponent: 5.00 and 1E3 become doubles, as do values one past either end. Dates stay text. Bytes
// that cannot be decoded, and objects or arrays of any other shape, become an empty value, so one
// bad field does not stop the import.
TEST_F(FicheiroDeExportacao, ValoresDasLinhas) {
  struct Caso {
    Json valor;
    ValorOrigem esperado;
  } casos[] = {
      {nullptr, std::monostate{}},
      {true, int64_t(1)},
      {false, int64_t(0)},
      {Json::parse("9223372036854775807"), std::numeric_limits<int64_t>::max()},
      {Json::parse("9223372036854775808"), 9223372036854775808.0},
      {Json::parse("-9223372036854775809"), -9223372036854775809.0},
      {Json::parse("5.00"), 5.0},
      {Json::parse("1E3"), 1000.0},
      {"2024-03-01 14:05:09", std::string("2024-03-01 14:05:09")},
      {{{"b64", "aGk="}}, BytesOrigem{"hi"}},
      {{{"b64", "aGk"}}, std::monostate{}},
      {{{"b64", "a*k="}}, std::monostate{}},
      {{{"b64", 5}}, std::monostate{}},
      {{{"outra", "aGk="}}, std::monostate{}},
      {Json::array({1}), std::monostate{}},
  };
  for (const Caso& c : casos) EXPECT_EQ(valor_de_json(c.valor), c.esperado) << c.valor.dump();
}

// A short row has keys only for the values present, so code that reads rows must expect a missing
// key. Values beyond the last column are dropped.
TEST_F(FicheiroDeExportacao, LinhasCurtasELongas) {
  ExportacaoDeTeste e;
  e.tabela("T", {"A", "B", "C"}, {Json::array({1}), Json::array({1, 2, 3, 4})}).concluir();
  IndiceExportacao i = ler_ficheiro_exportacao(gravar(e.gzip()));
  auto linhas = ler_tabela_ficheiro(i, {{"x", {"T", 2}}}, "x");
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0].size(), 1u);
  EXPECT_EQ(linhas[1].size(), 3u);
}

// One line is held whole up to 16 MB: a longer one (a small gzip file can
// hold a huge line) is refused once the limit is passed, without reading it
// all or writing it to the temporary file.
TEST_F(FicheiroDeExportacao, LinhaDemasiadoLongaRecusada) {
  // The header, the five lines before it and the refused table's end come first, which makes the
  // long line number 8. It has exactly the maximum of characters, so its LF puts it one byte over.
  ExportacaoDeTeste e = exportacao_de_artigos();
  e.linha(std::string(kLinhaExportacaoMaxima, 'x')).concluir();
  EXPECT_EQ(erro_ao_indexar(e.gzip()),
            "O ficheiro tem uma linha com mais de 16 MB (linha 8): não pode ser importado.");
  EXPECT_EQ(temporarios_restantes(), 0u);
}

// The limit counts the LF, whether the line fits in the buffer or spans it.
TEST(LeitorLinhas, LimiteDeUmaLinha) {
  // Hands out the text in pieces of at most bloco bytes and returns 0 at the end, where
  // bytes.size() - pos is 0.
  struct Texto : FonteBytes {
    std::string bytes;
    size_t pos = 0, bloco = 3;
    size_t ler(char* d, size_t n) override {
      n = std::min({n, bloco, bytes.size() - pos});
      std::memcpy(d, bytes.data() + pos, n);
      pos += n;
      return n;
    }
  };
  // With pieces of 3 bytes every line spans several reads; with 100 the whole text arrives in one.
  // The limit must act the same in both.
  for (size_t bloco : {size_t(3), size_t(100)}) {
    Texto t;
    t.bytes = "abcd\nabcdefghi\nabcdefghij\nfim";
    t.bloco = bloco;
    // With a limit of 10, "abcdefghi" and its LF are exactly 10 bytes and pass, while "abcdefghij"
    // and its LF make 11 and are refused.
    LeitorLinhas leitor(t, 10);
    std::string_view linha;
    ASSERT_TRUE(leitor.proxima(linha));
    EXPECT_EQ(linha, "abcd\n");
    ASSERT_TRUE(leitor.proxima(linha));
    EXPECT_EQ(linha, "abcdefghi\n");
    EXPECT_EQ(teste::erro_de([&] { leitor.proxima(linha); }),
              "O ficheiro tem uma linha com mais de 10 bytes (linha 3): não pode ser importado.");
  }
}

// Indexing accepts "[1,]" because it does not parse rows; the fault appears only when the table is
// read. A caller must therefore expect errors after a successful index. The message names the
// source table T, not the set x.
TEST_F(FicheiroDeExportacao, RegistoInvalido) {
  ExportacaoDeTeste e;
  e.linha("{\"tabela\":\"T\",\"colunas\":[\"A\"]}").linha("[1,]").concluir();
  IndiceExportacao i = ler_ficheiro_exportacao(gravar(e.texto()));
  const std::string msg = teste::erro_de([&] { ler_tabela_ficheiro(i, {{"x", {"T", 1}}}, "x"); });
  EXPECT_EQ(msg.rfind("T: registo inválido no ficheiro ([json.exception.parse_error", 0), 0u) << msg;
}

// The index owns the decompressed copy: tables are read from it later, so it must exist as long as
// the index does, and it goes away with it.
TEST_F(FicheiroDeExportacao, OIndiceLevaConsigoOFicheiroTemporario) {
  ExportacaoDeTeste e = exportacao_de_artigos();
  e.concluir();
  {
    IndiceExportacao i = ler_ficheiro_exportacao(gravar(e.gzip()));
    const fs::path t = i.ficheiro_temporario->caminho();
    EXPECT_EQ(t.parent_path(), temporarios.caminho());
    EXPECT_EQ(t.filename().string().rfind("doruna-importacao-", 0), 0u);
    // Only the owner may read or write the copy, as it holds the exported data in plain form.
    EXPECT_EQ(fs::status(t).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // It holds the decompressed stream byte for byte.
    EXPECT_EQ(teste::ler_ficheiro(t), e.texto());
    EXPECT_EQ(temporarios_restantes(), 1u);
  }
  EXPECT_EQ(temporarios_restantes(), 0u);
}

// Outer spaces are trimmed first and the pair of quotes is removed after, with no second trim.
// Spaces inside the quotes may be part of the path, so they stay, as the second case shows.
TEST_F(FicheiroDeExportacao, CaminhoComAspasEPastas) {
  ExportacaoDeTeste e = exportacao_de_artigos();
  e.concluir();
  const fs::path p = gravar(e.texto(), "com espaço.doruna");
  EXPECT_EQ(limpar_caminho_exportacao("  \"" + p.string() + "\"  "), p.string());
  EXPECT_EQ(limpar_caminho_exportacao("\" " + p.string() + " \""), " " + p.string() + " ");
}

}  // namespace
}  // namespace mercalo::importacao

// The API's OpenAPI description: served as embedded, valid OpenAPI 3.0.3,
// and in step with the dispatcher's table and the error codes the server
// answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "api/despacho.h"
#include "api/openapi.h"
#include "apoio/loja_api_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "core/texto.h"

namespace mercalo::api {
namespace {

namespace fs = std::filesystem;
using Ordenado = nlohmann::ordered_json;

// Leads from the test data folder to the API sources, so these tests need the source tree when
// they run and not just the program.
const fs::path kFontesApi = fs::path(MERCALO_DADOS_TESTE) / ".." / ".." / "src" / "api";

// ordered_json keeps the members in the order they were written. The tests of the layout and of
// the component order depend on it, since plain nlohmann::json would sort them by name.
Ordenado documento_lido() { return Ordenado::parse(documento_openapi()); }

// Every "$ref" at any depth.
void referencias_em(const Ordenado& v, std::vector<std::string>& refs) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      // Only text counts as a reference. A member named "$ref" with any other value is still
      // walked like the rest.
      if (it.key() == "$ref" && it->is_string()) refs.push_back(it->get<std::string>());
      referencias_em(*it, refs);
    }
  } else if (v.is_array()) {
    for (const auto& x : v) referencias_em(x, refs);
  }
}

// A path may also hold members that are not operations, such as shared parameters, and this set
// tells them apart.
const std::set<std::string> kMetodosOpenapi = {"get", "put", "post", "delete", "options", "head", "patch", "trace"};

TEST(OpenapiApi, ServidoSemChaveIgualAoFicheiro) {
  teste::LojaApi loja;
  const std::string bytes(documento_openapi());
  // Compares byte for byte, so a description changed on disk but not embedded again fails here.
  EXPECT_EQ(bytes, teste::ler_ficheiro(kFontesApi / "openapi.json"));
  loja.criar_chave({"api.artigos"});
  const std::string chave = loja.criar_chave({"api.artigos"});
  // The order matters: the second round revokes every key for good, and the 401 expected after the
  // loop relies on it.
  for (bool revogadas : {false, true}) {
    if (revogadas) loja.pool().obter().executar("UPDATE api_chaves SET revogada_em = '2025-03-01T00:00:00'");
    // No key, a real one and an invented one all get the same answer, so the route must ignore the
    // key and not merely accept its absence.
    for (const std::string& com : {std::string(), chave, std::string("mc_errada")}) {
      auto r = loja.pedir(com, "GET", "/api/v1/openapi.json");
      ASSERT_EQ(r.estado(), 200) << r.resposta.corpo;
      EXPECT_EQ(r.resposta.tipo_conteudo, "application/json; charset=utf-8");
      EXPECT_EQ(r.resposta.corpo, bytes);
    }
  }
  // Revoked, the key is refused elsewhere; without a key a POST is not public.
  EXPECT_EQ(loja.pedir(chave, "GET", "/api/v1/").estado(), 401);
  EXPECT_EQ(loja.pedir("", "POST", "/api/v1/openapi.json").estado(), 401);
}

TEST(OpenapiApi, FormaDoTexto) {
  const std::string bytes(documento_openapi());
  // Two-space indentation, members in the written order, CR LF line ends.
  std::string esperado = documento_lido().dump(2);
  std::string crlf;
  // dump ends lines with LF alone, and line breaks inside JSON strings stay escaped, so every LF
  // met here is a line end of the layout.
  for (char c : esperado) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(bytes, crlf + "\r\n");
}

// The probe also fails where python3 itself is missing, and the test is then skipped instead of
// failing.
TEST(OpenapiApi, ValidadorOpenapi) {
  // The machine's Python validator of OpenAPI documents, run as its module.
  if (std::system("python3 -c 'import openapi_spec_validator' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "O validador de OpenAPI do Python (openapi_spec_validator) não está instalado.";
  teste::PastaTemporaria pasta;
  const fs::path f = pasta / "openapi.json";
  teste::escrever_ficheiro(f, std::string(documento_openapi()));
  // The error output is joined to the normal one so that the validator's complaint shows in the
  // failure message.
  const std::string comando = "python3 -m openapi_spec_validator --schema 3.0 '" + f.string() + "' 2>&1";
  FILE* p = popen(comando.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string saida;
  char bloco[512];
  while (size_t n = fread(bloco, 1, sizeof bloco, p)) saida.append(bloco, n);
  EXPECT_EQ(pclose(p), 0) << saida;
  EXPECT_NE(saida.find("OK"), std::string::npos) << saida;
}

TEST(OpenapiApi, OperacoesIguaisAsDoDespacho) {
  const Ordenado d = documento_lido();
  EXPECT_EQ(d["openapi"], "3.0.3");
  std::set<std::pair<std::string, std::string>> do_documento, da_tabela;
  size_t operacoes = 0;
  for (auto p = d["paths"].begin(); p != d["paths"].end(); ++p)
    for (auto m = p->begin(); m != p->end(); ++m) {
      if (!kMetodosOpenapi.count(m.key())) continue;
      ++operacoes;
      // OpenAPI writes methods in lower case and the dispatcher's table in upper case, so one side
      // is converted before the sets are compared.
      do_documento.insert({maiusculas_ascii(m.key()), p.key()});
      const Ordenado& op = *m;
      const bool publica = p.key() == "/saude" || p.key() == "/openapi.json";
      SCOPED_TRACE(m.key() + " " + p.key());
      EXPECT_TRUE(op.contains("summary"));
      ASSERT_TRUE(op.contains("tags"));
      EXPECT_EQ(op["tags"].size(), 1u);
      if (publica) {
        // In OpenAPI an empty list on the operation lifts the security set for the whole document.
        // The other operations must not have the member at all, so that they inherit it.
        EXPECT_EQ(op["security"], Ordenado::array());
        continue;
      }
      EXPECT_FALSE(op.contains("security"));
      for (const char* estado : {"401", "403", "429"}) EXPECT_TRUE(op["responses"].contains(estado)) << estado;
      const std::string descricao = op.value("description", "");
      const size_t quebra = descricao.rfind('\n');
      // Takes what follows the last line break, or the whole text if there is none. The permission
      // must therefore be the closing line of the description, with nothing written after it.
      const std::string ultima = quebra == std::string::npos ? descricao : descricao.substr(quebra + 1);
      EXPECT_TRUE(ultima.starts_with("**Permissão da chave:**")) << descricao;
    }
  for (const auto& rota : rotas_api()) da_tabela.insert({std::string(rota.metodo), std::string(rota.padrao)});
  // A new route changes this number and needs an entry in both the table and the document;
  // comparing the sets then shows which side lacks it.
  EXPECT_EQ(operacoes, 33u);
  EXPECT_EQ(do_documento, da_tabela);
  EXPECT_TRUE(da_tabela.count({"GET", "/saude"}) && da_tabela.count({"GET", "/openapi.json"}));
}

TEST(OpenapiApi, ComponentesEReferencias) {
  const Ordenado d = documento_lido();
  const Ordenado& c = d["components"];
  std::vector<std::string> membros;
  for (auto it = c.begin(); it != c.end(); ++it) membros.push_back(it.key());
  // Vectors are compared, so the order counts as well as the names, here and for the schemas
  // below.
  EXPECT_EQ(membros, (std::vector<std::string>{"securitySchemes", "schemas", "parameters", "responses"}));
  std::vector<std::string> esquemas;
  for (auto it = c["schemas"].begin(); it != c["schemas"].end(); ++it) esquemas.push_back(it.key());
  EXPECT_EQ(esquemas, (std::vector<std::string>{"Erro", "Pagina", "Artigo", "ArtigoEntrada", "Stock", "Movimento",
                                                "Entidade", "EntidadeEntrada", "Linha", "Documento", "DocumentoEntrada"}));
  // The input schemas must declare that unknown members are refused, so a misspelt name does not
  // pass for a valid one.
  for (const char* entrada : {"ArtigoEntrada", "EntidadeEntrada"})
    EXPECT_EQ(c["schemas"][entrada]["additionalProperties"], false) << entrada;

  std::vector<std::string> refs;
  referencias_em(d, refs);
  // Guards the loop below, which would pass without checking anything if the search found no
  // references.
  EXPECT_GT(refs.size(), 100u);
  for (const auto& r : refs) {
    ASSERT_TRUE(r.starts_with("#/components/")) << r;
    // The prefix "#/components/" has 13 characters. "#/components/schemas/Erro" leaves
    // "schemas/Erro", split at the bar into the section and the name to look up.
    const std::string resto = r.substr(13);
    const size_t barra = resto.find('/');
    ASSERT_NE(barra, std::string::npos) << r;
    EXPECT_TRUE(c.contains(resto.substr(0, barra)) && c[resto.substr(0, barra)].contains(resto.substr(barra + 1))) << r;
  }
}

// Each code the document lists is written by the server's own code.
TEST(OpenapiApi, CodigosDeErroQueOServidorResponde) {
  const std::string lista = documento_lido()["components"]["schemas"]["Erro"]["properties"]["erro"]["properties"]
                                            ["codigo"]["description"];
  const size_t dois_pontos = lista.find(": ");
  ASSERT_NE(dois_pontos, std::string::npos);
  std::vector<std::string> codigos;
  std::string atual;
  // Reads the list after the first ": ", where a comma or a full stop closes a code and spaces are
  // dropped: "a, b." gives a and b. Without the final full stop the last code would be lost.
  for (char ch : lista.substr(dois_pontos + 2)) {
    if (ch == ',' || ch == '.') {
      if (!atual.empty()) codigos.push_back(atual);
      atual.clear();
    } else if (ch != ' ') {
      atual += ch;
    }
  }
  EXPECT_EQ(codigos.size(), 19u);
  // The set drops repeats, so 19 here as well means that no code is listed twice.
  EXPECT_EQ(std::set<std::string>(codigos.begin(), codigos.end()).size(), 19u);
  std::string fontes;
  // Looks only at the .cpp files directly in the folder; a code written in a header or a subfolder
  // would not be found.
  for (const auto& e : fs::directory_iterator(kFontesApi))
    if (e.path().extension() == ".cpp") fontes += teste::ler_ficheiro(e.path());
  // The quotation marks belong to the search, so a code must appear as a whole literal and not as
  // part of a longer name.
  for (const auto& codigo : codigos) EXPECT_NE(fontes.find("\"" + codigo + "\""), std::string::npos) << codigo;
}

}  // namespace
}  // namespace mercalo::api

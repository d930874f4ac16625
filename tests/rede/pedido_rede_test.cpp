#include "rede/pedido_rede.h"

#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "core/base64.h"
#include "rede/sessoes_remotas.h"

namespace mercalo {
namespace {

class PedidoRede : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  teste::PastaTemporaria pasta;

  void SetUp() override {
    rede::esquecer_ficheiros_gerados();
    rede::esvaziar_sessoes_remotas();
  }
  void TearDown() override {
    rede::esquecer_ficheiros_gerados();
    rede::esvaziar_sessoes_remotas();
  }
  Json executar(const std::string& token, const std::string& metodo, const Json& params = nullptr) {
    rede::Pedido p;
    p.token = token;
    p.metodo = metodo;
    p.params = params;
    p.id = "x";
    Json r = rede::executar_pedido_rede(loja.estado(), p, "192.168.1.20", false, std::nullopt, "Rede da loja").valor();
    EXPECT_EQ(r["id"], "x");
    r.erase("id");
    return r;
  }
  Json descarregar(const std::string& token, const std::filesystem::path& f) {
    return executar(token, "ficheiros.descarregar", {{"ficheiro", f.string()}});
  }
  static Json indisponivel() { return {{"ok", false}, {"erro", rede::kErroFicheiroIndisponivel}}; }
};

TEST_F(PedidoRede, DescarregaSoOQueEstaSessaoGerou) {
  auto saft = pasta / "SAFT_2025.xml";
  teste::escrever_ficheiro(saft, "<AuditFile/>");
  rede::registar_ficheiro_gerado("tok-a", "saft.exportar", {{"ficheiro", saft.string()}, {"total", 1}});
  EXPECT_EQ(descarregar("tok-a", saft),
            Json({{"ok", true}, {"dados", {{"nome", "SAFT_2025.xml"}, {"base64", base64_codificar("<AuditFile/>")}}}}));
  // The same file by another spelling of its path is the same file.
  EXPECT_EQ(descarregar("tok-a", pasta / "." / "SAFT_2025.xml")["ok"], true);
  EXPECT_EQ(descarregar("tok-b", saft), indisponivel());  // another device
  EXPECT_TRUE(rede::entradas_sessoes_remotas().empty());  // downloads do not touch the registry
}

TEST_F(PedidoRede, FicheiroDeOutroResultadoNaoSeDescarrega) {
  auto segredo = pasta / "segredo.txt";
  teste::escrever_ficheiro(segredo, "x");
  // A "ficheiro" text in the answer of a method that makes no file.
  rede::registar_ficheiro_gerado("tok-a", "entidades.obter", {{"ficheiro", segredo.string()}});
  EXPECT_EQ(descarregar("tok-a", segredo), indisponivel());
  // A folder, or a path that is no file, is never offered.
  rede::registar_ficheiro_gerado("tok-a", "sistema.backup", {{"ficheiro", pasta.caminho().string()}});
  EXPECT_EQ(descarregar("tok-a", pasta.caminho()), indisponivel());
  rede::registar_ficheiro_gerado("tok-a", "sistema.backup", {{"ficheiro", (pasta / "falta.db").string()}});
  EXPECT_EQ(descarregar("tok-a", pasta / "falta.db"), indisponivel());
  // A link made to the registered file's place after the fact does not lead elsewhere.
  auto copia = pasta / "copia.db";
  teste::escrever_ficheiro(copia, "c");
  rede::registar_ficheiro_gerado("tok-a", "sistema.backup", {{"ficheiro", copia.string()}});
  std::filesystem::remove(copia);
  std::filesystem::create_symlink(segredo, copia);
  EXPECT_EQ(descarregar("tok-a", copia), indisponivel());
  EXPECT_EQ(executar("tok-a", "ficheiros.descarregar", {{"outro", 1}}), indisponivel());
}

TEST_F(PedidoRede, FicheiroGrandeDemais) {
  auto grande = pasta / "grande.bin";
  teste::escrever_ficheiro(grande, "");
  std::filesystem::resize_file(grande, rede::kFicheiroDescarregavelMaximo + 1);  // sparse: nothing is read
  rede::registar_ficheiro_gerado("tok-a", "sistema.backup", {{"ficheiro", grande.string()}});
  EXPECT_EQ(descarregar("tok-a", grande),
            Json({{"ok", false},
                  {"erro", "O ficheiro tem 200 MB: é grande demais para levar pelo browser. Copie-o do servidor: " +
                               grande.string()}}));
}

// A list written as text goes into the envelope as it is, beside the
// request's id: the same text as the envelope of the value.
TEST_F(PedidoRede, ListaEscritaComoTextoNoEnvelope) {
  loja.criar_utilizador(teste::NovoUtilizador("ana").com_perfil("ADMIN"));
  loja.pool().obter().executar(
      "INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) VALUES ('R1', ?, 1, 150000)",
      {"Açúcar \"fino\" \\ 1kg\n"});
  rede::Pedido p;
  p.token = "tok-a";
  p.id = "pedido \"7\" \\";
  p.metodo = "auth.login";
  p.params = {{"login", "ana"}, {"senha", "senha-certa"}};
  const auto executar_aqui = [&] {
    return rede::executar_pedido_rede(loja.estado(), p, "192.168.1.20", false, std::nullopt, "Rede da loja");
  };
  ASSERT_EQ(executar_aqui().valor()["ok"], true);
  p.metodo = "artigos.listar";
  p.params = Json::object();
  const std::string texto = executar_aqui().texto();
  loja.entrar_como_admin();
  const Json lista = loja.chamar("artigos.listar", Json::object());
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(texto, json_compacto(Json{{"ok", true}, {"id", p.id}, {"dados", lista}}));
}

TEST_F(PedidoRede, DescricaoDoAparelho) {
  struct Caso {
    std::optional<std::string> agente;
    std::string descricao;
    std::string esperado;
  } casos[] = {
      {"Mozilla/5.0 (Linux; Android 14; SM-A546B) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36",
       "", "Chrome (Android)"},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 Edg/120.0", "",
       "Edge (Windows)"},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Version/17.0 Mobile/15E148 Safari/604.1",
       "", "Safari (iPhone)"},
      {"Wget/1.21", "", "Browser"},
      {"curl/8 Firefox/1", "", "Firefox"},
      {std::nullopt, "  Caixa 2  ", "Programa Mercalo (Caixa 2)"},
      {"   ", "", "Programa Mercalo"},
  };
  for (const auto& c : casos) EXPECT_EQ(rede::descrever_aparelho(c.agente, c.descricao), c.esperado) << c.esperado;
}

}  // namespace
}  // namespace mercalo

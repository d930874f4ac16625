#include "rede/pedido_rede.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
  Json executar(const std::string& token, const std::string& metodo, const Json& params = nullptr,
               int64_t posto = 1) {
    rede::Pedido p;
    p.token = token;
    p.posto = posto;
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

// A device paired with a workstation the server does not have is refused,
// saying where to create it, and left out of the connected list; one paired
// with an existing workstation is listed under it and its calls run as it.
TEST_F(PedidoRede, PostoInexistenteERecusado) {
  loja.criar_utilizador(teste::NovoUtilizador("ana").com_perfil("ADMIN"));
  EXPECT_EQ(executar("tok-a", "setup.estado", nullptr, 2),
            Json({{"ok", false},
                  {"erro", "O posto n.º 2 não existe no servidor. Crie-o no servidor, em Configurações → Postos e "
                           "impressão → «Novo posto», ou escolha o número de um posto que lá exista."}}));
  EXPECT_TRUE(rede::entradas_sessoes_remotas().empty());

  loja.pool().obter().executar("INSERT INTO postos (id, descricao) VALUES (2, 'Caixa 2')");
  ASSERT_EQ(executar("tok-a", "auth.login", {{"login", "ana"}, {"senha", "senha-certa"}}, 2)["ok"], true);
  EXPECT_EQ(executar("tok-a", "posto.obter", nullptr, 2)["dados"]["atual"]["id"], 2);
  auto entradas = rede::entradas_sessoes_remotas();
  ASSERT_EQ(entradas.size(), 1u);
  EXPECT_EQ(entradas[0].second.posto, 2);
}

// The list a computer being set up chooses from names the other tills on
// each workstation, not the asking computer itself, and leaves no entry.
TEST_F(PedidoRede, PostosDoServidorComQuemOsUsa) {
  loja.pool().obter().executar("INSERT INTO postos (id, descricao) VALUES (2, 'Caixa 2')");
  executar("tok-outro", "setup.estado", nullptr, 2);
  executar("tok-eu", "setup.estado", nullptr, 1);
  Json r = executar("tok-eu", "setup.postos", nullptr, 1);
  EXPECT_EQ(r, Json::parse(R"({"ok":true,"dados":[
    {"id":1,"descricao":"Posto#1","em_uso":["o próprio servidor"]},
    {"id":2,"descricao":"Caixa 2","em_uso":["Programa Mercalo em 192.168.1.20"]}]})"));
  EXPECT_EQ(executar("tok-novo", "setup.postos")["ok"], true);
  EXPECT_EQ(rede::entradas_sessoes_remotas().size(), 2u);

  // The network tab's tests take these answers as they are (what depends on
  // this machine and build left out: its addresses, its embedded pages).
  rede::esvaziar_sessoes_remotas();
  loja.entrar_como_admin();
  Json estado = loja.chamar("rede.estado");
  estado["enderecos"] = Json::array();
  estado["web_disponivel"] = true;
  const Json respostas = {{"setup.postos", r["dados"]}, {"rede.estado", estado}};
  const auto ficha = std::filesystem::path(MERCALO_DADOS_TESTE) / "rede" / "postos_do_servidor.json";
  if (!std::filesystem::exists(ficha) || std::getenv("MERCALO_ESCREVER_CONTRATO")) {
    std::filesystem::create_directories(ficha.parent_path());
    teste::escrever_ficheiro(ficha, respostas.dump(1) + "\n");
  }
  EXPECT_EQ(ler_json(teste::ler_ficheiro(ficha)), respostas);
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

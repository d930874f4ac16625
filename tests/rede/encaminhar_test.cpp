// The routing of the window's calls on a client workstation, against a real
// server in this process (its own shop and database) and a fake server for
// the answers a real one never gives.
#include "rede/encaminhar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "apoio/canal_falso.h"
#include "apoio/erro_de_teste.h"
#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "core/erro.h"
#include "rede/canal.h"
#include "rede/cliente_rede.h"
#include "rede/pedido_rede.h"
#include "rede/servidor_rede.h"
#include "rede/sessoes_remotas.h"
#include "rpc/despacho.h"
#include "state/postos.h"

namespace mercalo {
namespace {

// Holds the first thread that passes until it is let go.
class Comporta {
 public:
  void passar() {
    if (usada_.exchange(true)) return;
    chegou_.set_value();
    aberta_.wait();
  }
  // Whether a thread is held; false after two minutes.
  bool esperar_retido() { return chegada_.wait_for(std::chrono::minutes(2)) == std::future_status::ready; }
  void soltar() {
    if (!solta_usada_.exchange(true)) solta_.set_value();
  }

 private:
  std::atomic<bool> usada_{false}, solta_usada_{false};
  std::promise<void> chegou_, solta_;
  std::future<void> chegada_ = chegou_.get_future();
  std::shared_future<void> aberta_ = solta_.get_future().share();
};

const rede::ConfigRede kServidorDaLoja{.modo = "servidor", .chave = "chave-da-loja-1", .sal = "c2FsLWRhLWxvamEtMTIzNA=="};

class Encaminhar : public ::testing::Test {
 protected:
  teste::LojaDeTeste servidor_loja;
  teste::LojaDeTeste cliente{teste::LojaDeTeste::Vazia{}};
  std::unique_ptr<rede::ServidorRede> servidor;

  void SetUp() override {
    rede::esvaziar_sessoes_remotas();
    rede::esquecer_sais_servidor();
    servidor_loja.criar_utilizador(teste::NovoUtilizador("ana").com_perfil("ADMIN"));
    servidor_loja.pool().obter().executar(
        "INSERT INTO postos (id, descricao, armazem_id, serie_prefixo) VALUES (3, 'Balcão 3', 1, 'B3')");
    servidor = std::make_unique<rede::ServidorRede>(Estado(std::shared_ptr<EstadoApp>(), &servidor_loja.estado()),
                                                    kServidorDaLoja,
                                                    rede::OpcoesServidorRede{.endereco = "127.0.0.1", .porta = 0, .fios = 2});
    ser_cliente_de(servidor->porta());
  }
  void TearDown() override {
    servidor.reset();
    rede::esvaziar_sessoes_remotas();
    rede::instalar_config_rede({});
  }
  void ser_cliente_de(uint16_t porta) {
    rede::instalar_config_rede({.modo = "cliente", .porta = porta, .servidor = "127.0.0.1", .chave = "chave-da-loja-1"});
  }
  Json chamar(const std::string& metodo, const Json& params = nullptr) {
    return rede::encaminhar_rpc(cliente.estado(), metodo, params).valor();
  }
  std::string erro(const std::string& metodo, const Json& params = nullptr) {
    return teste::erro_de([&] { chamar(metodo, params); });
  }
  // Calls the server has run for remote clients.
  int64_t pedidos_no_servidor() {
    int64_t n = 0;
    for (const auto& [id, e] : rede::entradas_sessoes_remotas()) n += e.pedidos;
    return n;
  }
  int64_t linhas_do_cliente() {
    return *cliente.pool().obter().inteiro("SELECT (SELECT COUNT(*) FROM auditoria) + (SELECT COUNT(*) FROM utilizadores)");
  }
};

TEST_F(Encaminhar, MetodosLocaisEEncaminhados) {
  struct Caso {
    const char* metodo;
    bool encaminhado;
  } casos[] = {{"rede.estado", false},       {"impressao.talao", false}, {"sistema.exportarBinario", false},
               {"atualizacao.estado", false}, {"internet.diagnostico", false}, {"partilha.x", false},
               {"sistema.info", true},       {"sistema.copias", true},   {"posto.obter", true},
               {"setup.estado", true}};
  for (const auto& c : casos) {
    int64_t antes = pedidos_no_servidor();
    erro(c.metodo);  // without a session most refuse; only where they ran matters
    EXPECT_EQ(pedidos_no_servidor() - antes, c.encaminhado ? 1 : 0) << c.metodo;
  }
  // The server's answer is the call's.
  EXPECT_EQ(chamar("setup.estado"), servidor_loja.chamar("setup.estado"));
  // The server refuses its own network methods to other computers.
  EXPECT_EQ(erro("web.estado"), std::string(rede::kErroMetodoLocal));
  for (const auto& modo : {rede::ConfigRede{.modo = "servidor"}, rede::ConfigRede{.modo = "local"},
                           rede::ConfigRede{.modo = "cliente", .servidor = "  "}}) {
    rede::instalar_config_rede(modo);
    int64_t antes = pedidos_no_servidor();
    EXPECT_EQ(chamar("setup.estado"), rpc::executar_rpc(cliente.estado(), "setup.estado", nullptr)) << modo.modo;
    EXPECT_EQ(pedidos_no_servidor(), antes) << modo.modo;
  }
}

TEST_F(Encaminhar, SessaoEspelhadaDoServidorSemEscreverNoCliente) {
  int64_t linhas = linhas_do_cliente();
  Json s = chamar("auth.login", {{"login", "ana"}, {"senha", "senha-certa"}});
  auto janela = sessao_atual(cliente.estado());
  ASSERT_TRUE(janela);
  EXPECT_EQ(janela->login, "ana");
  EXPECT_EQ(sessao_para_json(*janela)["permissoes"], s["permissoes"]);
  EXPECT_EQ(chamar("auth.sessao")["login"], "ana");
  EXPECT_TRUE(sessao_atual(cliente.estado()));
  // A call that fails leaves the session, even signing out.
  int porta_fechada;
  {
    teste::ServidorCru s2([](Ligacao&) {});
    porta_fechada = s2.porta();
  }
  ser_cliente_de(uint16_t(porta_fechada));
  EXPECT_TRUE(erro("auth.logout").starts_with("Sem ligação ao servidor 127.0.0.1: "));
  EXPECT_TRUE(sessao_atual(cliente.estado()));
  ser_cliente_de(servidor->porta());
  chamar("auth.logout");
  EXPECT_FALSE(sessao_atual(cliente.estado()));
  // auth.sessao answered with null clears a session the window held.
  cliente.entrar_como_admin();
  EXPECT_EQ(chamar("auth.sessao"), Json(nullptr));
  EXPECT_FALSE(sessao_atual(cliente.estado()));
  EXPECT_EQ(linhas_do_cliente(), linhas);
}

// A long list leaves the server as the text of its rows and reads on the
// client as the server reads it.
TEST_F(Encaminhar, ListaDoServidorLidaComoNoServidor) {
  servidor_loja.pool().obter().executar(
      "INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) VALUES ('R1', 'Óleo \"extra\" \\', 1, 99), "
      "('R2', 'Arroz' || char(9) || '5kg', 1, 150000)");
  chamar("auth.login", {{"login", "ana"}, {"senha", "senha-certa"}});
  const Json pelo_cliente = chamar("artigos.listar", {{"q", "o"}});
  servidor_loja.entrar_como_admin();
  EXPECT_EQ(pelo_cliente, servidor_loja.chamar("artigos.listar", {{"q", "o"}}));
  EXPECT_EQ(pelo_cliente.size(), 2u);
}

TEST_F(Encaminhar, PostoSelecionadoNoServidor) {
  chamar("auth.login", {{"login", "ana"}, {"senha", "senha-certa"}});
  Json r = chamar("posto.selecionar", {{"id", 3}});
  EXPECT_EQ(r["id"], 3);
  EXPECT_EQ(teste::ler_ficheiro(cliente.estado().pasta_dados / "posto.json"), R"({"posto_id":3})");
  Posto p = posto_atual(cliente.estado());
  EXPECT_EQ(p.id, 3);
  EXPECT_EQ(p.descricao, "Balcão 3");  // fetched again from the server
  EXPECT_EQ(p.serie_prefixo, "B3");
}

TEST_F(Encaminhar, PostoSelecionadoMesmoSemPostoObter) {
  teste::ServidorCanalFalso fake("sal-postos", "chave-da-loja-1", [](const Json& p, const std::string& chave) {
    if (p["metodo"] == "posto.obter") return std::string();  // the server is gone
    return teste::resposta_selada(chave, {{"ok", true}, {"id", p["id"]}, {"dados", {{"id", 3}}}});
  });
  ser_cliente_de(fake.porta());
  Posto antes = posto_atual(cliente.estado());
  EXPECT_EQ(chamar("posto.selecionar", {{"id", 3}}), Json({{"id", 3}}));
  EXPECT_EQ(teste::ler_ficheiro(cliente.estado().pasta_dados / "posto.json"), R"({"posto_id":3})");
  Posto depois = posto_atual(cliente.estado());
  EXPECT_EQ(depois.id, 3);
  EXPECT_EQ(depois.descricao, antes.descricao);
  EXPECT_EQ(fake.posts(), 2);  // the choice and the failed fetch
}

// The refresh of the workstation started with the program runs beside the
// window's calls. A workstation chosen in the network settings while that
// refresh is on its way stays: held before it has the server's salt, the
// refresh asks about the new one; held at the server, its answer about the
// old one is dropped. Every later call names the new one.
TEST_F(Encaminhar, EscolhaDoPostoNaoDesfeitaPelaActualizacaoEmCurso) {
  using Pedidos = std::vector<std::pair<std::string, int64_t>>;  // method and workstation, in arrival order
  struct Caso {
    const char* retida;  // where the refresh is held: "info" (the salt) or "posto.obter"
    Pedidos esperados;
  } casos[] = {
      {"info", {{"setup.estado", 3}, {"posto.obter", 3}, {"posto.obter", 3}, {"caixa.abrir", 3}}},
      {"posto.obter", {{"posto.obter", 1}, {"setup.estado", 3}, {"posto.obter", 3}, {"caixa.abrir", 3}}},
  };
  cliente.entrar_como_admin();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.retida);
    const bool na_info = std::string_view(c.retida) == "info";
    rede::esquecer_sais_servidor();
    definir_posto(cliente.estado(), Posto{});
    Comporta comporta;
    std::mutex m;
    Pedidos pedidos;
    {
      teste::ServidorCanalFalso fake("sal-escolha", "chave-da-loja-1", [&](const Json& p, const std::string& chave) {
        const std::string metodo = p["metodo"].get<std::string>();
        const int64_t posto = p["posto"].get<int64_t>();
        {
          std::lock_guard lk(m);
          pedidos.emplace_back(metodo, posto);
        }
        Json dados = nullptr;
        if (metodo == "posto.obter") {
          if (!na_info) comporta.passar();
          dados = {{"atual", {{"id", posto}, {"descricao", "Caixa " + std::to_string(posto)}}}};
        }
        return teste::resposta_selada(chave, {{"ok", true}, {"id", p["id"]}, {"dados", dados}});
      });
      if (na_info) fake.antes_da_info([&] { comporta.passar(); });
      ser_cliente_de(fake.porta());
      std::jthread arranque([&] {
        try {
          rede::obter_posto_remoto(cliente.estado());
        } catch (const Erro& e) {
          ADD_FAILURE() << e.mensagem();
        }
      });
      struct Soltar {
        Comporta& c;
        ~Soltar() { c.soltar(); }
      } soltar_sempre{comporta};  // before the thread is joined, whatever fails
      ASSERT_TRUE(comporta.esperar_retido());

      Json r = cliente.chamar("rede.guardar", {{"modo", "cliente"},
                                               {"servidor", "127.0.0.1"},
                                               {"porta", fake.porta()},
                                               {"chave", "chave-da-loja-1"},
                                               {"posto_id", 3}});
      EXPECT_EQ(r["estado"]["posto"]["id"], 3);
      comporta.soltar();
      arranque.join();
      Posto p = posto_atual(cliente.estado());
      EXPECT_EQ(p.id, 3);
      EXPECT_EQ(p.descricao, "Caixa 3");
      chamar("caixa.abrir", {{"valor_inicial", 500}});
    }
    EXPECT_EQ(pedidos, c.esperados);
  }
}

TEST_F(Encaminhar, LoginSemPermissoesDeixaSemSessao) {
  teste::ServidorCanalFalso fake("sal-login", "chave-da-loja-1", [](const Json& p, const std::string& chave) {
    Json dados = p["metodo"] == "auth.login"
                     ? Json{{"id", 2}, {"nome", "Ana"}, {"login", "ana"}, {"perfil", "ADMIN"}, {"limite_desconto", 0}}
                     : Json{{"atual", {{"id", 1}}}};
    return teste::resposta_selada(chave, {{"ok", true}, {"id", p["id"]}, {"dados", dados}});
  });
  ser_cliente_de(fake.porta());
  cliente.entrar_como_admin();
  chamar("auth.login", {{"login", "ana"}, {"senha", "x"}});
  EXPECT_FALSE(sessao_atual(cliente.estado()));
}

TEST(SessaoDaResposta, LeituraEstrita) {
  Json base = {{"id", 2}, {"nome", "Ana"}, {"login", "ana"}, {"perfil", "ADMIN"}, {"permissoes", {"a", "b"}},
               {"limite_desconto", 5}};
  auto s = rede::sessao_da_resposta(base);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->nivel, 0);
  EXPECT_FALSE(s->armazem_id);
  EXPECT_EQ(s->permissoes, (std::vector<std::string>{"a", "b"}));
  auto arr = rede::sessao_da_resposta(Json::array({2, "Ana", "ana", "ADMIN", Json::array({"a"}), 1.5, 7, true, false, "Adm", 4}));
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->nivel, 7);
  EXPECT_EQ(arr->armazem_id, 4);
  EXPECT_EQ(arr->perfil_descricao, "Adm");
  struct Caso {
    const char* membro;
    Json valor;
  } maus[] = {{"nivel", 300}, {"nivel", -1}, {"id", 1.5}, {"permissoes", {1}}, {"mudar_senha", 1},
              {"armazem_id", "1"}, {"limite_desconto", "5"}, {"nivel", nullptr}};
  for (const auto& c : maus) {
    Json j = base;
    j[c.membro] = c.valor;
    EXPECT_FALSE(rede::sessao_da_resposta(j)) << c.membro << " " << c.valor;
  }
  for (const char* falta : {"id", "nome", "login", "perfil", "permissoes", "limite_desconto"}) {
    Json j = base;
    j.erase(falta);
    EXPECT_FALSE(rede::sessao_da_resposta(j)) << falta;
  }
  EXPECT_FALSE(rede::sessao_da_resposta(nullptr));
  EXPECT_FALSE(rede::sessao_da_resposta("ana"));
}

}  // namespace
}  // namespace mercalo

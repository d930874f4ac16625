#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "apoio/loja_de_teste.h"
#include "core/faixa_lenta.h"
#include "db/pool.h"
#include "db/vez_de_escrita.h"
#include "rpc/despacho.h"
#include "rpc/tabela.h"

namespace mercalo {
namespace {

using teste::LojaDeTeste;
using namespace std::chrono_literals;

TEST(Despacho, SemSessaoMensagensDoDescodificador) {
  LojaDeTeste loja;
  struct Caso {
    const char* metodo;
    Json params;
    const char* mensagem;
  } casos[] = {
      {"posto.selecionar", nullptr, "Parâmetros inválidos: missing field `id`"},
      {"posto.selecionar", Json::object(), "Parâmetros inválidos: missing field `id`"},
      {"posto.selecionar", {{"id", 7.0}}, "Parâmetros inválidos: invalid type: floating point `7.0`, expected i64"},
      {"posto.selecionar", {{"id", "7"}}, "Parâmetros inválidos: invalid type: string \"7\", expected i64"},
      {"posto.selecionar", Json::array(),
       "Parâmetros inválidos: invalid length 0, expected struct SelecionarIn with 1 element"},
      {"posto.selecionar", {7, 8}, "Parâmetros inválidos: invalid length 2, expected fewer elements in array"},
      {"posto.selecionar", 5, "Parâmetros inválidos: invalid type: integer `5`, expected struct SelecionarIn"},
      {"posto.selecionar", {{"id", 7}}, "Sessão inválida. Inicie sessão novamente."},
      {"posto.selecionar", {7}, "Sessão inválida. Inicie sessão novamente."},
      {"Posto.selecionar", {{"id", 7}}, "Método desconhecido: Posto.selecionar"},
      {"posto.selecionar ", {{"id", 7}}, "Método desconhecido: posto.selecionar "},
      {"escola.inexistente", nullptr, "Método desconhecido: escola.inexistente"},
      {"tv.qualquer", nullptr, "Método desconhecido: tv.qualquer"},
      {"ficheiros.descarregar", nullptr, "Método desconhecido: ficheiros.descarregar"},
      {"posto.obter", nullptr, "Sessão inválida. Inicie sessão novamente."},
      {"auditoria.verificar", Json::array({1, 2}), "Sessão inválida. Inicie sessão novamente."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro(c.metodo, c.params), c.mensagem) << c.metodo << " " << c.params;
  EXPECT_EQ(loja.chamar("auth.sessao"), Json(nullptr));

  // A refusal quotes a short head of a long text it refuses, never the whole.
  const std::string mega(1 << 20, 'x');
  const std::string cabeca = std::string(40, 'x') + "…";
  EXPECT_EQ(loja.erro("posto.selecionar", {{"id", mega}}),
            "Parâmetros inválidos: invalid type: string \"" + cabeca + "\", expected i64");
  EXPECT_EQ(loja.erro(mega, nullptr), "Método desconhecido: " + cabeca);
}

TEST(Despacho, NenhumMetodoPrivadoRespondeSemSessao) {
  LojaDeTeste loja;
  // Every entry of the table: without a session it fails, whatever the params.
  for (const Json& params : {Json(nullptr), Json::object(), Json{{"id", 1}}}) {
    for (const char* nome : {"posto.obter", "posto.guardar", "posto.selecionar", "auditoria.listar",
                             "auditoria.historico", "auditoria.opcoes", "auditoria.verificar"}) {
      ASSERT_TRUE(rpc::tabela_metodos().procurar(nome)) << nome;
      std::string e = loja.erro(nome, params);
      EXPECT_TRUE(e == "Sessão inválida. Inicie sessão novamente." || e.starts_with("Parâmetros inválidos: ")) << e;
    }
  }
}

TEST(Despacho, PortaoDaSessaoBloqueadaEDaSenhaProvisoria) {
  LojaDeTeste loja;
  Sessao s = loja.entrar_como_admin();
  s.bloqueada = true;
  s.mudar_senha = true;
  definir_sessao(loja.estado(), s);
  const std::string bloqueada = "A sessão está bloqueada. Introduza a sua senha ou PIN para continuar.";
  EXPECT_EQ(loja.erro("posto.obter"), bloqueada);
  EXPECT_EQ(loja.erro("avencas.listar"), bloqueada);
  EXPECT_EQ(loja.erro("nao.existe"), bloqueada);
  EXPECT_EQ(loja.chamar("auth.sessao")["bloqueada"], true);
  s.bloqueada = false;
  definir_sessao(loja.estado(), s);
  EXPECT_EQ(loja.erro("posto.obter"), "Mude a sua senha provisória antes de continuar.");
  s.mudar_senha = false;
  definir_sessao(loja.estado(), s);
  EXPECT_EQ(loja.chamar("posto.obter")["atual"]["id"], 1);
}

TEST(Despacho, MetodosSemParametrosIgnoramOsQueVierem) {
  LojaDeTeste loja;
  loja.entrar_como_admin();
  Json a = loja.chamar("posto.obter");
  EXPECT_EQ(loja.chamar("posto.obter", {{"qualquer", 1}}), a);
  EXPECT_EQ(loja.chamar("posto.obter", Json::array({1, 2, 3})), a);
}

// A row a service adds outside any transaction is sealed before its
// connection goes back: the dispatcher no longer checks after each call.
TEST(Despacho, LinhaDeixadaForaDeTransacaoFicaSelada) {
  LojaDeTeste loja;
  loja.entrar_como_admin();
  loja.pool().obter().executar("INSERT INTO auditoria (acao, detalhe) VALUES ('EVENTO', 'de um serviço')");
  loja.chamar("posto.obter");
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE selo IS NULL"), 0);
  loja.erro("posto.selecionar", {{"id", 99}});
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE selo IS NULL"), 0);
}

// A call that only reads is answered while every connection that may write is
// lent out (as when writers hold them all); it never waits for one.
TEST(Despacho, LeituraNaoEsperaPelasLigacoesDeEscrita) {
  LojaDeTeste loja;
  loja.entrar_como_admin();
  std::vector<db::Ligacao> de_escrita;
  for (int i = 0; i < db::ConfigPool{}.max_conexoes; ++i) de_escrita.push_back(loja.pool().obter());
  auto lista = std::async(std::launch::async, [&] { return loja.chamar("moedas.listar"); });
  const bool respondida = lista.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  de_escrita.clear();
  ASSERT_TRUE(respondida);
  EXPECT_TRUE(lista.get().is_array());
}

// On the workers, a slow method waits for the slow lane, held here, while a
// quick one is answered beside it; once the lane is free the slow one runs.
TEST(Despacho, MetodoLentoEsperaPelaFaixaLentaSemPrenderOsRapidos) {
  LojaDeTeste loja;
  loja.entrar_como_admin();
  std::latch segura(1), largar(1);
  std::promise<Json> lista, moedas;
  Trabalhadores trabalhadores(2, 8, 4);  // one slow place; joined before what its calls use goes
  ASSERT_TRUE(trabalhadores.enviar([&] {
    FaixaLenta lenta;
    segura.count_down();
    largar.wait();
  }));
  segura.wait();
  EXPECT_TRUE(trabalhadores.enviar([&] { lista.set_value(loja.chamar("documentos.listar", nullptr)); }));
  EXPECT_TRUE(trabalhadores.enviar([&] { moedas.set_value(loja.chamar("moedas.listar")); }));
  auto rapida = moedas.get_future();
  auto lenta = lista.get_future();
  EXPECT_EQ(rapida.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(lenta.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  largar.count_down();
  ASSERT_EQ(lenta.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(lenta.get().is_array());
}

// A slow call that finds a writer in line for the write turn starts once
// that writer has taken it; a reading call never takes the turn itself.
TEST(Despacho, MetodoLentoComecaDepoisDoEscritorEmFila) {
  LojaDeTeste loja;
  loja.entrar_como_admin();
  auto& fila = db::fila_de_escrita(loja.pool().caminho());
  db::Transacao primeira = db::iniciar_transacao(loja.pool());  // holds the turn
  std::thread escritor([&] {
    db::Transacao tx = db::iniciar_transacao(loja.pool());
    tx.commit();
  });
  while (db::a_esperar_vez(fila) < 1) std::this_thread::sleep_for(1ms);
  auto lista = std::async(std::launch::async, [&] {
    loja.chamar("documentos.listar", nullptr);
    return db::a_esperar_vez(fila);  // writers still in line once it ran
  });
  // The list either ran already or waits for the writer ahead of it.
  while (lista.wait_for(0s) != std::future_status::ready && db::a_deixar_passar_escrita(fila) == 0)
    std::this_thread::sleep_for(1ms);
  primeira.commit();
  escritor.join();
  EXPECT_EQ(lista.get(), 0u);
}

}  // namespace
}  // namespace mercalo

// A receiver that answers one byte every five seconds beside a healthy one:
// each attempt ends within its 10 s, the healthy receiver is served at once,
// and the blocking pool that serves calls stays free.
#include <thread>

#include "webhooks/apoio_webhooks.h"
#include "webhooks/entrega.h"

namespace mercalo {
namespace {

using LentidaoDeWebhooks = teste::LojaDeWebhooks;
using Relogio = std::chrono::steady_clock;

template <class Condicao>
bool esperar_que(Condicao c, std::chrono::milliseconds limite) {
  const auto fim = Relogio::now() + limite;
  while (!c()) {
    if (Relogio::now() > fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(LentidaoDeWebhooks, ReceptorLentoNaoPrendeOsOutrosNemOTrabalhoBloqueante) {
  teste::ReceptorWebhook lento;
  lento.modo(teste::ReceptorWebhook::Modo::Gotejar);
  // The slow receiver's webhook first, so its delivery comes first in the queue.
  const Json w_lento = loja.chamar(
      "api.webhookGuardar",
      {{"nome", "Lento"}, {"url", lento.url("/h")}, {"eventos", {"artigo.alterado"}}, {"ativo", true}});
  criar({"artigo.alterado"});
  loja.pool().obter().executar("UPDATE artigos SET descricao = 'Outro' WHERE id = ?", {loja.arroz});

  const auto inicio = Relogio::now();
  std::thread passagem([&] { passar(); });
  // Tests of the slow webhook at the same time, more than the blocking pool has threads.
  constexpr int kTestes = 6;
  std::map<std::string, int> testes;
  std::thread testar([&] { testes = loja.rajada(kTestes, "api.webhookTestar", {{"id", w_lento["id"]}}); });

  EXPECT_TRUE(esperar_que([&] { return !receptor.pedidos().empty(); }, std::chrono::seconds(5)))
      << "o receptor saudável esperou pelo lento";
  EXPECT_TRUE(esperar_que([&] { return lento.pedidos().size() == kTestes + 1; }, std::chrono::seconds(5)));
  const auto antes = Relogio::now();
  EXPECT_EQ(loja.estado().bloqueante.correr([] { return 7; }), 7);
  EXPECT_LT(Relogio::now() - antes, std::chrono::seconds(3)) << "o trabalho bloqueante ficou cheio";

  passagem.join();
  testar.join();
  EXPECT_LT(Relogio::now() - inicio, std::chrono::seconds(18));  // 10 s each, side by side
  EXPECT_EQ(testes, (std::map<std::string, int>{{"", kTestes}}));

  const std::string prazo = "Sem resposta completa de 127.0.0.1 em 10 s.";
  const int64_t id_lento = w_lento["id"];
  EXPECT_EQ(linha("SELECT estado, tentativas, codigo_http, erro FROM api_entregas e JOIN api_eventos v ON v.id = "
                  "e.evento_id WHERE e.webhook_id = ? AND v.tipo = 'artigo.alterado'",
                  {id_lento})
                .value_or(Json()),
            (Json{{"codigo_http", 0}, {"erro", prazo}, {"estado", "PENDENTE"}, {"tentativas", 1}}));
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_entregas e JOIN api_eventos v ON v.id = e.evento_id WHERE "
                   "e.webhook_id = ? AND v.tipo = 'ping' AND e.estado = 'FALHADA' AND e.erro = ?",
                   {id_lento, prazo}),
            kTestes);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM api_entregas WHERE webhook_id <> ? AND estado = 'ENTREGUE'", {id_lento}), 1);
}

// A pass that runs while a test of the webhook waits on its receiver leaves
// the test's ping alone: it is sent once and its outcome is the test's.
TEST_F(LentidaoDeWebhooks, PassagemNaoReenviaOTesteEmCurso) {
  teste::ReceptorWebhook lento;
  lento.modo(teste::ReceptorWebhook::Modo::Gotejar);
  const Json w = loja.chamar(
      "api.webhookGuardar", {{"nome", "Lento"}, {"url", lento.url("/h")}, {"eventos", {"artigo.alterado"}}, {"ativo", true}});
  const int64_t id = w["id"];
  Json resposta;
  std::thread testar([&] { resposta = loja.chamar("api.webhookTestar", {{"id", w["id"]}}); });
  EXPECT_TRUE(esperar_que([&] { return lento.pedidos().size() == 1; }, std::chrono::seconds(5)));
  passar();
  testar.join();

  EXPECT_EQ(lento.pedidos().size(), 1u);
  const std::string prazo = "Sem resposta completa de 127.0.0.1 em 10 s.";
  EXPECT_EQ(resposta, (Json{{"aceite", false}, {"codigo_http", 0}, {"erro", prazo}}));
  EXPECT_EQ(linha("SELECT estado, tentativas, erro, proxima_em FROM api_entregas WHERE webhook_id = ?", {id})
                .value_or(Json()),
            (Json{{"erro", prazo}, {"estado", "FALHADA"}, {"proxima_em", nullptr}, {"tentativas", 1}}));
}

}  // namespace
}  // namespace mercalo

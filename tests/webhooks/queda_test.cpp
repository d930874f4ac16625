// A process killed (SIGKILL) in the middle of its passes: after the restart
// no event is lost and no event has two deliveries to one webhook.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "apoio/base_de_teste.h"
#include "apoio/processo.h"
#include "apoio/receptor_webhook.h"
#include "auditoria/abertura.h"
#include "core/erro.h"
#include "db/migracoes.h"
#include "webhooks/ciclo.h"

namespace mercalo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kVariavelCicloFilho = "MERCALO_TESTE_CICLO_WEBHOOKS";
constexpr int kEventosQueda = 300;

// The child: passes one after another until it is killed (90 s at most).
TEST(QuedaDoCicloDeWebhooks, CicloFilho) {
  const char* caminho = std::getenv(kVariavelCicloFilho);
  if (!caminho) GTEST_SKIP() << "corre só como processo filho do teste da queda";
  EstadoApp estado(auditoria::abrir_base_dados(caminho));
  const auto fim = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < fim) webhooks::passagem_webhooks(estado);
}

TEST(QuedaDoCicloDeWebhooks, NenhumEventoPerdidoNemEntregaRepetida) {
  teste::ReceptorWebhook receptor;
  teste::BaseDeTeste base;
  {
    auto tx = db::iniciar_transacao(base.pool());
    // A secret in plain reads as itself, whatever the master key of the child.
    tx.executar("INSERT INTO api_webhooks (nome, url, eventos, segredo) VALUES ('A', ?, '[\"artigo.alterado\"]', 's')",
                {receptor.url("/a")});
    tx.executar("INSERT INTO api_webhooks (nome, url, eventos, segredo) VALUES ('B', ?, '[\"artigo.alterado\"]', 's')",
                {receptor.url("/b")});
    for (int i = 0; i < kEventosQueda; ++i)
      tx.executar("INSERT INTO api_eventos (tipo, objecto_id) VALUES ('artigo.alterado', ?)", {1000000 + i});
    tx.commit();
  }
  {
    teste::ProcessoMercalo filho(base.pasta() / "filho", {"--gtest_filter=QuedaDoCicloDeWebhooks.CicloFilho"},
                                 {{kVariavelCicloFilho, base.caminho()}},
                                 std::filesystem::read_symlink("/proc/self/exe").string());
    const auto limite = std::chrono::steady_clock::now() + 60s;
    while (receptor.pedidos().size() < 60 && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(5ms);
    ASSERT_GE(receptor.pedidos().size(), 60u) << filho.saida() << filho.erros();
    EXPECT_EQ(filho.matar(), 128 + 9) << filho.saida() << filho.erros();
  }
  ASSERT_LT(receptor.pedidos().size(), 2u * kEventosQueda);  // killed mid-way

  EstadoApp estado(auditoria::abrir_base_dados(base.caminho()));
  for (int i = 0; i < 2 * kEventosQueda / webhooks::kEntregasPorPassagem + 2; ++i) webhooks::passagem_webhooks(estado);
  auto c = estado.pool.obter();
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM api_eventos WHERE distribuido = 1 AND pendente = 0"), kEventosQueda);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM api_entregas WHERE estado = 'ENTREGUE'"), 2 * kEventosQueda);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM (SELECT 1 FROM api_entregas GROUP BY webhook_id, evento_id)"),
            2 * kEventosQueda);
  // Every delivery reached its receiver; the one of each webhook cut off by
  // the kill (the two webhooks deliver side by side) may have gone twice.
  std::set<std::string> ids;
  for (const auto& p : receptor.pedidos()) ids.insert(*p.cabecalho("X-Mercalo-Entrega"));
  EXPECT_EQ(ids.size(), size_t(2 * kEventosQueda));
  EXPECT_LE(receptor.pedidos().size(), size_t(2 * kEventosQueda + 2));
}

}  // namespace
}  // namespace mercalo

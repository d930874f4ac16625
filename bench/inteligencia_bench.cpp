// The analytics panel at 100,000 articles: three years of sales, 150,000
// documents of 3 lines (450,000 lines), 100,000 articles with stock (nearly
// all of it idle), 5,000 customers, 40 cash sessions closed in the last week;
// the clock fixed at 14 Dec 2026. Given a data folder seeded by
// ecras_loja_semear instead, it reads that shop with today's clock. Target:
// the whole "inteligencia.painel" call under 300 ms. Prints the median of 15
// runs of each step (the series, the day summary, the forecast, the stock
// cover, the cash flow, the alerts) and of the whole call through the method
// table.
//
//   inteligencia_bench [pasta de dados]
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apoio/loja_de_bench.h"
#include "apoio/mediana.h"
#include "apoio/vendas_de_bench.h"
#include "auditoria/abertura.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "db/migracoes.h"
#include "rpc/despacho.h"
#include "services/inteligencia/inteligencia.h"
#include "state/permissoes.h"

namespace {

// The shop of a data folder seeded by ecras_loja_semear, its administrator
// signed in.
struct LojaSemeada {
  mercalo::db::Pool pool;
  mercalo::EstadoApp estado;
  explicit LojaSemeada(const std::string& pasta)
      : pool(mercalo::auditoria::abrir_base_dados((std::filesystem::path(pasta) / "doruna.db").string())), estado(pool) {
    mercalo::Sessao s;
    s.id = 1;
    s.nome = "Administrador";
    s.permissoes = mercalo::todas_permissoes();
    mercalo::definir_sessao(estado, s);
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace mercalo;
  std::unique_ptr<LojaSemeada> semeada;
  std::unique_ptr<bench::LojaDeBench> loja;
  if (argc > 1) {
    semeada = std::make_unique<LojaSemeada>(argv[1]);
  } else {
    relogio::fixar_local("2026-12-14T12:00:00");
    std::cerr << "A criar 150 000 documentos de 3 linhas, 100 000 artigos e 5 000 clientes..." << std::endl;
    loja = std::make_unique<bench::LojaDeBench>([](const db::Pool& pool) {
      bench::criar_vendas(pool, 5000, 100000);
      auto tx = db::iniciar_transacao(pool);
      tx.executar_script(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
          " INSERT INTO caixa_sessoes (posto_id, utilizador_id, aberta_em, fechada_em, valor_inicial, valor_contado,"
          " estado) SELECT 1 + i % 4, 1 + i % 3, date('2026-12-14', '-' || (i % 7) || ' day') || 'T08:00:00',"
          " date('2026-12-14', '-' || (i % 7) || ' day') || 'T20:00:00', 10000, 10000 + (i % 5) * 60000, 'FECHADA'"
          " FROM n;");
      tx.commit();
    });
  }
  EstadoApp& estado = semeada ? semeada->estado : loja->estado();
  const Data hoje = *ler_data_iso(hoje_iso());
  const std::optional<int64_t> todos;

  servicos::VendasDiarias serie;
  Json ultimo;
  struct Passo {
    const char* nome;
    std::function<void()> correr;
  } passos[] = {
      {"vendas_diarias", [&] { serie = servicos::vendas_diarias(todos, estado.pool, hoje); }},
      {"melhores_clientes_artigos",
       [&] { ultimo = servicos::melhores_clientes_artigos(todos, estado.pool, serie, somar_dias(hoje, -1)); }},
      {"previsao_mes", [&] { ultimo = servicos::previsao_mes(serie, hoje); }},
      {"cobertura_stock", [&] { ultimo = servicos::cobertura_stock(todos, estado.pool, serie, hoje); }},
      {"previsao_tesouraria", [&] { ultimo = servicos::previsao_tesouraria(todos, estado.pool, hoje); }},
      {"alertas", [&] { ultimo = servicos::alertas(estado, todos, serie, hoje); }},
  };
  double soma = 0;
  std::cout << std::fixed << std::setprecision(1);
  for (const auto& p : passos) {
    const double ms = bench::mediana_ms(p.correr);
    soma += ms;
    std::cout << std::left << std::setw(28) << p.nome << std::right << std::setw(9) << ms << " ms\n";
  }
  std::cout << std::left << std::setw(28) << "soma dos passos" << std::right << std::setw(9) << soma << " ms\n";
  const double painel = bench::mediana_ms([&] { ultimo = rpc::executar_rpc(estado, "inteligencia.painel", nullptr); });
  std::cout << std::left << std::setw(28) << "inteligencia.painel" << std::right << std::setw(9) << painel
            << " ms (alvo: < 300 ms)\n";
  std::cout << "alertas: " << ultimo["alertas"].size() << ", ruptura: " << ultimo["previsoes"]["ruptura"]["n"]
            << " artigos\n";
  return painel < 300 ? 0 : 1;
}

// The question assistant on a large catalogue: 100,000 articles (a third of
// them with accented names, 200 of them rice) and 20,000 customers, over
// three years of sales (150,000 documents of 3 lines); the clock fixed at
// 14 Dec 2026. Target: a question with one search term under 200 ms. Prints
// the median of 15 runs of the candidate search alone and of whole
// "inteligencia.perguntar" calls through the method table.
#include <iomanip>
#include <iostream>

#include "apoio/loja_de_bench.h"
#include "apoio/mediana.h"
#include "apoio/vendas_de_bench.h"
#include "core/relogio.h"
#include "rpc/despacho.h"
#include "services/inteligencia/pergunta.h"

int main() {
  using namespace mercalo;
  relogio::fixar_local("2026-12-14T12:00:00");
  std::cerr << "A criar 100 000 artigos, 20 000 clientes e 150 000 documentos de 3 linhas..." << std::endl;
  bench::LojaDeBench loja([](const db::Pool& pool) {
    bench::criar_vendas(pool, 20000, 100000);
    auto tx = db::iniciar_transacao(pool);
    tx.executar_script(
        "UPDATE artigos SET descricao = 'Açúcar mascavado nº ' || id WHERE id % 3 = 0;"
        "UPDATE artigos SET descricao = 'Arroz agulha ' || (id % 7) || 'kg' WHERE id % 500 = 1;"
        "UPDATE entidades SET nome = 'Família Conceição ' || id WHERE id % 2 = 0 AND id > 1;");
    tx.commit();
  });
  EstadoApp& estado = loja.estado();

  std::cout << std::fixed << std::setprecision(1);
  servicos::Candidatos candidatos;
  const double procura = bench::mediana_ms([&] { candidatos = servicos::procurar_candidatos(estado, {"arroz"}); });
  std::cout << std::left << std::setw(34) << "procurar_candidatos(arroz)" << std::right << std::setw(9) << procura
            << " ms (" << candidatos.artigos.size() << " artigos)\n";

  bool dentro = true;
  Json ultimo;
  for (const char* texto : {"vendas de arroz", "preço do arroz", "quanto comprou a conceição?", "vendas de ontem"}) {
    const double ms = bench::mediana_ms(
        [&] { ultimo = rpc::executar_rpc(estado, "inteligencia.perguntar", Json{{"texto", texto}}); });
    std::cout << std::left << std::setw(34) << texto << std::right << std::setw(9) << ms << " ms (alvo: < 200 ms)\n";
    if (!ultimo.is_object()) {
      std::cout << "  sem resposta\n";
      dentro = false;
    }
    dentro = dentro && ms < 200;
  }
  return dentro ? 0 : 1;
}

// Issuing invoice-receipts through executar_rpc, each in its own write
// transaction, on a file database in WAL mode: 10 000 documents of three
// lines paid in cash, signed in one chain. Prints the rate, the 50th and
// 99th percentile of one issue and where the time goes.
// Target: at least 500 documents per second on one core.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apoio/loja_de_bench.h"
#include "core/erro.h"
#include "rpc/despacho.h"
#include "segredos/chave_mestra.h"
#include "services/documentos/emissao/tempos.h"

namespace {

using mercalo::Json;
using mercalo::emissao::TemposEmissao;

int kDocumentos = 10'000;  // another count may be given as the first argument

void preparar(const mercalo::db::Pool& pool) {
  auto c = pool.obter();
  c.executar("INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  c.executar("INSERT INTO config (chave, valor) VALUES ('agt.numero_certificado', '999/AGT/2025')");
  const char* artigos[][3] = {{"A1", "Arroz", "1000"}, {"F1", "Feijão", "2000"}, {"S1", "Sal", "500"}};
  for (auto& a : artigos) {
    int64_t id = c.inserir("INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) VALUES (?, ?, 1, ?)",
                           {a[0], a[1], std::stoll(a[2])});
    c.executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 1, 1000000)", {id});
  }
}

Json pedido() {
  Json linhas = Json::array();
  for (int64_t id = 1; id <= 3; ++id) linhas.push_back({{"artigo_id", id}, {"quantidade", id == 2 ? 2 : 1}});
  return {{"tipo", "FR"}, {"linhas", linhas}, {"pagamentos", {{{"modo", "NU"}, {"valor", 10000}}}}};
}

double ms(int64_t ns) { return double(ns) / 1e6; }

// User and system processor time of the process so far, in seconds.
double tempo_cpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) kDocumentos = std::max(1, std::atoi(argv[1]));
  mercalo::segredos::instalar_chave_mestra(mercalo::segredos::chave_aleatoria());
  mercalo::bench::LojaDeBench loja(preparar);
  auto& estado = loja.estado();
  const Json params = pedido();
  try {
    mercalo::rpc::executar_rpc(estado, "documentos.emitir", params);  // makes the signing key ready
  } catch (const mercalo::Erro& e) {
    std::fprintf(stderr, "Falhou a primeira emissão: %s\n", e.mensagem().c_str());
    return 1;
  }

  TemposEmissao tempos;
  mercalo::emissao::medir_tempos_emissao(&tempos);
  std::vector<int64_t> duracoes;
  duracoes.reserve(kDocumentos);
  const double cpu_inicio = tempo_cpu();
  const auto inicio = std::chrono::steady_clock::now();
  for (int i = 0; i < kDocumentos; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    mercalo::rpc::executar_rpc(estado, "documentos.emitir", params);
    duracoes.push_back(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
  }
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  const double cpu = tempo_cpu() - cpu_inicio;
  mercalo::emissao::medir_tempos_emissao(nullptr);

  std::sort(duracoes.begin(), duracoes.end());
  std::printf("%d FR de 3 linhas em %.2f s: %.0f documentos/s (objectivo >= 500)\n", kDocumentos, segundos,
              kDocumentos / segundos);
  std::printf("processador: %.2f s (%.0f documentos por segundo de processador)\n", cpu, kDocumentos / cpu);
  std::printf("p50 %.3f ms, p99 %.3f ms\n", ms(duracoes[duracoes.size() / 2]),
              ms(duracoes[duracoes.size() * 99 / 100]));
  const int64_t medidos = tempos.descodificar_ns + tempos.verificacoes_ns + tempos.totais_ns + tempos.assinatura_ns +
                          tempos.sql_ns + tempos.commit_ns + tempos.resultado_ns;
  int64_t total_ns = 0;
  for (int64_t d : duracoes) total_ns += d;
  struct {
    const char* nome;
    int64_t ns;
  } partes[] = {{"descodificar", tempos.descodificar_ns},
                {"verificacoes", tempos.verificacoes_ns},
                {"totais", tempos.totais_ns},
                {"assinatura", tempos.assinatura_ns},
                {"sql", tempos.sql_ns},
                {"commit", tempos.commit_ns},
                {"resultado", tempos.resultado_ns},
                {"resto (despacho, selo)", total_ns - medidos}};
  std::printf("tempo por documento:\n");
  for (const auto& p : partes)
    std::printf("  %-24s %8.1f us  %5.1f %%\n", p.nome, double(p.ns) / kDocumentos / 1e3, 100.0 * p.ns / total_ns);
  return 0;
}

// Processing a month's payroll through executar_rpc: 1 000 employees with
// three changes each (overtime, a bonus, absences), on a file database in WAL
// mode. The run reads and writes inside one write transaction, so the whole
// call bounds how long the tills wait to write. While each run lasts a till
// thread writes small transactions, and the longest it waited for the write
// lock is printed too; that wait also holds SQLite's busy back-off (sleeps of
// up to 100 ms between tries), so it may exceed the transaction by that much.
// Target: the write transaction of one run under 250 ms.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "apoio/loja_de_bench.h"
#include "core/erro.h"
#include "rpc/despacho.h"

namespace {

using mercalo::Json;

int kFuncionarios = 1'000;  // another count may be given as the first argument
constexpr int kCorridas = 7;

void preparar_rh(const mercalo::db::Pool& pool) {
  auto tx = mercalo::db::iniciar_transacao(pool);
  tx.executar("INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  for (int i = 0; i < kFuncionarios; ++i) {
    const int64_t f = tx.inserir(
        "INSERT INTO funcionarios (numero, nome, nif, departamento_id, funcao_id, categoria_id, provincia, banco, iban, "
        "salario_base, sub_alimentacao, sub_transporte) VALUES (?, ?, ?, 2, 2, 3, 'Luanda', 'BAI', 'AO06', ?, 3500000, 2500000)",
        {std::to_string(i), "Funcionário " + std::to_string(i), "5000" + std::to_string(i), 15000000 + 10000 * i});
    tx.executar("INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade, valor) VALUES (?, 2026, 3, '006', 6, 0)", {f});
    tx.executar("INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade, valor) VALUES (?, 2026, 3, '015', 0, 250000)", {f});
    tx.executar("INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade, valor) VALUES (?, 2026, 3, '101', 1, 0)", {f});
  }
  tx.commit();
}

double ms_rh(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Processor time of the calling thread so far, in milliseconds.
double cpu_da_thread_ms() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) kFuncionarios = std::max(1, std::atoi(argv[1]));
  mercalo::bench::LojaDeBench loja(preparar_rh);
  auto& estado = loja.estado();
  const Json mes = {{"ano", 2026}, {"mes", 3}};

  // The till: one small write transaction after another, timing each.
  std::atomic<bool> fim{false}, medir{false};
  std::chrono::steady_clock::duration espera_maxima{};
  std::thread caixa([&] {
    while (!fim) {
      if (!medir) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      const auto t0 = std::chrono::steady_clock::now();
      auto tx = mercalo::db::iniciar_transacao(estado.pool);
      espera_maxima = std::max(espera_maxima, std::chrono::steady_clock::now() - t0);
      tx.executar("INSERT INTO config (chave, valor) VALUES ('bench.caixa', ?) ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor",
                  {std::to_string(t0.time_since_epoch().count())});
      tx.commit();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  std::vector<double> duracoes, cpu;
  for (int i = 0; i < kCorridas; ++i) {
    const double cpu0 = cpu_da_thread_ms();
    const auto t0 = std::chrono::steady_clock::now();
    Json r;
    medir = true;
    try {
      r = mercalo::rpc::executar_rpc(estado, "rh.processar", mes);
      medir = false;
    } catch (const mercalo::Erro& e) {
      std::fprintf(stderr, "O processamento falhou: %s\n", e.mensagem().c_str());
      fim = true;
      caixa.join();
      return 1;
    }
    duracoes.push_back(ms_rh(std::chrono::steady_clock::now() - t0));
    cpu.push_back(cpu_da_thread_ms() - cpu0);
    if (r["funcionarios"] != kFuncionarios) std::fprintf(stderr, "Recibos inesperados: %s\n", r.dump().c_str());
    // Cancel the run so the month can be processed again.
    auto c = estado.pool.obter();
    c.executar("UPDATE rh_processamentos SET estado = 'ANULADO' WHERE estado = 'PROCESSADO'");
    c.executar("UPDATE rh_alteracoes SET processado = 0");
    // A pause, so a till left waiting gets its turn before the next run:
    // SQLite's lock is polled, not queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  fim = true;
  caixa.join();

  std::printf("rh.processar, %d funcionários com 3 alterações cada, %d corridas:", kFuncionarios, kCorridas);
  for (double d : duracoes) std::printf(" %.1f", d);
  std::printf(" ms\nprocessador gasto em cada corrida:");
  for (double d : cpu) std::printf(" %.1f", d);
  std::printf(" ms\n");
  std::sort(duracoes.begin(), duracoes.end());
  std::printf("transacção de escrita (chamada inteira): mínimo %.1f ms, mediana %.1f ms, máximo %.1f ms (objectivo < 250 ms)\n",
              duracoes.front(), duracoes[duracoes.size() / 2], duracoes.back());
  std::printf("maior espera da caixa pelo bloqueio de escrita durante as corridas: %.1f ms\n", ms_rh(espera_maxima));
  return duracoes.back() < 250 ? 0 : 2;
}

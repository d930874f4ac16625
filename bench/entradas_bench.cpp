// A burst of sign-ins through the dispatcher (`auth.login`, the right
// password; each one writes the user's last access and its audit and access
// rows), beside a floor that only checks the same password against the
// same stored hash, which is what a sign-in mostly costs. The two are taken
// in rounds in turn; prints each one's rate and the ratio of the rates.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "acesso/senhas.h"
#include "apoio/loja_de_bench.h"
#include "core/erro.h"
#include "rpc/despacho.h"

namespace {

using mercalo::Json;
using Relogio = std::chrono::steady_clock;

constexpr const char* kSenha = "Senha-de-bench-1";
int kEntradasPorRodada = 40;  // another count may be given as the first argument
constexpr int kRodadas = 6;

double segundos(Relogio::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) kEntradasPorRodada = std::max(1, std::atoi(argv[1]));
  const std::string hash = mercalo::acesso::hash_senha(kSenha);
  mercalo::bench::LojaDeBench loja([&](const mercalo::db::Pool& pool) {
    pool.obter().executar(
        "INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (2, 'Beto', 'beto', ?, 'ADMIN')",
        {hash});
  });
  const Json pedido = {{"login", "beto"}, {"senha", kSenha}};
  double t_entradas = 0, t_chao = 0;
  std::vector<double> razoes;
  for (int r = 0; r < kRodadas; ++r) {
    auto inicio = Relogio::now();
    for (int i = 0; i < kEntradasPorRodada; ++i) {
      try {
        mercalo::rpc::executar_rpc(loja.estado(), "auth.login", pedido);
      } catch (const mercalo::Erro& e) {
        std::fprintf(stderr, "auth.login: %s\n", e.mensagem().c_str());
        return 1;
      }
    }
    const double entradas = segundos(Relogio::now() - inicio);
    inicio = Relogio::now();
    for (int i = 0; i < kEntradasPorRodada; ++i)
      if (!mercalo::acesso::verificar_senha(kSenha, hash)) return 1;
    const double chao = segundos(Relogio::now() - inicio);
    t_entradas += entradas;
    t_chao += chao;
    razoes.push_back(chao / entradas);
  }
  std::sort(razoes.begin(), razoes.end());
  const int n = kEntradasPorRodada * kRodadas;
  std::printf("auth.login: %d entradas, %.1f/s (%.2f ms cada)\n", n, n / t_entradas, 1000 * t_entradas / n);
  std::printf("chão (verificar a senha): %.1f/s (%.2f ms cada)\n", n / t_chao, 1000 * t_chao / n);
  std::printf("razão entradas/chão: %.3f (rodadas %.3f a %.3f)\n", t_chao / t_entradas, razoes.front(), razoes.back());
  return 0;
}

// The fee grid of a school year through executar_rpc: 1 500 enrolments in 30
// classes, each with 11 billed months (an invoice per month, some paid, some
// partly paid, some in debt). Prints the time of each run, the median and the
// size of the answer. The first run also pays for the process's cold start
// (the database pages first read, the allocator's first growth), so it is
// printed apart from the median of the others.
// Target: escola.propinas under 300 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apoio/loja_de_bench.h"
#include "core/json.h"
#include "core/relogio.h"
#include "rpc/despacho.h"

namespace {

using mercalo::Json;

// preparar_escola reads this count, so main has to set it before it builds the shop. With fewer
// pupils than kTurmasGrelha the last classes stay empty.
int kMatriculasGrelha = 1'500;  // another count may be given as the first argument
constexpr int kTurmasGrelha = 30;
constexpr int kMesesGrelha = 11;
// Must be at least 2: main sets the first time aside and takes the median and maximum of the rest,
// which may not be empty.
constexpr int kCorridasGrelha = 7;

// Writes the rows directly with SQL, parents before children, because each insert passes on the
// ids that inserir returned. One transaction holds the whole load, so nothing is kept until the
// commit at the end.
void preparar_escola(const mercalo::db::Pool& pool) {
  auto tx = mercalo::db::iniciar_transacao(pool);
  tx.executar("INSERT INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  const int64_t prop = tx.inserir(
      "INSERT INTO artigos (referencia, descricao, tipo, taxa_iva_id, preco1, controla_stock) "
      "VALUES ('PROP', 'Propina mensal', 'S', 1, 0, 0)");
  const int64_t ano = tx.inserir(
      "INSERT INTO anos_lectivos (designacao, inicio, fim, corrente) VALUES ('2026/2027', '2026-09-01', '2027-07-01', 1)");
  std::vector<int64_t> turmas;
  // The classe number wraps after 12, so t = 0 and t = 12 both start with "1.ª classe"; the
  // appended t keeps the names distinct.
  for (int t = 0; t < kTurmasGrelha; ++t)
    turmas.push_back(tx.inserir("INSERT INTO turmas (ano_lectivo_id, classe, turma, propina) VALUES (?, ?, 'A', ?)",
                                {ano, std::to_string(1 + t % 12) + ".ª classe " + std::to_string(t), 1500000}));
  int64_t numero = 0;
  for (int i = 0; i < kMatriculasGrelha; ++i) {
    const std::string nome = "Aluno " + std::to_string(i);
    const int64_t entidade =
        tx.inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('C', ?, '999999999')", {nome});
    // proxima lies one month past fim, as all 11 months are entered below as already billed.
    const int64_t avenca = tx.inserir(
        "INSERT INTO avencas (entidade_id, descricao, periodicidade, proxima, fim, observacoes, ativo) "
        "VALUES (?, ?, 'MENSAL', '2027-08-01', '2027-07-01', 'Propina', 1)",
        {entidade, "Propina — " + nome});
    // i % 3 gives a discount of 0, 25 or 50, and the enrolment below must carry the same figure.
    // The invoices ignore it: each totals 1710000.
    tx.executar("INSERT INTO avenca_linhas (avenca_id, artigo_id, descricao, quantidade, preco, desconto) "
                "VALUES (?, ?, 'Propina {periodo}', 1, 1500000, ?)",
                {avenca, prop, double(i % 3) * 25});
    // Pupils are dealt out to the classes in turn, so 1,500 over 30 makes 50 each.
    tx.executar("INSERT INTO matriculas (entidade_id, turma_id, ano_lectivo_id, data, desconto, avenca_id) "
                "VALUES (?, ?, ?, '2026-09-01', ?, ?)",
                {entidade, turmas[size_t(i % kTurmasGrelha)], ano, double(i % 3) * 25, avenca});
    for (int m = 0; m < kMesesGrelha; ++m) {
      char periodo[16];
      // m = 0 to 3 gives September to December 2026 and m = 4 to 10 gives January to July 2027.
      // More than 16 months would run past December.
      std::snprintf(periodo, sizeof periodo, "%04d-%02d-01", m < 4 ? 2026 : 2027, m < 4 ? 9 + m : m - 3);
      ++numero;
      // Pupil 0 owes the full 1710000 in m = 0, 4 and 8, 500000 in m = 1, 5 and 9, and nothing in
      // the other five. Adding i shifts the pattern by a month from one pupil to the next.
      const int64_t pendente = (i + m) % 4 == 0 ? 1710000 : (i + m) % 4 == 1 ? 500000 : 0;
      const int64_t doc = tx.inserir(
          "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id, "
          "entidade_nome, entidade_nif, utilizador_id, total_liquido, total_iva, total, valor_pendente) "
          "VALUES ('FT', '2026', ?, ?, ?, ?, ?, ?, '999999999', 1, 1500000, 210000, 1710000, ?)",
          {numero, "FT 2026/" + std::to_string(numero), periodo, std::string(periodo) + "T08:00:00", entidade, nome,
           pendente});
      tx.executar("INSERT INTO avenca_emissoes (avenca_id, periodo, documento_id) VALUES (?, ?, ?)",
                  {avenca, periodo, doc});
    }
  }
  tx.commit();
}

double ms_grelha(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) kMatriculasGrelha = std::max(1, std::atoi(argv[1]));
  // A fixed date inside the school year, set before the shop is built, so that the run does not
  // depend on the real day. Invoices up to 2027-03-01 (m = 6) are then past and the last four
  // still ahead.
  mercalo::relogio::fixar_local("2027-03-15T10:00:00");
  mercalo::bench::LojaDeBench loja(preparar_escola);
  std::vector<double> tempos;
  size_t bytes = 0, linhas = 0;
  for (int i = 0; i < kCorridasGrelha; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const Json r = mercalo::rpc::executar_rpc(loja.estado(), "escola.propinas", nullptr);
    // The time is taken before the answer is written out as JSON, so measuring its size costs the
    // figure nothing.
    tempos.push_back(ms_grelha(std::chrono::steady_clock::now() - t0));
    linhas = r["linhas"].size();
    bytes = mercalo::json_compacto(r).size();
  }
  // A copy is sorted, which leaves tempos in run order for the list printed below.
  std::vector<double> seguintes(tempos.begin() + 1, tempos.end());
  std::sort(seguintes.begin(), seguintes.end());
  std::printf("escola.propinas: %zu linhas x %d meses, resposta de %zu bytes\n", linhas, kMesesGrelha, bytes);
  for (double t : tempos) std::printf("  corrida: %.1f ms\n", t);
  // With six times left, index 3 is the upper of the two middle ones, not their average.
  std::printf("primeira: %.1f ms; seguintes: mediana %.1f ms, máximo %.1f ms (alvo: < 300 ms)\n", tempos.front(),
              seguintes[seguintes.size() / 2], seguintes.back());
  return 0;
}

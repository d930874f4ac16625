// Importing staff and five years of payroll history on a fresh database:
// 100 employees, 60 months, 6 000 payslips of 20 lines each (120 000 lines),
// plus their families, holidays and a few pending changes, and the treasury's
// 50 000 cash-flow movements over three accounts, through the whole import run
// (sources held in memory). Prints the time of the run and the peak memory of
// the process.
// Target: under 15 s for these steps together.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "apoio/loja_de_bench.h"
#include "core/unicode.h"
#include "services/importacao/execucao.h"

namespace {

using mercalo::importacao::LinhaOrigem;
using mercalo::importacao::ValorOrigem;

constexpr int kFuncionarios = 100;
constexpr int kAnos = 5;
constexpr int kLinhasPorRecibo = 20;
constexpr int kMovimentosTesouraria = 50'000;

// Linux gives this peak in KiB, and it never goes down during the life of the process.
long memoria_maxima_rh_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

LinhaOrigem linha_rh(std::initializer_list<std::pair<std::string, ValorOrigem>> campos) {
  LinhaOrigem l;
  // Column names are folded to lower case as keys, so the tables below can spell them as the
  // source does. A name given twice would keep its last value.
  for (const auto& [nome, valor] : campos) l[mercalo::minusculas_unicode(nome)] = valor;
  return l;
}

// The earlier product's tables, held in memory.
class FonteRhEmMemoria : public mercalo::importacao::FonteImportacao {
 public:
  std::map<std::string, std::vector<LinhaOrigem>> tabelas;
  std::vector<mercalo::importacao::TabelaOrigem> listar() override {
    std::vector<mercalo::importacao::TabelaOrigem> r;
    for (auto& [nome, linhas] : tabelas) r.push_back({nome, int64_t(linhas.size())});
    return r;
  }
  // The map turns the set's name into the name of the source table. A set without an entry gives
  // no rows, while an entry naming a table not held here makes at() throw. The rows are returned
  // as a copy, so during a read both copies count towards the peak memory.
  std::vector<LinhaOrigem> ler(const std::string& conjunto, const mercalo::importacao::MapaTabelas& mapa) override {
    auto m = mapa.find(conjunto);
    return m == mapa.end() ? std::vector<LinhaOrigem>{} : tabelas.at(m->second.nome);
  }
};

void preencher_fonte_rh(FonteRhEmMemoria& f) {
  const char* meses[] = {"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho",
                         "Julho", "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"};
  // These references stay good while more tables are added, because inserting into a std::map does
  // not move its elements.
  auto& funcionarios = f.tabelas["tbRhFuncionarios"];
  auto& agregado = f.tabelas["tbRhAgregadoFamiliar"];
  auto& ferias = f.tabelas["tbRhMapaFerias"];
  auto& cabecalhos = f.tabelas["tbRhProcessamentoCabessalho"];
  auto& linhas = f.tabelas["tbRhProcessamentoRecibo"];
  auto& alteracoes = f.tabelas["tbRhAlteracoesMensais"];
  // The two ids match the 1 + i % 2 used for each employee's department.
  f.tabelas["tbZconfigRhDepartamento"] = {linha_rh({{"Id", int64_t(1)}, {"Descritivo", std::string("Loja")}}),
                                          linha_rh({{"Id", int64_t(2)}, {"Descritivo", std::string("Armazém")}})};
  for (int i = 0; i < kFuncionarios; ++i) {
    const std::string id = "F" + std::to_string(i);
    funcionarios.push_back(linha_rh({{"IdFuncionario", id},
                                     {"Nome", "Funcionário " + std::to_string(i)},
                                     {"NIF", "50000" + std::to_string(i)},
                                     {"Id_Departamento", int64_t(1 + i % 2)},
                                     {"Funcao", std::string("Vendedor")},
                                     {"Contrato", std::string("Contrato a prazo")},
                                     {"Inicio_Funcoes", std::string("2019-01-01 00:00:00")},
                                     {"Salario_Base", 150000.0 + 1000 * i},
                                     {"Subsidio_Alimentacao", 20000.0},
                                     {"Func_pagto_IBAN", "AO06 0040 0000 " + std::to_string(i)}}));
    agregado.push_back(linha_rh({{"IdFuncionario", id}, {"NomeAgregado", "Filho de " + std::to_string(i)},
                                 {"Parentesco", std::string("Filho")}}));
    for (int a = 0; a < kAnos; ++a)
      ferias.push_back(linha_rh({{"IdFuncionario", id},
                                 {"DataInicial", std::to_string(2020 + a) + "-08-01"},
                                 {"DataFinal", std::to_string(2020 + a) + "-08-22"}}));
    // The payslips below run from 2020 to 2024, so January 2025 is the first month after them and
    // no payslip covers it.
    alteracoes.push_back(linha_rh({{"IdFuncionario", id}, {"AnoProcessamento", int64_t(2025)},
                                   {"MesProcessamento", int64_t(1)}, {"CodDescritivo", std::string("006")},
                                   {"QTD", 4.0}, {"Valor", 5000.0}}));
  }
  for (int a = 0; a < kAnos; ++a)
    for (int m = 0; m < 12; ++m)
      for (int i = 0; i < kFuncionarios; ++i) {
        const std::string id = "F" + std::to_string(i);
        // Must follow the same formula as Salario_Base above, so that payslip and employee agree.
        // Employee 10 has a base of 160,000: 136,000 net, 4,800 INSS and 19,200 IRT, which add up
        // to the base again, while Iliquido adds the 20,000 meal allowance.
        const double base = 150000.0 + 1000 * i;
        cabecalhos.push_back(linha_rh({{"IdFuncionario", id},
                                       {"Ano", int64_t(2020 + a)},
                                       {"MesExtenso", std::string(meses[m])},
                                       {"Liquido", base * 0.85},
                                       {"Iliquido", base + 20000.0},
                                       {"BaseTributavelINSS", base},
                                       {"ContribuicaoINSS", base * 0.03},
                                       {"IRT", base * 0.12},
                                       {"SalarioBase", base}}));
        for (int k = 0; k < kLinhasPorRecibo; ++k) {
          char codigo[8];
          // Gives twenty different codes per payslip: k from 0 to 17 makes 001 to 018, then 18 and
          // 19 make 101 and 102.
          std::snprintf(codigo, sizeof codigo, "%03d", k < 18 ? k + 1 : 101 + k - 18);
          // A line carries no payslip id. Employee, year and month name are what tie it to its
          // header, so they must be the same in both, although the year is called Ano there and
          // AnoProcessamento here.
          linhas.push_back(linha_rh({{"IdFuncionario", id},
                                     {"AnoProcessamento", int64_t(2020 + a)},
                                     {"MesExtenso", std::string(meses[m])},
                                     {"CodDescritivo", std::string(codigo)},
                                     {"Descritivo", "Rubrica " + std::string(codigo)},
                                     {"Quantidade", 1.0},
                                     {"Valor", 1000.0 + k}}));
        }
      }
}

void preencher_fonte_tesouraria(FonteRhEmMemoria& f) {
  f.tabelas["tbFluxoCaixaContas"] = {
      linha_rh({{"ID", int64_t(1)}, {"Descricao", std::string("Caixa Principal")}, {"Tipo", std::string("Caixa")}}),
      linha_rh({{"ID", int64_t(2)}, {"Descricao", std::string("Banco BFA")}, {"Tipo", std::string("Banco")}}),
      linha_rh({{"ID", int64_t(3)}, {"Descricao", std::string("Caixa da loja 2")}, {"Tipo", std::string("Caixa")}})};
  auto& movimentos = f.tabelas["tbFluxoCaixa"];
  for (int i = 0; i < kMovimentosTesouraria; ++i) {
    // Year and month turn at different lengths, 5 and 12, so the movements reach all 60 months.
    // For i = 8 the date is 2023-09-18, and days stay between 10 and 19.
    const std::string dia = std::to_string(2020 + i % 5) + "-" + (i % 12 < 9 ? "0" : "") + std::to_string(1 + i % 12) +
                            "-1" + std::to_string(i % 10);
    // Only one of the two amount columns is present in a row. When i is a multiple of 3 it is the
    // debit, and the same remainder picks the account, so account 1 receives only debits and
    // accounts 2 and 3 only credits. For i = 3 that is a debit of 1,503 on account 1.
    movimentos.push_back(linha_rh({{"Id", int64_t(i + 1)},
                                   {"IdConta", int64_t(1 + i % 3)},
                                   {"Data", dia},
                                   {i % 3 ? "ValorCredito" : "ValorDebito", 1500.0 + i % 700},
                                   {"Descricao", "Movimento " + std::to_string(i)}}));
  }
}

}  // namespace

int main() {
  mercalo::bench::LojaDeBench loja([](const mercalo::db::Pool& pool) {
    // OR IGNORE lets the setup go on if the new database already has this user.
    pool.obter().executar(
        "INSERT OR IGNORE INTO utilizadores (id, nome, login, senha_hash, perfil) VALUES (1, 'Ana', 'ana', 'x', 'ADMIN')");
  });
  FonteRhEmMemoria fonte;
  preencher_fonte_rh(fonte);
  preencher_fonte_tesouraria(fonte);
  mercalo::importacao::Opcoes opcoes;
  // The sets listed here are switched off so that the time measures staff, payroll and treasury
  // alone. An option not named here keeps its default, so a new one that is on by default would
  // join the measure. simular is off too.
  opcoes.empresa = opcoes.artigos = opcoes.stock = opcoes.clientes = opcoes.fornecedores = opcoes.utilizadores =
      opcoes.documentos = opcoes.lotes = opcoes.oficina = opcoes.simular = false;
  opcoes.rh = opcoes.tesouraria = true;
  // Taken once the sources are filled, so this first figure already includes them. Since the peak
  // never falls, the difference from the last reading is what the import added.
  const long memoria_antes = memoria_maxima_rh_kib();

  // Creating the shop and filling the sources stay outside the measure; only importar_dados is
  // timed.
  const auto t0 = std::chrono::steady_clock::now();
  const mercalo::Json r = mercalo::importacao::importar_dados(loja.estado(), fonte, opcoes, "bench");
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  std::printf("importar rh + processamentos + tesouraria: %.2f s (alvo 15 s)\n", s);
  for (const mercalo::Json& c : r.at("contagens"))
    std::printf("  %s: %lld\n", c.at("conjunto").get<std::string>().c_str(),
                static_cast<long long>(c.at("registos").get<int64_t>()));
  std::printf("memória máxima: %ld KiB com a origem em memória, %ld KiB no fim\n", memoria_antes,
              memoria_maxima_rh_kib());
  // The exit code does not depend on the target, so a slow run shows only in the printed time.
  return 0;
}

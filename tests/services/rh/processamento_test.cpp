// Processing a month: the run with its payslips and audit row, the refusals,
// and the one write transaction that leaves all or nothing and keeps changes
// saved meanwhile either on a payslip or refused.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "apoio/sqlite_de_teste.h"
#include "apoio/erro_de_teste.h"
#include "apoio/rh_de_teste.h"
#include "core/erro.h"
#include "rpc/despacho.h"

namespace mercalo {
namespace {

using teste::LojaRh;

const Json kMarco = {{"ano", 2026}, {"mes", 3}};
const char* const kMesFechado = "Este mês já foi processado. Anule o processamento para fazer alterações.";

TEST(RhProcessar, GravaOMesUmaVez) {
  LojaRh rh;
  const int64_t ana = rh.funcionario({{"nome", "Ana Exemplo"}, {"salario_base", 30000000}, {"sub_alimentacao", 3500000},
                                      {"departamento_id", 2}, {"banco", "BAI"}, {"iban", "AO06"}});
  // An open change of an inactive employee is marked with the month, on no payslip.
  const int64_t inativo = rh.funcionario({{"nome", "Inactivo"}, {"salario_base", 100}});
  rh.loja.chamar("rh.alteracaoGuardar", {{"funcionario_id", inativo}, {"ano", 2026}, {"mes", 3}, {"rubrica", "015"}, {"valor", 5}});
  rh.loja.chamar("rh.funcionarioGuardar", {{"id", inativo}, {"nome", "Inactivo"}, {"ativo", false}});

  EXPECT_EQ(rh.loja.chamar("rh.processar", kMarco), (Json{{"id", 1}, {"funcionarios", 1}, {"total_liquido", 27660900}}));
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'RH_PROCESSAR' AND detalhe = '03/2026' AND utilizador_id = 1"), 1);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_recibo_linhas"), 4);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_recibo_linhas WHERE quantidade IS NULL"), 4);
  EXPECT_EQ(rh.contar("SELECT processado FROM rh_alteracoes"), 1);
  EXPECT_EQ(rh.contar("SELECT SUM(liquido) FROM rh_recibos WHERE processamento_id = 1"), 27660900);

  EXPECT_EQ(rh.loja.erro("rh.processar", kMarco), "Este mês já foi processado.");
  EXPECT_EQ(rh.loja.erro("rh.alteracaoGuardar",
                         {{"funcionario_id", ana}, {"ano", 2026}, {"mes", 3}, {"rubrica", "006"}, {"quantidade", 2}}),
            kMesFechado);

  // The payslip keeps what the employee was on the day of the run.
  rh.loja.chamar("rh.funcionarioGuardar",
                 {{"id", ana}, {"nome", "Ana Mudada"}, {"departamento_id", 3}, {"banco", "BFA"}, {"salario_base", 1}});
  const Json recibo = *rh.loja.pool().obter().linha(
      "SELECT nome, departamento, banco, iban, salario_base, funcionario_id FROM rh_recibos");
  EXPECT_EQ(recibo, (Json{{"nome", "Ana Exemplo"}, {"departamento", "Comercial"}, {"banco", "BAI"}, {"iban", "AO06"},
                          {"salario_base", 30000000}, {"funcionario_id", ana}}));

  // A cancelled run reopens the month; the new run has its own id.
  rh.executar("UPDATE rh_processamentos SET estado = 'ANULADO'");
  EXPECT_EQ(rh.loja.chamar("rh.processar", kMarco)["id"], 2);
}

TEST(RhProcessar, Recusas) {
  LojaRh rh;
  rh.funcionario({{"nome", "Independente"}, {"independente", 1}, {"salario_base", 100}});
  for (int mes : {0, 13}) EXPECT_EQ(rh.loja.erro("rh.processar", {{"ano", 2026}, {"mes", mes}}), "Mês inválido.");
  EXPECT_EQ(rh.loja.erro("rh.processar", kMarco), "Não há funcionários activos para processar.");
  EXPECT_EQ(rh.loja.chamar("rh.simular", kMarco), Json::array());
  EXPECT_EQ(rh.loja.erro("rh.processar", {{"ano", 2026}, {"mes", 3.5}}).rfind("Parâmetros inválidos: ", 0), 0u);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_processamentos"), 0);
  rh.loja.entrar_com({"rh.funcionarios"});
  EXPECT_EQ(rh.loja.erro("rh.simular", kMarco), "Sem permissão para esta operação.");
  rh.loja.sair();
  EXPECT_EQ(rh.loja.erro("rh.processar", kMarco), teste::kSemSessao);
}

// Absurd amounts never reach a payslip: a change past the bounds is refused
// when saved; one already in the table (an import, an old version) stops the
// run with a sentence naming the employee, and a month whose nets add up past
// the bounds is refused; nothing of the run is written.
TEST(RhProcessar, ValoresForaDosLimitesNaoSeGravam) {
  LojaRh rh;
  const int64_t ana = rh.funcionario({{"nome", "Ana"}, {"salario_base", 30000000}});
  EXPECT_EQ(rh.loja.erro("rh.alteracaoGuardar",
                         {{"funcionario_id", ana}, {"ano", 2026}, {"mes", 3}, {"rubrica", "006"}, {"quantidade", 1e300}}),
            "Quantidade inválida.");
  EXPECT_EQ(rh.loja.erro("rh.alteracaoGuardar", {{"funcionario_id", ana}, {"ano", 2026}, {"mes", 3}, {"rubrica", "015"},
                                                 {"valor", INT64_MAX}}),
            "Valor inválido.");

  rh.executar(
      "INSERT INTO rh_alteracoes (funcionario_id, ano, mes, rubrica, quantidade, valor, data) "
      "VALUES (?, 2026, 3, '006', 1e300, 0, '2026-03-01')",
      {ana});
  EXPECT_EQ(rh.loja.erro("rh.processar", kMarco), "Quantidade inválida na alteração «Horas extraordinárias» de Ana.");
  rh.executar("DELETE FROM rh_alteracoes");

  // Each payslip within the bounds, their sum past them.
  rh.executar("UPDATE funcionarios SET salario_base = ?", {int64_t(1) << 53});
  rh.funcionario({{"nome", "Bruno"}, {"salario_base", int64_t(1) << 52}});
  rh.executar("UPDATE funcionarios SET salario_base = ?", {int64_t(1) << 53});
  EXPECT_EQ(rh.loja.erro("rh.processar", kMarco), "Total líquido do processamento inválido.");
  for (const char* tabela : {"rh_processamentos", "rh_recibos", "rh_recibo_linhas"})
    EXPECT_EQ(rh.contar(std::string("SELECT COUNT(*) FROM ") + tabela), 0) << tabela;
}

// A record written by other means with an amount past the bounds stops the
// simulation and the run with a sentence that names the employee and the
// field to correct.
// A record the run cannot read (an amount past the bounds, or a date that is
// no date, as an older version could store) stops the run naming the
// employee and the field: he is never left out of the month without a word.
TEST(RhProcessar, FichaInvalidaNomeiaOFuncionarioEOCampo) {
  LojaRh rh;
  rh.funcionario({{"nome", "Ana"}, {"salario_base", 30000000}});
  const int64_t bruno = rh.funcionario({{"nome", "Bruno"}, {"salario_base", 20000000}});
  const char* valor = "um valor inválido";
  const char* data = "uma data inválida";
  const struct {
    const char* coluna;
    db::Parametro valor;
    const char* campo;
    const char* invalido;
  } casos[] = {
      {"salario_base", (int64_t(1) << 53) + 1, "Salário base", valor},
      {"sub_alimentacao", int64_t(1) << 60, "Subsídio de alimentação", valor},
      {"desconto_sindicato", std::numeric_limits<double>::infinity(), "Quotização sindical", valor},
      {"data_admissao", "ontem", "Data de admissão", data},
      {"data_admissao", "2026-13-01", "Data de admissão", data},
      {"data_admissao", "31/02/2026", "Data de admissão", data},
      {"data_saida", "2026-02-31", "Data de saída", data},
  };
  for (const auto& k : casos) {
    rh.executar("UPDATE funcionarios SET salario_base = 20000000, sub_alimentacao = 0, desconto_sindicato = 0, "
                "data_admissao = NULL, data_saida = NULL WHERE id = ?",
                {bruno});
    rh.executar(std::string("UPDATE funcionarios SET ") + k.coluna + " = ? WHERE id = ?", {k.valor, bruno});
    const std::string frase = std::string("A ficha de Bruno tem ") + k.invalido + " em «" + k.campo + "».";
    EXPECT_EQ(rh.loja.erro("rh.simular", kMarco), frase) << k.coluna;
    EXPECT_EQ(rh.loja.erro("rh.processar", kMarco), frase) << k.coluna;
  }
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_processamentos"), 0);
}

TEST(RhProcessar, FalhaNaAuditoriaNaoDeixaNada) {
  LojaRh rh;
  const int64_t ana = rh.funcionario({{"nome", "Ana"}, {"salario_base", 30000000}});
  rh.loja.chamar("rh.alteracaoGuardar", {{"funcionario_id", ana}, {"ano", 2026}, {"mes", 3}, {"rubrica", "006"}, {"quantidade", 3}});
  teste::mudar_esquema_pelo_teste(rh.loja.pool(),
      "CREATE TRIGGER falha_rh AFTER INSERT ON auditoria WHEN NEW.acao = 'RH_PROCESSAR' "
      "BEGIN SELECT RAISE(ABORT, 'auditoria indisponível'); END");
  const std::string erro = rh.loja.erro("rh.processar", kMarco);
  EXPECT_NE(erro.find("auditoria indisponível"), std::string::npos) << erro;
  for (const char* tabela : {"rh_processamentos", "rh_recibos", "rh_recibo_linhas"})
    EXPECT_EQ(rh.contar(std::string("SELECT COUNT(*) FROM ") + tabela), 0) << tabela;
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_alteracoes WHERE processado = 1"), 0);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'RH_PROCESSAR'"), 0);

  rh.executar("DROP TRIGGER falha_rh");
  EXPECT_EQ(rh.loja.chamar("rh.processar", kMarco)["funcionarios"], 1);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_alteracoes WHERE processado = 1"), 1);
}

// Changes saved from several threads while another processes the month: each
// one ends on a payslip of the run or is refused; none is marked processed
// without being paid.
TEST(RhProcessar, AlteracoesGuardadasDuranteOProcessamento) {
  LojaRh rh;
  std::vector<int64_t> ids;
  for (int i = 0; i < 40; ++i)
    ids.push_back(rh.funcionario({{"nome", "Pessoa " + std::to_string(i)}, {"salario_base", 20000000}}));

  std::atomic<bool> partida{false};
  std::atomic<int> aceites{0}, recusadas{0}, outras{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      while (!partida) std::this_thread::yield();
      for (int i = 0; i < 25; ++i) {
        const Json p = {{"funcionario_id", ids[(t * 25 + i) % ids.size()]}, {"ano", 2026}, {"mes", 3},
                        {"rubrica", "015"}, {"valor", 1000 + t * 100 + i}};
        try {
          rpc::executar_rpc(rh.loja.estado(), "rh.alteracaoGuardar", p);
          ++aceites;
        } catch (const Erro& e) {
          ++(e.mensagem() == kMesFechado ? recusadas : outras);
        }
      }
    });
  Json run;
  std::thread processa([&] {
    while (!partida) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    run = rpc::executar_rpc(rh.loja.estado(), "rh.processar", kMarco);
  });
  partida = true;
  for (auto& t : threads) t.join();
  processa.join();

  EXPECT_EQ(outras, 0);
  EXPECT_EQ(aceites + recusadas, 100);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_alteracoes"), aceites.load());
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_alteracoes WHERE processado = 0"), 0);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_recibo_linhas WHERE rubrica = '015'"), aceites.load());
  EXPECT_EQ(rh.contar("SELECT COALESCE(SUM(l.valor), 0) FROM rh_recibo_linhas l WHERE rubrica = '015'"),
            rh.contar("SELECT COALESCE(SUM(valor), 0) FROM rh_alteracoes"));
  EXPECT_EQ(run["funcionarios"], 40);
}

}  // namespace
}  // namespace mercalo

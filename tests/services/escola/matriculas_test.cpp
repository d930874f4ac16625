// Enrolments: the pupil, the first fee month, the fee contract with its three
// texts, cancelling and moving to another class.
#include <gtest/gtest.h>

#include "apoio/escola_de_teste.h"
#include "core/relogio.h"

namespace mercalo {
namespace {

using teste::LojaEscolar;

// Enrols pupils through the escola.* calls of a test shop and checks the replies, the refusal
// texts and the rows left in the database. SetUp gives each test a school year from September 2026
// to July 2027 and one class with a fee. The bodies then create the fee article when a contract is
// needed, enrol, and read the contract back by the avenca_id of the reply. Refusals are paired
// with row counts in several places, to show that a refused call leaves nothing behind. Dates come
// from the shop's clock, which reads 2025-03-07 10:15:00 until a test sets it.
class EscolaMatriculas : public ::testing::Test {
 protected:
  LojaEscolar loja;
  // Both ids are filled by SetUp. The class belongs to this year, so its months run from 2026-09
  // to 2027-07.
  int64_t ano_id = 0, turma = 0;

  void SetUp() override {
    ano_id = loja.guardar_ano("2026/2027", "2026-09", "2027-07");
    turma = loja.guardar_turma(ano_id, "7.ª classe", "A", 5000000);
  }
  // A query that yields no value counts as 0, so a failed comparison shows a number instead of
  // ending the test.
  int64_t contar(const std::string& sql) { return loja.pool().obter().inteiro(sql).value_or(0); }
  int64_t contar(const std::string& sql, int64_t id) { return loja.inteiro(sql, id); }
  // Reads the contract together with its line in one row, so a single comparison covers both. The
  // result is dereferenced unchecked: the id must be that of a contract with a line, which a full
  // grant does not have.
  Json avenca(int64_t id) {
    return *loja.pool().obter().linha(
        "SELECT v.entidade_id, v.descricao, v.periodicidade, v.proxima, v.fim, v.observacoes, v.ativo, v.prazo, "
        "v.vendedor_id, v.alterado_em, l.artigo_id, l.descricao AS linha, l.quantidade, l.preco, l.desconto "
        "FROM avencas v JOIN avenca_linhas l ON l.avenca_id = v.id WHERE v.id = ?",
        {id});
  }
  std::string matricular_erro(const Json& p) { return loja.erro("escola.matricular", p); }
};

// Whether the fee article is needed depends on the discount. At 99.5% there is still something to
// charge, so the enrolment needs a contract and the article; at 100% it needs neither.
TEST_F(EscolaMatriculas, BolsaInteiraSemArtigoEArtigoEmFalta) {
  const int64_t sem_propina = loja.guardar_turma(ano_id, "8.ª classe", "A", 0);
  const int64_t entidades = contar("SELECT COUNT(*) FROM entidades");
  EXPECT_EQ(matricular_erro({{"turma_id", sem_propina}, {"aluno", {{"nome", "Aluno Exemplo"}}}, {"desconto", 99.5}}),
            "Crie primeiro o artigo da propina mensal (referência PROP) em Artigos.");
  // The pupil was given by name and would have been a new entity, so an unchanged count shows that
  // the refusal came without leaving one.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM entidades"), entidades);

  // Both a name and an existing client are passed: the name wins and a new entity is made. The
  // spaces around the name are trimmed.
  const Json r = loja.matricular(sem_propina, " Aluno Exemplo ", {{"desconto", 100}, {"entidade_id", loja.cliente}});
  EXPECT_TRUE(r["avenca_id"].is_null());
  EXPECT_NE(r["entidade_id"], loja.cliente);
  // A pupil given by name alone is stored as type C with the NIF 999999999 and no telephone.
  EXPECT_EQ(*loja.pool().obter().linha("SELECT tipo, nome, nif, telefone FROM entidades WHERE id = ?",
                                       {r["entidade_id"].get<int64_t>()}),
            Json({{"tipo", "C"}, {"nome", "Aluno Exemplo"}, {"nif", "999999999"}, {"telefone", nullptr}}));
  EXPECT_EQ(contar("SELECT COUNT(*) FROM avencas"), 0);
  EXPECT_EQ(*loja.pool().obter().linha("SELECT data, desconto, estado FROM matriculas WHERE id = ?",
                                       {r["id"].get<int64_t>()}),
            Json({{"data", "2025-03-07"}, {"desconto", 100.0}, {"estado", "ACTIVA"}}));

  // The article now exists, but neither it nor the class brings an amount above 0, so the refusal
  // moves on from the missing article to the missing fee.
  loja.criar_artigo_propina(0);
  EXPECT_EQ(matricular_erro({{"turma_id", sem_propina}, {"aluno", {{"nome", "Aluno Dois"}}}}),
            "Defina a propina da turma 8.ª classe A antes de matricular.");
  // The one extra entity is the pupil with the full grant; the refused Aluno Dois added none.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM entidades"), entidades + 1);
}

// Compares the whole contract in one go, so a change to one of its texts, dates or amounts shows
// up here.
TEST_F(EscolaMatriculas, ContratoDaPropinaComOsTresTextos) {
  const int64_t prop = loja.criar_artigo_propina();
  // The month and the NIF carry spaces on purpose; both are expected trimmed below.
  const Json r = loja.matricular(turma, "Aluno Exemplo",
                                 {{"primeiro_mes", " 2026-11 "}, {"aluno", {{"nome", "Aluno Exemplo"}, {"nif", " 5000000099 "},
                                                                            {"telefone", "923000000"}}}});
  // Months are stored as their first day: 2026-11 becomes 2026-11-01, and the year's last month,
  // 2027-07, becomes the end 2027-07-01. The mark {periodo} must stay unfilled in the notes and in
  // the line, because the same texts serve each month billed. The price is the class's fee, and
  // alterado_em stays null until the contract is changed.
  EXPECT_EQ(avenca(r["avenca_id"]),
            Json({{"entidade_id", r["entidade_id"]},
                  {"descricao", "Propina — Aluno Exemplo (7.ª classe A)"},
                  {"periodicidade", "MENSAL"},
                  {"proxima", "2026-11-01"},
                  {"fim", "2027-07-01"},
                  {"observacoes", "Propina de {periodo} — Aluno Exemplo, 7.ª classe A, ano lectivo 2026/2027"},
                  {"ativo", 1},
                  {"prazo", nullptr},
                  {"vendedor_id", nullptr},
                  {"alterado_em", nullptr},
                  {"artigo_id", prop},
                  {"linha", "Propina {periodo} — 7.ª classe A"},
                  {"quantidade", 1.0},
                  {"preco", 5000000},
                  {"desconto", 0.0}}));
  // In SQL, joining with a null gives null, so this one text also proves that both columns are
  // filled.
  EXPECT_EQ(loja.texto("SELECT nif || '/' || telefone FROM entidades WHERE id = ?", r["entidade_id"]),
            "5000000099/923000000");
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'ESCOLA' AND detalhe = "
                   "'Matrícula de Aluno Exemplo em 7.ª classe A (2026/2027)'"),
            1);
  // The contract is the school's: the contracts screen leaves it alone.
  EXPECT_EQ(loja.erro("avencas.apagar", {{"id", r["avenca_id"]}}),
            "Esta avença é a propina de uma matrícula: altere-a ou anule-a no ecrã Escola.");
}

// Runs the refusals first and the valid enrolments after them, because the count that follows the
// loop expects both tables to be empty.
TEST_F(EscolaMatriculas, Recusas) {
  loja.criar_artigo_propina();
  const int64_t fornecedor =
      loja.pool().obter().inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('F', 'Fornecedor', '5000000002')");
  const int64_t inactiva = loja.guardar_turma(ano_id, "9.ª classe", "A", 100);
  // Saving with the id of an existing class updates it; here that switches the class off. An
  // inactive class and an unknown id such as 999 get the same refusal.
  loja.chamar("escola.turmaGuardar",
              {{"id", inactiva}, {"ano_lectivo_id", ano_id}, {"classe", "9.ª classe"}, {"ativo", false}});
  // Each case breaks one rule. 100.01 and -1 lie just outside the discount's range, and 2027-08 is
  // one month past the year's end. 2026-08-31 shows that a full date is read too and is judged by
  // its month, while a word is refused as a date before the year is looked at.
  struct Caso {
    Json params;
    const char* erro;
  } casos[] = {
      {{{"turma_id", turma}, {"entidade_id", loja.cliente}, {"desconto", 100.01}},
       "A bolsa ou desconto tem de estar entre 0 e 100%."},
      {{{"turma_id", turma}, {"entidade_id", loja.cliente}, {"desconto", -1}},
       "A bolsa ou desconto tem de estar entre 0 e 100%."},
      {{{"turma_id", 999}, {"entidade_id", loja.cliente}}, "A turma não existe ou está desactivada."},
      {{{"turma_id", inactiva}, {"entidade_id", loja.cliente}}, "A turma não existe ou está desactivada."},
      {{{"turma_id", turma}, {"entidade_id", 1}}, "O aluno tem de ser um cliente identificado (não o consumidor final)."},
      {{{"turma_id", turma}, {"entidade_id", fornecedor}},
       "O aluno tem de ser um cliente identificado (não o consumidor final)."},
      {{{"turma_id", turma}, {"aluno", {{"nome", "  "}}}}, "Indique o aluno."},
      {{{"turma_id", turma}}, "Indique o aluno."},
      {{{"turma_id", turma}, {"entidade_id", loja.cliente}, {"primeiro_mes", "2027-08"}},
       "O primeiro mês de propina tem de estar no ano lectivo 2026/2027 (2026-09 a 2027-07)."},
      {{{"turma_id", turma}, {"entidade_id", loja.cliente}, {"primeiro_mes", "2026-08-31"}},
       "O primeiro mês de propina tem de estar no ano lectivo 2026/2027 (2026-09 a 2027-07)."},
      {{{"turma_id", turma}, {"entidade_id", loja.cliente}, {"primeiro_mes", "Novembro"}}, "Data inválida: Novembro"},
      {{{"entidade_id", loja.cliente}}, "Parâmetros inválidos: missing field `turma_id`"},
  };
  // The parameters are printed on failure, since several cases share the same message.
  for (const auto& c : casos) EXPECT_EQ(matricular_erro(c.params), c.erro) << c.params;
  // The sum is 0 only if both counts are 0: no refused case left an enrolment or a contract.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM matriculas") + contar("SELECT COUNT(*) FROM avencas"), 0);

  // One live enrolment per pupil and year; a cancelled one frees the pupil.
  const Json primeira = loja.chamar("escola.matricular", {{"turma_id", turma}, {"entidade_id", loja.cliente}});
  EXPECT_EQ(matricular_erro({{"turma_id", turma}, {"entidade_id", loja.cliente}}),
            "Cliente Bom já está matriculado em 7.ª classe A no ano lectivo 2026/2027.");
  // Cancelling answers null. It works once: a second call on the same id is refused, with another
  // message than an unknown id gets.
  EXPECT_EQ(loja.chamar("escola.matriculaAnular", {{"id", primeira["id"]}}), Json(nullptr));
  EXPECT_EQ(loja.erro("escola.matriculaAnular", {{"id", primeira["id"]}}), "Esta matrícula já está anulada.");
  EXPECT_EQ(loja.erro("escola.matriculaAnular", {{"id", 999}}), "Registo não encontrado.");
  // Cancelling the enrolment also switches its contract off and stamps it with the clock's time,
  // so the row stays but is no longer active.
  EXPECT_EQ(loja.texto("SELECT ativo || ' ' || alterado_em FROM avencas WHERE id = ?", primeira["avenca_id"]),
            "0 2025-03-07 10:15:00");
  // An entity of type A may be enrolled as well as one of type C, whereas type F was refused
  // above. The same client can enrol again only because the first enrolment was cancelled.
  loja.pool().obter().executar("UPDATE entidades SET tipo = 'A' WHERE id = ?", {loja.cliente});
  EXPECT_EQ(loja.chamar("escola.matricular", {{"turma_id", turma}, {"entidade_id", loja.cliente}})["entidade_id"],
            loja.cliente);
}

// A blank month counts as not given, and the default is then the clock's month or the year's first
// month, whichever is later. On 2026-05-20 that gives 2026-09-01, on 2026-12-31 it gives
// 2026-12-01. In August 2027 the default falls after the year's last month and is refused.
TEST_F(EscolaMatriculas, PrimeiroMesPorOmissaoSegueORelogio) {
  loja.criar_artigo_propina();
  struct Caso {
    const char* agora;
    const char* proxima;  // null: refused
  } casos[] = {
      {"2026-05-20T09:00:00", "2026-09-01"},
      {"2026-12-31T23:59:00", "2026-12-01"},
      {"2027-07-01T00:00:00", "2027-07-01"},
      {"2027-08-01T08:00:00", nullptr},
  };
  int n = 0;
  for (const auto& c : casos) {
    relogio::fixar_local(c.agora);
    // Each round enrols a pupil of its own, so the limit of one live enrolment per pupil and year
    // does not get in the way.
    const Json p = {{"turma_id", turma}, {"aluno", {{"nome", "Aluno " + std::to_string(++n)}}}, {"primeiro_mes", " "}};
    if (!c.proxima) {
      EXPECT_EQ(matricular_erro(p), "O primeiro mês de propina tem de estar no ano lectivo 2026/2027 (2026-09 a 2027-07).");
      continue;
    }
    const Json r = loja.chamar("escola.matricular", p);
    EXPECT_EQ(loja.texto("SELECT proxima FROM avencas WHERE id = ?", r["avenca_id"]), c.proxima) << c.agora;
    // The enrolment is dated with the clock's day and not with the first fee month: the first case
    // is dated 2026-05-20 although its fees start in September.
    EXPECT_EQ(loja.texto("SELECT data FROM matriculas WHERE id = ?", r["id"]), std::string(c.agora).substr(0, 10));
  }
}

// A move changes the class, the three texts and the price, and keeps the discount and the next
// month to bill.
TEST_F(EscolaMatriculas, MudarTurmaReescreveTextosEPreco) {
  loja.criar_artigo_propina(300000);
  // Class B has no fee of its own while the article was created with 300000, so the contract can
  // do without a price after the move.
  const int64_t gratuita = loja.guardar_turma(ano_id, "7.ª classe", "B", 0);
  // Same class name as the starting one but in another year, so the refusal can only come from the
  // year.
  const int64_t outro_ano = loja.guardar_turma(loja.guardar_ano("2027/2028", "2027-09", "2028-07"), "7.ª classe", "A", 0);
  const int64_t fechada = loja.guardar_turma(ano_id, "7.ª classe", "C", 0);
  loja.chamar("escola.turmaGuardar",
              {{"id", fechada}, {"ano_lectivo_id", ano_id}, {"classe", "7.ª classe"}, {"turma", "C"}, {"ativo", 0}});
  const Json r = loja.matricular(turma, "Aluno Exemplo", {{"desconto", 25}, {"primeiro_mes", "2026-10"}});
  // Taken after the enrolment, which writes an audit row itself, so that the next check sees only
  // what the move adds.
  const int64_t auditorias = contar("SELECT COUNT(*) FROM auditoria");

  // Moving to the class the pupil is already in succeeds without doing anything: no audit row is
  // written.
  EXPECT_EQ(loja.chamar("escola.mudarTurma", {{"id", r["id"]}, {"turma_id", turma}}), Json(nullptr));
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria"), auditorias);
  EXPECT_EQ(loja.erro("escola.mudarTurma", {{"id", r["id"]}, {"turma_id", outro_ano}}),
            "A turma nova tem de ser do mesmo ano lectivo (para outro ano, faça uma matrícula nova).");
  EXPECT_EQ(loja.erro("escola.mudarTurma", {{"id", r["id"]}, {"turma_id", fechada}}),
            "A turma não existe ou está desactivada.");
  EXPECT_EQ(loja.erro("escola.mudarTurma", {{"id", 999}, {"turma_id", gratuita}}), "Registo não encontrado.");

  // The clock is moved so that alterado_em can be told apart from the time of the enrolment.
  relogio::fixar_local("2026-10-05T12:00:00");
  EXPECT_EQ(loja.chamar("escola.mudarTurma", {{"id", r["id"]}, {"turma_id", gratuita}}), Json(nullptr));
  const Json v = avenca(r["avenca_id"]);
  // The price becomes null because class B has a fee of 0, and a line without a price takes the
  // article's. The 25% discount and the October start are untouched.
  EXPECT_EQ((Json{v["descricao"], v["observacoes"], v["linha"], v["preco"], v["desconto"], v["proxima"], v["alterado_em"]}),
            (Json{"Propina — Aluno Exemplo (7.ª classe B)",
                  "Propina de {periodo} — Aluno Exemplo, 7.ª classe B, ano lectivo 2026/2027",
                  "Propina {periodo} — 7.ª classe B", nullptr, 25.0, "2026-10-01", "2026-10-05 12:00:00"}));
  // The enrolment row must follow the contract: it points to the new class and keeps its own
  // discount.
  EXPECT_EQ(loja.texto("SELECT turma_id || '/' || desconto FROM matriculas WHERE id = ?", r["id"]),
            std::to_string(gratuita) + "/25.0");
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'ESCOLA' AND detalhe = "
                   "'Aluno Exemplo mudou para a turma 7.ª classe B'"),
            1);

  // A full grant moves without a contract; a cancelled enrolment does not move.
  const Json bolsa = loja.matricular(turma, "Aluno Bolseiro", {{"desconto", 100}});
  EXPECT_EQ(loja.chamar("escola.mudarTurma", {{"id", bolsa["id"]}, {"turma_id", gratuita}}), Json(nullptr));
  // The one contract is Aluno Exemplo's; moving the pupil with the full grant created none.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM avencas"), 1);
  loja.chamar("escola.matriculaAnular", {{"id", bolsa["id"]}});
  EXPECT_EQ(loja.erro("escola.mudarTurma", {{"id", bolsa["id"]}, {"turma_id", turma}}), "Esta matrícula está anulada.");
}

}  // namespace
}  // namespace mercalo

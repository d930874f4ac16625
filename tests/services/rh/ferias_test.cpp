// Holidays and social-benefit periods: the year a period belongs to, the
// checks before saving, the stored values, and a suspending benefit that
// leaves an employee out of the month it covers entirely.
#include <gtest/gtest.h>

#include "apoio/rh_de_teste.h"

namespace mercalo {
namespace {

using teste::LojaRh;

const char* const kFeriasInvalidas = "Indique as datas e o número de dias de férias.";
const char* const kPrestacaoInvalida = "Indique o tipo e um período válido (a data final não pode ser anterior à inicial).";

// Each test starts with one active employee on a salary, which is also what the monthly simulation
// needs in order to have somebody to list.
struct RhFerias : ::testing::Test {
  LojaRh rh;
  int64_t ana = 0;
  void SetUp() override { ana = rh.funcionario({{"nome", "Ana"}, {"numero", "007"}, {"salario_base", 30000000}}); }
  // An id in extra turns the save into a change of that row; without one a new row is created.
  Json ferias(const char* inicio, const char* fim, int64_t dias, Json extra = Json::object()) {
    Json p = {{"funcionario_id", ana}, {"data_inicio", inicio}, {"data_fim", fim}, {"dias", dias}};
    p.update(extra);
    return p;
  }
  Json prestacao(const char* tipo, const char* inicio, const char* fim, Json extra = Json::object()) {
    Json p = {{"funcionario_id", ana}, {"tipo", tipo}, {"data_inicio", inicio}, {"data_fim", fim}};
    p.update(extra);
    return p;
  }
  // The ids stay in the order in which the service lists them, so comparing the result checks the
  // order as well as the membership.
  Json ids_do_ano(const char* metodo, int ano) {
    Json ids = Json::array();
    for (const auto& r : rh.loja.chamar(metodo, {{"ano", ano}})) ids.push_back(r["id"]);
    return ids;
  }
};

TEST_F(RhFerias, Ferias) {
  // This period runs into January, and the lists below must show it under 2025, the year in which
  // it starts, and not under 2026.
  const int64_t natal = rh.loja.chamar("rh.feriasGuardar", ferias("2025-12-22", "2026-01-05", 10))["id"];
  // A period may start and end on the same day.
  const int64_t julho =
      rh.loja.chamar("rh.feriasGuardar", ferias("2025-07-01", "2025-07-01", 1, {{"estado", "GOZADA"}, {"observacoes", ""}}))["id"];
  // The July period comes first although it was saved second.
  EXPECT_EQ(ids_do_ano("rh.ferias", 2025), (Json{julho, natal}));
  EXPECT_EQ(ids_do_ano("rh.ferias", 2026), Json::array());
  const Json lista = rh.loja.chamar("rh.ferias", {{"ano", 2025}});
  // An empty note stays an empty string, while one left out is null. The state defaults to
  // MARCADA, and the year comes from the start date, as no payload gives it.
  EXPECT_EQ((Json{lista[0]["nome"], lista[0]["estado"], lista[0]["observacoes"], lista[1]["estado"], lista[1]["ano"],
                  lista[1]["observacoes"]}),
            (Json{"Ana", "GOZADA", "", "MARCADA", 2025, nullptr}));

  // End before start, no days, and a start date with a leading blank all get the general message,
  // unlike the malformed dates that follow.
  for (const Json& p : {ferias("2025-07-02", "2025-07-01", 1), ferias("2025-07-01", "2025-07-05", 0),
                        ferias(" 2025-07-01", "2025-07-05", 3)})
    EXPECT_EQ(rh.loja.erro("rh.feriasGuardar", p), kFeriasInvalidas) << p;
  // These get a message that names the field and quotes the text. Compared as text, "2025-7-01"
  // sorts after "2025-07-05", so testing the order of the dates before their format would give the
  // general message instead.
  for (const char* data : {"2025-7-01", "2025-07-011"})
    EXPECT_EQ(rh.loja.erro("rh.feriasGuardar", ferias(data, "2025-07-05", 3)),
              std::string("Data inválida em data inicio: «") + data + "» (AAAA-MM-DD).");
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_ferias"), 2);

  // Saving with an id rewrites the row and answers with the same id. The new dates also move the
  // period from 2025 to 2026.
  EXPECT_EQ(rh.loja.chamar("rh.feriasGuardar", ferias("2026-08-01", "2026-08-10", 8, {{"id", natal}, {"estado", "ANULADA"}})),
            (Json{{"id", natal}}));
  EXPECT_EQ(ids_do_ano("rh.ferias", 2026), (Json{natal}));
  // An id that matches no row is echoed back without an error, and the count below shows that no
  // row is added. Benefits differ: there an unknown id is refused.
  EXPECT_EQ(rh.loja.chamar("rh.feriasGuardar", ferias("2026-08-01", "2026-08-10", 8, {{"id", 999}})), (Json{{"id", 999}}));
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_ferias"), 2);
}

TEST_F(RhFerias, Prestacoes) {
  // One save with several values to adjust: a type with outer blanks, zero months, a negative
  // amount and a blank note.
  const int64_t longa = rh.loja.chamar("rh.prestacaoGuardar", prestacao(" Doença ", "2024-11-01", "2026-02-28",
                                                                        {{"meses", 0}, {"liquido_mensal", -5}, {"observacoes", "  "}}))["id"];
  // Unlike holidays, a benefit is listed in every year it touches: November 2024 to February 2026
  // gives three years, and the years on either side give none.
  for (int ano : {2024, 2025, 2026}) EXPECT_EQ(ids_do_ano("rh.prestacoes", ano), (Json{longa})) << ano;
  for (int ano : {2023, 2027}) EXPECT_EQ(ids_do_ano("rh.prestacoes", ano), Json::array()) << ano;
  const Json r = rh.loja.chamar("rh.prestacoes", {{"ano", 2025}})[0];
  // The type is trimmed, meses is raised from 0 to 1, the amount from -5 to 0, and the blank note
  // becomes null. suspensao defaults to 1 when left out. The number keeps its leading zeros
  // because it is text.
  EXPECT_EQ((Json{r["tipo"], r["meses"], r["liquido_mensal"], r["suspensao"], r["observacoes"], r["nome"], r["numero"],
                  r["utilizador_id"]}),
            (Json{"Doença", 1, 0, 1, nullptr, "Ana", "007", 1}));

  const int64_t curta =
      rh.loja.chamar("rh.prestacaoGuardar", prestacao("Maternidade", "2025-03-01", "2025-06-30", {{"meses", -3}}))["id"];
  // The later period is listed first, although the other one was created before it.
  EXPECT_EQ(ids_do_ano("rh.prestacoes", 2025), (Json{curta, longa}));
  EXPECT_EQ(rh.contar("SELECT meses FROM rh_prestacoes WHERE id = ?", {curta}), 1);

  // A blank type, an end one day before the start, and an empty end date.
  for (const Json& p : {prestacao("   ", "2025-01-01", "2025-02-01"), prestacao("Doença", "2025-02-01", "2025-01-31"),
                        prestacao("Doença", "2025-01-01", "")})
    EXPECT_EQ(rh.loja.erro("rh.prestacaoGuardar", p), kPrestacaoInvalida) << p;
  EXPECT_EQ(rh.loja.erro("rh.prestacaoGuardar", prestacao("Doença", "2025-1-01", "2025-02-01")),
            "Data inválida em data inicio: «2025-1-01» (AAAA-MM-DD).");
  EXPECT_EQ(rh.loja.erro("rh.prestacaoGuardar", prestacao("Doença", "2025-01-01", "2025-02-011")),
            "Data inválida em data fim: «2025-02-011» (AAAA-MM-DD).");
  // An explicit null is not the same as leaving suspensao out, which gives 1: it is refused as a
  // wrong type. rfind with position 0 returns 0 only when the message starts with this prefix, so
  // the decoder's own wording after it is not pinned.
  EXPECT_EQ(rh.loja.erro("rh.prestacaoGuardar", prestacao("Doença", "2025-01-01", "2025-02-01", {{"suspensao", nullptr}}))
                .rfind("Parâmetros inválidos: ", 0),
            0u);
  EXPECT_EQ(rh.loja.erro("rh.prestacaoGuardar", prestacao("Doença", "2025-01-01", "2025-02-01", {{"id", 999}})),
            "Registo não encontrado.");
  EXPECT_EQ(rh.loja.chamar("rh.prestacaoGuardar", prestacao("Acidente", "2025-03-01", "2025-04-30",
                                                            {{"id", curta}, {"suspensao", false}})),
            (Json{{"id", curta}}));
  // The boolean false is stored as 0, and the change of type reached the same row.
  EXPECT_EQ(*rh.loja.pool().obter().linha("SELECT tipo, suspensao FROM rh_prestacoes WHERE id = ?", {curta}),
            (Json{{"tipo", "Acidente"}, {"suspensao", 0}}));

  EXPECT_EQ(rh.loja.chamar("rh.prestacaoEliminar", {{"id", curta}}), nullptr);
  // Deleting an id that is already gone succeeds quietly, and the other benefit stays.
  EXPECT_EQ(rh.loja.chamar("rh.prestacaoEliminar", {{"id", curta}}), nullptr);
  EXPECT_EQ(rh.contar("SELECT COUNT(*) FROM rh_prestacoes"), 1);

  // This comes last because the session keeps the reduced permissions: being allowed to process
  // salaries does not include reading benefits.
  rh.loja.entrar_com({"rh.processamento"});
  EXPECT_EQ(rh.loja.erro("rh.prestacoes", {{"ano", 2025}}), "Sem permissão para esta operação.");
}

// A suspending benefit over the whole month leaves the employee out of it;
// one that starts on the 2nd does not.
TEST_F(RhFerias, PrestacaoSuspendeOMes) {
  const Json marco = {{"ano", 2026}, {"mes", 3}};
  // The starting point: without a benefit the employee is in the month. Otherwise the empty result
  // at the end would prove nothing.
  ASSERT_EQ(rh.loja.chamar("rh.simular", marco).size(), 1u);
  const int64_t id = rh.loja.chamar("rh.prestacaoGuardar", prestacao("Doença", "2026-03-02", "2026-03-31"))["id"];
  EXPECT_EQ(rh.loja.chamar("rh.simular", marco).size(), 1u);
  // The same row is moved back by one day, so it now covers 1 to 31 March with no day left over.
  rh.loja.chamar("rh.prestacaoGuardar", prestacao("Doença", "2026-03-01", "2026-03-31", {{"id", id}}));
  EXPECT_EQ(rh.loja.chamar("rh.simular", marco), Json::array());
}

}  // namespace
}  // namespace mercalo

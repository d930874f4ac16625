// Every method that stores a date takes a real "AAAA-MM-DD" date or a blank
// (no date) and refuses anything else with a date sentence (the shared one
// naming the field, or the field's own), storing nothing.
#include <gtest/gtest.h>

#include <string>

#include "apoio/loja_de_teste.h"
#include "core/json.h"
#include "core/relogio.h"

namespace mercalo {
namespace {

// One date field of one method. The params are complete except for the date under test, so that
// the refusal can be put down to the date.
struct Metodo {
  const char* nome;
  // A pointer can reach inside lists: "/linhas/0/validade" is the validade of the first line. A
  // key that the params do not have yet is created when the date is assigned.
  const char* ponteiro;  // where the date goes in the params (a JSON pointer)
  const char* frase;     // the refusal; "{}" stands for the date as sent
  const char* tabela;    // what a refused call must leave as it was
  Json params;
};

// Puts the date in place of the first "{}": "Data inválida: {}" with "ontem" gives "Data inválida:
// ontem". A sentence without the mark, such as "Data de nascimento inválida.", is returned
// unchanged.
std::string com_data(std::string frase, const std::string& data) {
  if (const size_t i = frase.find("{}"); i != std::string::npos) frase.replace(i, 2, data);
  return frase;
}

TEST(DatasRecusadas, DataQueNaoEDataRecusadaSemGravar) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  // The cases on employees, holidays and benefits need an existing employee, so she is saved with
  // a good date before the first snapshot of any table.
  const int64_t ana = loja.chamar("rh.funcionarioGuardar", {{"nome", "Ana"}, {"data_admissao", "2025-01-06"}})["id"];
  const Json regra = {{"descricao", "Natal"}, {"tipo", "QUANTIDADE"}, {"quantidade_min", 2}, {"desconto_pct", 10}};
  const Json cupao = {{"codigo", "NATAL10"}, {"tipo", "PCT"}, {"valor", 10}};
  const Json movimento = {{"tipo", "SAIDA"}, {"conta_id", 1}, {"valor", 5000}, {"descricao", "Renda"}};
  // The records that carry both dates have good ones here. A case overwrites just the one under
  // test, and the other cannot cause the refusal.
  const Json ferias = {{"funcionario_id", ana}, {"data_inicio", "2026-08-03"}, {"data_fim", "2026-08-14"}, {"dias", 10}};
  const Json prestacao = {
      {"funcionario_id", ana}, {"tipo", "Doença"}, {"data_inicio", "2026-03-01"}, {"data_fim", "2026-03-31"}};
  // The extra pair of braces makes linhas a list holding one object, which is what "/linhas/0"
  // points into.
  const Json entrada = {{"tipo", "ES"}, {"linhas", {{{"artigo_id", 1}, {"quantidade", 5}, {"lote", "L1"}}}}};
  const Json chave = {{"nome", "Loja"}, {"utilizador_id", 1}, {"permissoes", {"api.stock"}}};
  // Admission dates appear twice, once for the new employee Bruno and once for the stored Ana, so
  // that both adding and changing are covered. The household case watches rh_agregado, since the
  // members are what a refusal must leave alone there.
  const Metodo metodos[] = {
      {"promocoes.regraGuardar", "/data_inicio", "Data inválida em data inicio: «{}» (AAAA-MM-DD).", "promocao_regras", regra},
      {"promocoes.regraGuardar", "/data_fim", "Data inválida em data fim: «{}» (AAAA-MM-DD).", "promocao_regras", regra},
      {"promocoes.cupaoGuardar", "/data_inicio", "Data inválida em data inicio: «{}» (AAAA-MM-DD).", "cupoes", cupao},
      {"promocoes.cupaoGuardar", "/data_fim", "Data inválida em data fim: «{}» (AAAA-MM-DD).", "cupoes", cupao},
      {"documentos.emitir", "/data_vencimento", "Data inválida em data vencimento: «{}» (AAAA-MM-DD).", "documentos",
       {{"tipo", "FT"}}},
      {"documentos.emitir", "/linhas/0/validade", "Data inválida em validade: «{}» (AAAA-MM-DD).", "lotes", entrada},
      {"tesouraria.movimento", "/data", "Data inválida em data: «{}» (AAAA-MM-DD).", "movimentos_tesouraria",
       movimento},
      {"rh.funcionarioGuardar", "/data_admissao", "Data inválida em data admissao: «{}» (AAAA-MM-DD).", "funcionarios",
       {{"nome", "Bruno"}}},
      {"rh.funcionarioGuardar", "/data_admissao", "Data inválida em data admissao: «{}» (AAAA-MM-DD).", "funcionarios",
       {{"id", ana}, {"nome", "Ana"}}},
      {"rh.funcionarioGuardar", "/data_saida", "Data inválida em data saida: «{}» (AAAA-MM-DD).", "funcionarios",
       {{"id", ana}, {"nome", "Ana"}}},
      {"rh.funcionarioGuardar", "/bi_validade", "Data inválida em bi validade: «{}» (AAAA-MM-DD).", "funcionarios",
       {{"id", ana}, {"nome", "Ana"}}},
      {"rh.funcionarioGuardar", "/data_nascimento", "Data de nascimento inválida.", "funcionarios",
       {{"id", ana}, {"nome", "Ana"}}},
      {"rh.funcionarioGuardar", "/agregado/0/data_nascimento", "Data de nascimento inválida.", "rh_agregado",
       {{"id", ana}, {"nome", "Ana"}, {"agregado", {{{"nome", "Rui"}, {"parentesco", "Filho"}}}}}},
      {"rh.feriasGuardar", "/data_inicio", "Data inválida em data inicio: «{}» (AAAA-MM-DD).", "rh_ferias", ferias},
      {"rh.feriasGuardar", "/data_fim", "Data inválida em data fim: «{}» (AAAA-MM-DD).", "rh_ferias", ferias},
      {"rh.prestacaoGuardar", "/data_inicio", "Data inválida em data inicio: «{}» (AAAA-MM-DD).", "rh_prestacoes",
       prestacao},
      {"rh.prestacaoGuardar", "/data_fim", "Data inválida em data fim: «{}» (AAAA-MM-DD).", "rh_prestacoes", prestacao},
      {"entidades.guardar", "/data_nascimento", "Data de nascimento inválida.", "entidades",
       {{"nome", "Cliente"}, {"tipo", "C"}}},
      {"series.guardar", "/data_inicio", "Data inválida: {}", "series", {{"tipo_codigo", "FT"}, {"serie", "B"}}},
      {"api.chaveCriar", "/expira_em", "Validade inválida (AAAA-MM-DD).", "api_chaves", chave},
  };
  // Day first, days that February does not have, a thirteenth month, a one-digit day, a date with
  // a time after it, and a word. Some have the right shape, so a check of the pattern alone would
  // not be enough.
  const char* const ruins[] = {"31/02/2026", "2026-02-31", "2026-02-30", "2026-13-01", "2026-12-1",
                               "2026-12-01T10:00", "ontem"};
  // Reads the whole table and not a count, so that a changed row is noticed as well as an added
  // one.
  auto estado = [&](const char* tabela) { return loja.pool().obter().linhas(std::string("SELECT * FROM ") + tabela); };
  for (const auto& m : metodos) {
    // Taken once for the seven bad dates of a case. The comparison after the loop then covers them
    // all together.
    const Json antes = estado(m.tabela);
    for (const char* data : ruins) {
      Json p = m.params;
      // Written into a fresh copy for each date, so the shared params stay as declared.
      p[Json::json_pointer(m.ponteiro)] = data;
      EXPECT_EQ(loja.erro(m.nome, p), com_data(m.frase, data)) << m.nome << " " << m.ponteiro << " " << data;
    }
    EXPECT_EQ(estado(m.tabela), antes) << m.nome << " " << m.ponteiro;
  }
}

TEST(DatasRecusadas, DataValidaOuEmBrancoGrava) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  const Json regra = {{"descricao", "Natal"}, {"tipo", "QUANTIDADE"}, {"quantidade_min", 2}, {"desconto_pct", 10}};
  // The lambda is called on the spot to build the params from regra plus two dates: 29 February of
  // a leap year with blanks around it, and a text of blanks only.
  const int64_t id = loja.chamar("promocoes.regraGuardar", [&] {
    Json p = regra;
    p["data_inicio"] = " 2028-02-29 ";
    p["data_fim"] = "  ";
    return p;
  }())["id"];
  const Json r = loja.chamar("promocoes.listar")["regras"][0];
  // Three values are compared as one list. The surrounding blanks are gone from the first date,
  // and the blank one was stored as no date.
  EXPECT_EQ((Json{r["id"], r["data_inicio"], r["data_fim"]}), (Json{id, "2028-02-29", nullptr}));

  // A movement's date kept without its blanks; a blank one is today's.
  auto movimento = [&](const char* data) {
    const Json p = {{"tipo", "ENTRADA"}, {"conta_id", 1}, {"valor", 100}, {"descricao", "x"}, {"data", data}};
    // The column is read straight from the table by the id that the call returned, so what is
    // compared is the stored text.
    return loja.pool().obter().texto("SELECT data FROM movimentos_tesouraria WHERE id = ?",
                                     {loja.chamar("tesouraria.movimento", p)["id"].get<int64_t>()});
  };
  EXPECT_EQ(movimento(" 2028-02-29 "), "2028-02-29");
  // Unlike the promotion's end date above, a blank date does not stay empty here.
  EXPECT_EQ(movimento(" "), hoje_iso());

  // An employee's dates, and a household member's birth date without its blanks.
  const int64_t ana = loja.chamar("rh.funcionarioGuardar", {{"nome", "Ana"},
                                                            {"data_admissao", "2024-02-29"},
                                                            {"data_saida", ""},
                                                            {"agregado", {{{"nome", "Rui"},
                                                                           {"data_nascimento", " 2015-02-01 "}}}}})["id"];
  const Json f = loja.chamar("rh.funcionario", {{"id", ana}});
  // An empty data_saida comes back as null, not as an empty text.
  EXPECT_EQ((Json{f["data_admissao"], f["data_saida"], f["agregado"][0]["data_nascimento"]}),
            (Json{"2024-02-29", nullptr, "2015-02-01"}));
}

}  // namespace
}  // namespace mercalo

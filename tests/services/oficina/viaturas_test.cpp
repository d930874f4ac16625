// The workshop's vehicles: plates in upper case and unique among active
// vehicles, edits that replace every column, the list and the suggestions.
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "db/pool.h"

namespace mercalo {
namespace {

// Saves vehicles through the service and compares the stored row, the refusal text, or the list
// and suggestion answers. Each test gets a new store with an administrator logged in and no
// vehicles, so counts and expected lists hold just what that test saved. linha reads the table
// directly and so shows trimming, nulls and defaults as stored. The last test swaps the
// administrator for a user without the permission.
class Viaturas : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  Viaturas() { loja.entrar_como_admin(); }

  int64_t guardar(const Json& v) { return loja.chamar("oficina.viaturaGuardar", v)["id"]; }
  Json linha(int64_t id) {
    return *loja.pool().obter().linha("SELECT * FROM of_viaturas WHERE id = ?", {id});
  }
};

TEST_F(Viaturas, MatriculaAparadaEmMaiusculasEUnicaEntreAsActivas) {
  const int64_t id = guardar({{"marca", "Toyota"}, {"matricula", " ld-12-34 "}, {"chassi", " jtd-ßx "}});
  EXPECT_EQ(linha(id)["matricula"], "LD-12-34");
  EXPECT_EQ(linha(id)["chassi"], "JTD-SSX");  // full Unicode upper case, not ASCII only
  EXPECT_EQ(loja.erro("oficina.viaturaGuardar", {{"marca", "Nissan"}, {"matricula", "ld-12-34"}}),
            "Já existe uma viatura com a matrícula LD-12-34.");
  // Saving the new vehicle as inactive doesn't exempt it: the plate is compared with the active
  // vehicles whatever state the new one has. The first vehicle has to be made inactive before
  // another can take its plate.
  EXPECT_EQ(loja.erro("oficina.viaturaGuardar", {{"marca", "Nissan"}, {"matricula", "LD-12-34"}, {"ativo", false}}),
            "Já existe uma viatura com a matrícula LD-12-34.");
  // Its own plate passes; a plate held only by an inactive vehicle is free.
  EXPECT_EQ(guardar({{"id", id}, {"marca", "Toyota"}, {"matricula", "LD-12-34"}, {"ativo", false}}), id);
  const int64_t outra = guardar({{"marca", "Nissan"}, {"matricula", "ld-12-34"}});
  EXPECT_NE(outra, id);
  // Blank plates are never compared.
  guardar({{"marca", "Kia"}, {"matricula", "  "}});
  const int64_t sem = guardar({{"marca", "Kia"}});
  EXPECT_TRUE(linha(sem)["matricula"].is_null());
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM of_viaturas WHERE ativo = 1 AND matricula = 'LD-12-34'"),
            1);
}

TEST_F(Viaturas, RecusasEValoresPorOmissao) {
  EXPECT_EQ(loja.erro("oficina.viaturaGuardar", {{"marca", "  "}}), "Indique a marca da viatura.");
  // rfind(text, 0) is 0 when the message starts with that text; what follows it is left open. A
  // missing marca is reported as a bad parameter, while the blank one above gets its own message.
  EXPECT_EQ(loja.erro("oficina.viaturaGuardar", {{"matricula", "LD-1"}}).rfind("Parâmetros inválidos: ", 0), 0u);
  EXPECT_EQ(loja.erro("oficina.viaturaGuardar", {{"marca", "Kia"}, {"ativo", "sim"}}).rfind("Parâmetros inválidos: ", 0),
            0u);
  EXPECT_EQ(loja.erro("oficina.viaturaGuardar", {{"id", 999}, {"marca", "Kia"}}), "Registo não encontrado.");
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM of_viaturas"), 0);

  // Several rules in one save: texts are trimmed, an empty one becomes null, -10 km is raised to
  // 0, and ativo left out means active.
  const int64_t id = guardar({{"marca", " Toyota "}, {"modelo", " Hilux "}, {"cor", ""}, {"km", -10}});
  Json v = linha(id);
  EXPECT_EQ(v["marca"], "Toyota");
  EXPECT_EQ(v["modelo"], "Hilux");
  EXPECT_TRUE(v["cor"].is_null());
  EXPECT_EQ(v["km"], 0);
  EXPECT_EQ(v["ativo"], 1);
  // An edit replaces every column: what it leaves out is cleared.
  guardar({{"id", id}, {"marca", "Toyota"}, {"km", 120}});
  v = linha(id);
  EXPECT_TRUE(v["modelo"].is_null());
  EXPECT_EQ(v["km"], 120);
}

TEST_F(Viaturas, ListaSoActivasComPesquisaESugestoes) {
  EXPECT_EQ(loja.chamar("oficina.sugestoes"),
            Json({{"cores", Json::array()}, {"marcas", Json::array()}, {"modelos", Json::array()},
                  {"tecnicos", Json::array()}}));
  const int64_t cliente = loja.pool().obter().inserir(
      "INSERT INTO entidades (tipo, nome, nif) VALUES ('C', 'Ana Kiluange', '5000000009')");
  const int64_t a = guardar({{"marca", "Toyota"}, {"matricula", "LD-22-22"}, {"entidade_id", cliente}, {"cor", "Azul"}});
  guardar({{"marca", "toyota"}, {"matricula", "LA-11-11"}, {"modelo", "Corolla"}});
  // Inactive, so the list and the search for LX skip it, yet its brand still appears among the
  // suggestions.
  guardar({{"marca", "Kia"}, {"matricula", "LX-99-99"}, {"ativo", false}});
  // Gives the vehicle its order count of 1 and provides the one technician the suggestions can
  // return.
  loja.chamar("oficina.ordemGuardar", {{"viatura_id", a}, {"tecnico", "João"}});

  const Json todas = loja.chamar("oficina.viaturas", {{"q", "   "}});
  ASSERT_EQ(todas.size(), 2u);
  EXPECT_EQ(todas[0]["matricula"], "LA-11-11");  // by plate
  EXPECT_EQ(todas[1]["cliente"], "Ana Kiluange");
  EXPECT_EQ(todas[1]["cliente_nif"], "5000000009");
  EXPECT_EQ(todas[1]["ordens"], 1);
  EXPECT_EQ(todas[0]["ordens"], 0);
  EXPECT_TRUE(todas[0]["cliente"].is_null());
  // Finds the vehicle through its client's name; the next call finds the other through its model,
  // and both ignore case.
  EXPECT_EQ(loja.chamar("oficina.viaturas", {{"q", "kilu"}}).size(), 1u);
  EXPECT_EQ(loja.chamar("oficina.viaturas", {{"q", "COROL"}}).size(), 1u);
  EXPECT_EQ(loja.chamar("oficina.viaturas", {{"q", "LX"}}).size(), 0u);
  EXPECT_EQ(loja.chamar("oficina.viaturas", {{"entidade_id", cliente}}).size(), 1u);
  EXPECT_EQ(loja.chamar("oficina.viaturas", {{"entidade_id", 1}}), Json::array());

  const Json s = loja.chamar("oficina.sugestoes", {{"ignorado", 1}});
  // Suggestions are distinct by exact text, so both spellings of Toyota stay, sorted with the
  // capital first.
  EXPECT_EQ(s["marcas"], Json({"Kia", "Toyota", "toyota"}));
  EXPECT_EQ(s["modelos"], Json({"Corolla"}));
  EXPECT_EQ(s["cores"], Json({"Azul"}));
  EXPECT_EQ(s["tecnicos"], Json({"João"}));
}

TEST_F(Viaturas, SemPermissaoNadaSeGrava) {
  loja.entrar_com({"vendas"});
  EXPECT_EQ(loja.erro("oficina.viaturaGuardar", {{"marca", "Kia"}}), "Sem permissão para esta operação.");
  EXPECT_EQ(loja.erro("oficina.sugestoes"), "Sem permissão para esta operação.");
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM of_viaturas"), 0);
}

}  // namespace
}  // namespace mercalo

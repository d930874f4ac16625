// The argument records of the school.
#include <gtest/gtest.h>

#include "apoio/registos_de_teste.h"
#include "core/json.h"
#include "rpc/decodificador.h"
#include "rpc/records/escola.h"

namespace mercalo::rpc {
namespace {

using teste::ficha;

// The number in each row is where the last mandatory position falls. MatricularIn needs 3 because
// turma_id is third, though entidade_id and aluno before it may be missing; AnoFiltro needs none,
// so it has no error text.
TEST(RegistosEscola, TabelasDosRegistos) {
  teste::verificar({
      ficha<escola::AnoIn>("id designacao inicio fim corrente", 4, "struct AnoIn with 5 elements", "designacao"),
      ficha<escola::AnoFiltro>("ano_lectivo_id turma_id q desde limite", 0, "", ""),
      ficha<escola::TurmaIn>("id ano_lectivo_id classe turma propina ativo", 3, "struct TurmaIn with 6 elements",
                             "ano_lectivo_id"),
      ficha<escola::AlunoNovoIn>("nome nif telefone", 1, "struct AlunoNovoIn with 3 elements", "nome"),
      ficha<escola::MatricularIn>("entidade_id aluno turma_id desconto primeiro_mes", 3,
                                  "struct MatricularIn with 5 elements", "turma_id"),
      ficha<escola::MudarTurmaIn>("id turma_id", 2, "struct MudarTurmaIn with 2 elements", "id"),
  });
}

TEST(RegistosEscola, OpcionaisNulosEAtivoSimNao) {
  // The trailing space in "Sim " is deliberate: ativo trims its text before reading it.
  const auto t = teste::dec<escola::TurmaIn>(R"({"ano_lectivo_id":1,"classe":"7.ª","turma":null,"propina":null,"ativo":"Sim "})");
  EXPECT_FALSE(t.turma);
  EXPECT_FALSE(t.propina);
  EXPECT_EQ(t.ativo, std::optional<bool>(true));
  // In array form ativo is the sixth position, and the number 0 reads as false, not as unset.
  EXPECT_EQ(teste::dec<escola::TurmaIn>(R"([null,1,"7.ª",null,null,0])").ativo, std::optional<bool>(false));
  const auto m = teste::dec<escola::MatricularIn>(R"({"turma_id":2,"aluno":{"nome":"Ana"},"desconto":null})");
  ASSERT_TRUE(m.aluno);
  EXPECT_EQ(m.aluno->nome, "Ana");
  EXPECT_FALSE(m.desconto);
  // The outer turma_id is present, so the error can only come from the nested aluno, and it names
  // the field without a path.
  EXPECT_EQ(teste::erro_de<escola::MatricularIn>(ler_json(R"({"turma_id":2,"aluno":{}})")), "missing field `nome`");
}

}  // namespace
}  // namespace mercalo::rpc

// The real dispatcher's answers the certification tab's and the dashboard's
// Vitest fixtures copy (tests/dados/respostas): the check with two findings
// not yet acknowledged, their acknowledgement, and the dashboard before and
// after it; the check with one.
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"
#include "apoio/respostas_de_teste.h"
#include "apoio/sqlite_de_teste.h"
#include "core/json.h"

namespace mercalo {
namespace {

using teste::conferir_resposta;

// The dashboard's warnings: the rest of its answer is the day's figures.
Json alertas(teste::LojaDeTeste& loja) { return {{"alertas", loja.chamar("dashboard")["alertas"]}}; }

TEST(RespostasEcras, AchadosReconhecidos) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  teste::executar_sql_em(loja.pool().caminho(),
                         "CREATE TRIGGER zz_plantado AFTER UPDATE ON utilizadores BEGIN SELECT 1; END; "
                         "CREATE TABLE zz_notas (texto TEXT);");
  const Json r = loja.chamar("agt.verificarIntegridade");
  conferir_resposta("agt.verificarIntegridade", r, {"data"});
  conferir_resposta("dashboard.achados", alertas(loja), {});
  conferir_resposta("agt.reconhecerAchados", loja.chamar("agt.reconhecerAchados", {{"ate", r["registados"]["ultimo"]}}),
                    {});
  conferir_resposta("dashboard.reconhecidos", alertas(loja), {});
}

// The check with one finding, for the words that agree with the count.
TEST(RespostasEcras, UmAchado) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  teste::executar_sql_em(loja.pool().caminho(), "CREATE TRIGGER zz_plantado AFTER UPDATE ON utilizadores BEGIN SELECT 1; END;");
  conferir_resposta("agt.verificarIntegridade.um", loja.chamar("agt.verificarIntegridade"), {"data"});
}

}  // namespace
}  // namespace mercalo

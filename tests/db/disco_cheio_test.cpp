// A full disk reaches the user in Portuguese: SQLite answers SQLITE_FULL
// once the file may not grow (PRAGMA max_page_count on every connection of
// the pool), and a sign-in or the integrity check that meets it says so in
// the product's sentence, never SQLite's "database or disk is full".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/loja_de_teste.h"
#include "core/erro.h"
#include "db/pool.h"
#include "rpc/despacho.h"

namespace mercalo {
namespace {

const std::string kDiscoCheio =
    "Não há espaço no disco para gravar: nada foi gravado. Liberte espaço no disco onde está a base de dados do "
    "Mercalo e tente de novo.";

// The file may not grow past its present pages on any writing connection of
// the pool: all of them are held at once while told.
void sem_espaco_no_disco(db::Pool& pool) {
  std::vector<db::Ligacao> todas;
  for (int i = 0; i < db::ConfigPool{}.max_conexoes; ++i) todas.push_back(pool.obter());
  for (auto& c : todas) {
    const int64_t paginas = c.inteiro("PRAGMA page_count").value_or(0);
    c.executar_script("PRAGMA max_page_count = " + std::to_string(paginas));
  }
}

// Runs the call until it fails (each success writes a little more, until a
// page is needed that the file may not have); gives its sentence.
std::string ate_falhar(teste::LojaDeTeste& loja, const std::string& metodo, const Json& params) {
  for (int i = 0; i < 2000; ++i) {
    try {
      rpc::executar_rpc(loja.estado(), metodo, params);
    } catch (const Erro& e) {
      return e.mensagem();
    }
  }
  return "nunca falhou";
}

TEST(DiscoCheio, EntradaEVerificacaoDizemNoPortugues) {
  teste::LojaDeTeste loja;
  loja.criar_utilizador(teste::NovoUtilizador("ana"));
  loja.entrar_como_admin();
  sem_espaco_no_disco(loja.pool());
  EXPECT_EQ(ate_falhar(loja, "auth.login", {{"login", "ana"}, {"senha", "senha-certa"}}), kDiscoCheio);
  loja.entrar_como_admin();
  EXPECT_EQ(ate_falhar(loja, "agt.verificarIntegridade", nullptr), kDiscoCheio);
}

}  // namespace
}  // namespace mercalo

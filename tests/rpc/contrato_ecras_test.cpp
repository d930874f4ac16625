// The calls the front-end's screens build (written by their Vitest tables into
// tests/dados/contrato/*.json) sent to the real dispatcher on a fresh database
// as an administrator: none may be an unknown method or refused by its record.
// Other refusals (a missing article, an empty document) are the data's, not the
// shape's, and are fine here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apoio/browser_sql_falso.h"
#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "core/erro.h"
#include "core/json.h"
#include "rpc/despacho.h"

namespace mercalo {
namespace {

using teste::LojaDeTeste;

// The sentence of a call whose shape the back-end does not know, or "".
std::string recusa_de_contrato(LojaDeTeste& loja, const std::string& metodo, const Json& params) {
  try {
    rpc::executar_rpc(loja.estado(), metodo, params);
  } catch (const Erro& e) {
    if (e.mensagem().starts_with("Método desconhecido: ") || e.mensagem().starts_with("Parâmetros inválidos: "))
      return e.mensagem();
  }
  return "";
}

TEST(ContratoEcras, AsChamadasDosEcrasPassamPeloDespacho) {
  // The import screen's call names an instance of 127.0.0.1 and no port.
  teste::BrowserSqlFalso browser;
  const auto pasta = std::filesystem::path(MERCALO_DADOS_TESTE) / "contrato";
  int chamadas = 0;
  for (const auto& f : std::filesystem::directory_iterator(pasta)) {
    if (f.path().extension() != ".json") continue;
    LojaDeTeste loja;
    loja.entrar_como_admin();
    for (const Json& c : ler_json(teste::ler_ficheiro(f.path()))) {
      ++chamadas;
      EXPECT_EQ(recusa_de_contrato(loja, c.at("metodo").get<std::string>(), c.at("params")), "")
          << f.path().filename() << ": " << c.dump();
    }
  }
  EXPECT_GE(chamadas, 40);
}

TEST(ContratoEcras, UmaFormaErradaEApanhada) {
  LojaDeTeste loja;
  loja.entrar_como_admin();
  EXPECT_EQ(recusa_de_contrato(loja, "artigos.listar", {{"q", "x"}}), "");
  EXPECT_EQ(recusa_de_contrato(loja, "artigos.obter", {{"id", 999}}), "");
  EXPECT_NE(recusa_de_contrato(loja, "artigos.listar", {{"q", 5}}), "");
  EXPECT_NE(recusa_de_contrato(loja, "fidelizacao.ajustar", {{"entidade_id", 1}, {"pontos", 1.5}, {"motivo", "abc"}}), "");
  EXPECT_NE(recusa_de_contrato(loja, "artigos.inexistente", nullptr), "");
}

}  // namespace
}  // namespace mercalo

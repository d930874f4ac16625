// The answers the screens' Vitest fixtures copy (tests/dados/respostas/*.json)
// are the real dispatcher's, on a fresh database with a few records: a change
// of an answer's shape shows here and the fixture is written again with
// MERCALO_ESCREVER_RESPOSTAS=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "apoio/loja_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "core/json.h"

namespace mercalo {
namespace {

using teste::LojaDeTeste;

// The answer against its fixture file, the fields that change from run to run (dates) left out.
void conferir_resposta(const std::string& nome, Json resposta, std::initializer_list<const char*> variaveis) {
  for (Json& linha : resposta)
    for (const char* campo : variaveis)
      if (linha.contains(campo) && !linha[campo].is_null()) linha[campo] = "<variável>";
  const auto ficheiro = std::filesystem::path(MERCALO_DADOS_TESTE) / "respostas" / (nome + ".json");
  const char* escrever = std::getenv("MERCALO_ESCREVER_RESPOSTAS");
  if ((escrever && std::string(escrever) == "1") || !std::filesystem::exists(ficheiro))
    std::ofstream(ficheiro) << resposta.dump(1) << "\n";
  EXPECT_EQ(ler_json(teste::ler_ficheiro(ficheiro)), resposta)
      << nome << ": corra com MERCALO_ESCREVER_RESPOSTAS=1 para reescrever o ficheiro";
}

TEST(RespostasEcras, UtilizadoresListar) {
  LojaDeTeste loja;
  loja.entrar_como_admin();
  loja.chamar("utilizadores.guardar", {{"nome", "Rosa Balcão"}, {"login", "rosa"}, {"perfil", "CAIXA"},
                                       {"senha", "rosa12345"}, {"permissoes", {"vendas.fatura", "clientes"}}});
  loja.chamar("utilizadores.guardar", {{"nome", "Paulo Caixa"}, {"login", "paulo"}, {"perfil", "CAIXA"},
                                       {"senha", "paulo1234"}, {"pin", "4321"}});
  conferir_resposta("utilizadores.listar", loja.chamar("utilizadores.listar"), {"criado_em", "ultimo_acesso"});
  conferir_resposta("perfis.listar", loja.chamar("perfis.listar"), {});
}

}  // namespace
}  // namespace mercalo

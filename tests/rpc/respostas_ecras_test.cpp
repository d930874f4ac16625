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

// The customer list, the inventory's article list and the purchase suggestion:
// long lists of which the screens' tests make thousands of rows.
TEST(RespostasEcras, ListasLongas) {
  LojaDeTeste loja;
  loja.entrar_como_admin();
  loja.chamar("entidades.guardar", {{"nome", "Ana Kiala"}, {"nif", "5417012345"}, {"telefone", "923 456 789"},
                                    {"email", "ana@kiala.ao"}, {"localidade", "Luanda"}});
  loja.chamar("entidades.guardar", {{"nome", "Bento Comercial Lda"}, {"localidade", "Benguela"}});
  conferir_resposta("entidades.listar", loja.chamar("entidades.listar", {{"tipo", "C"}}), {"criado_em", "alterado_em"});
  loja.chamar("artigos.guardar", {{"referencia", "ARZ1"}, {"descricao", "Arroz Tio Lucas 1kg"}, {"taxa_iva_id", 1},
                                  {"preco1", 87700}, {"codigo_barras", "5601234567894"}});
  loja.chamar("artigos.guardar", {{"referencia", "LT1"}, {"descricao", "Leite UHT 1L"}, {"taxa_iva_id", 1}, {"preco1", 52600},
                                  {"qtd_minima", 12}});
  conferir_resposta("artigos.listar",
                    loja.chamar("artigos.listar", {{"q", ""}, {"armazem_id", 1}, {"limite", 5000}, {"inicio", 0}}),
                    {"criado_em", "alterado_em"});
  // The milk under its minimum: one line of the purchase suggestion.
  conferir_resposta("compras.sugestao", loja.chamar("compras.sugestao", {{"dias", 30}, {"cobertura", 15}}), {});
}

}  // namespace
}  // namespace mercalo

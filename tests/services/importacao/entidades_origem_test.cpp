// The entity of a source key and the payment mode of a payment-method name.
#include "services/importacao/entidades_origem.h"

#include <gtest/gtest.h>

#include "apoio/base_de_teste.h"

namespace mercalo::importacao {
namespace {

// The name is searched, without case, for known parts in a fixed order, and the order of that list
// decides, not the position in the name. "Cheque bancário" starts with "cheq" but gives TB because
// "banc" is tried earlier. A name with no known part, the empty one included, gives OU.
TEST(ModoPagamentoPorNome, APrimeiraParteEncontradaDecide) {
  struct Caso {
    const char* nome;
    const char* modo;
  } casos[] = {
      {"Numerário", "NU"},          {"DINHEIRO", "NU"},           {"Cash", "NU"},
      {"Multicaixa", "MB"},         {"TPA BAI", "MB"},            {"Cartão", "MB"},
      {"Cartão de Débito", "MB"},   {"debito directo", "MB"},     {"Transferência bancária", "TB"},
      {"Banco BFA", "TB"},          {"DEPÓSITO", "TB"},           {"deposito", "TB"},
      {"Cheque", "CH"},             {"Vale", "OU"},               {"", "OU"},
      // "cash" comes before "cart" and "banc" before "cheq".
      {"Cashcard", "NU"},           {"Cheque bancário", "TB"},
  };
  // Both sides are C strings, so EXPECT_STREQ is needed: EXPECT_EQ would compare their addresses.
  for (const Caso& c : casos) EXPECT_STREQ(modo_pagamento_por_nome(c.nome), c.modo) << c.nome;
}

// Customer and supplier share the source key 7, so only the "C:" or "F:" prefix of id_origem tells
// them apart. The map targets 30 and 31 are not among the inserted rows, so those results can come
// from nowhere but the maps.
struct EntidadePorOrigem : ::testing::Test {
  teste::BaseDeTeste base;
  MapasOrigem mapas;
  EntidadePorOrigem() {
    base.pool().obter().executar(
        "INSERT INTO entidades (id, tipo, nome, id_origem) VALUES (20, 'C', 'Cliente 7', 'C:7'), "
        "(21, 'F', 'Fornecedor 7', 'F:7'), (22, 'C', 'Cliente 8', 'C:8')");
    mapas.clientes["8"] = 30;
    mapas.fornecedores["9"] = 31;
  }
};

// Customer key "8" is in both places, and the map's 30 beats the stored row 22. As a supplier key
// it is in neither, so the result is nullopt, just as for a missing key.
TEST_F(EntidadePorOrigem, OMapaPrimeiroDepoisAMarcaDeOrigem) {
  struct Caso {
    std::optional<std::string> chave;
    bool fornecedor;
    std::optional<int64_t> entidade;
  } casos[] = {
      {std::nullopt, false, std::nullopt},
      {"7", false, 20},             // "C:7"
      {"7", true, 21},              // "F:7"
      {"8", false, 30},             // the map wins over "C:8"
      {"9", true, 31},
      {"9", false, std::nullopt},   // a supplier's key is not a customer's
      {"8", true, std::nullopt},
      {"99", false, std::nullopt},
  };
  auto c = base.pool().obter();
  for (const Caso& k : casos)
    EXPECT_EQ(entidade_por_origem(c, mapas, k.chave, k.fornecedor), k.entidade)
        << k.chave.value_or("(nenhuma)") << (k.fornecedor ? " F" : " C");
}

}  // namespace
}  // namespace mercalo::importacao

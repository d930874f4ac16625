// suspensos.guardar, suspensos.listar, suspensos.abrir and suspensos.eliminar.
#include <gtest/gtest.h>

#include "apoio/loja_de_teste.h"

namespace mercalo {
namespace {

// A cart with one line, the least that can be suspended. Article 7 does not exist in a fresh shop:
// the cart is kept as it was sent and not checked against the catalogue.
Json carrinho_de_teste() {
  return {{"linhas", Json::array({{{"artigo_id", 7}, {"quantidade", 2}, {"preco", 1500}, {"descricao", "Pão"}}})},
          {"desc_global", {{"tipo", "P"}, {"valor", 0}}},
          {"origem", nullptr}};
}

int64_t contar_suspensas(teste::LojaDeTeste& loja) {
  return *loja.pool().obter().inteiro("SELECT COUNT(*) FROM vendas_suspensas");
}

// Follows one cart through its whole life: saved, listed, opened once and then gone.
TEST(Suspensos, GuardarListarAbrirUmaVez) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  // An older cart, there to show the order of the list and to remain after the other one is
  // opened.
  const Json antigo = loja.chamar("suspensos.guardar", {{"total", 1}, {"dados", carrinho_de_teste()}});
  // The total is stored as sent and not worked out from the cart, whose only line would give 2 ×
  // 1500 = 3000.
  const Json r = loja.chamar("suspensos.guardar", {{"entidade_id", 1},
                                                   {"entidade_nome", " Consumidor Final "},
                                                   {"descricao", "  Mesa 4  "},
                                                   {"total", 99999},
                                                   {"dados", carrinho_de_teste()}});
  ASSERT_EQ(r.size(), 1u);
  const int64_t id = r["id"].get<int64_t>();
  EXPECT_GT(id, antigo["id"].get<int64_t>());

  const Json lista = loja.chamar("suspensos.listar");
  ASSERT_EQ(lista.size(), 2u);
  // The newest cart comes first.
  EXPECT_EQ(lista[0]["id"], id);
  EXPECT_EQ(lista[0]["descricao"], "Mesa 4");
  // The customer name keeps its blanks, unlike the description, which is trimmed.
  EXPECT_EQ(lista[0]["entidade_nome"], " Consumidor Final ");
  EXPECT_EQ(lista[0]["total"], 99999);
  EXPECT_EQ(lista[0]["posto_id"], 1);
  EXPECT_EQ(lista[0]["utilizador"], "Administrador");
  // Date and time down to the second take 19 characters, as in 2025-03-07T10:00:00.
  EXPECT_EQ(lista[0]["criado_em"].get<std::string>().size(), 19u);
  // The seven fields checked above and no more. The cart itself is left out of the list and comes
  // only with suspensos.abrir.
  EXPECT_EQ(lista[0].size(), 7u);

  const Json aberto = loja.chamar("suspensos.abrir", {{"id", id}});
  EXPECT_EQ(aberto, Json({{"id", id},
                          {"entidade_id", 1},
                          {"entidade_nome", " Consumidor Final "},
                          {"descricao", "Mesa 4"},
                          {"total", 99999},
                          {"dados", carrinho_de_teste()}}));
  // Opening removes the row, so two workstations cannot both go on with the same sale.
  EXPECT_EQ(loja.erro("suspensos.abrir", {{"id", id}}),
            "Documento suspenso não encontrado (pode já ter sido aberto noutro posto).");
  EXPECT_EQ(loja.chamar("suspensos.listar").size(), 1u);
}

TEST(Suspensos, CarrinhoSemLinhasNaoGuardaNada) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  // In order: no lines, a cart that is a list, a null cart, a cart without "linhas", and "linhas"
  // as an object instead of a list. All count as having nothing to suspend.
  const Json sem_linhas[] = {Json{{"linhas", Json::array()}}, Json::array({1}), Json(nullptr),
                             Json{{"desc_global", 0}}, Json{{"linhas", {{"a", 1}}}}};
  for (const Json& dados : sem_linhas)
    EXPECT_EQ(loja.erro("suspensos.guardar", {{"total", 0}, {"dados", dados}}), "Não há linhas para suspender.")
        << dados.dump();
  EXPECT_EQ(loja.erro("suspensos.guardar", {{"dados", carrinho_de_teste()}}),
            "Parâmetros inválidos: missing field `total`");
  EXPECT_EQ(loja.erro("suspensos.guardar", Json::object()), "Parâmetros inválidos: missing field `total`");
  // A result of 0 from rfind with position 0 means the message starts with this text. The rest of
  // it is left open.
  EXPECT_EQ(loja.erro("suspensos.guardar", {{"total", 1.5}, {"dados", carrinho_de_teste()}}).rfind(
                "Parâmetros inválidos: ", 0),
            0u);
  EXPECT_EQ(contar_suspensas(loja), 0);
  // Blank label stored as NULL.
  loja.chamar("suspensos.guardar", {{"descricao", "   "}, {"total", 0}, {"dados", carrinho_de_teste()}});
  EXPECT_TRUE(loja.chamar("suspensos.listar")[0]["descricao"].is_null());
}

TEST(Suspensos, OutroPostoNaoApareceMasAbre) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  // Inserted directly as workstation 2, because the session of the test works on workstation 1.
  const int64_t alheia = loja.pool().obter().inserir(
      "INSERT INTO vendas_suspensas (posto_id, utilizador_id, total, dados) VALUES (2, 1, 500, ?)",
      {json_compacto(carrinho_de_teste())});
  EXPECT_EQ(loja.chamar("suspensos.listar"), Json::array());
  // The id is enough to open a cart from any workstation, and opening removes it here as well.
  EXPECT_EQ(loja.chamar("suspensos.abrir", {{"id", alheia}})["total"], 500);
  EXPECT_EQ(contar_suspensas(loja), 0);
}

TEST(Suspensos, EliminarEPermissoes) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  const int64_t id = loja.chamar("suspensos.guardar", {{"total", 0}, {"dados", carrinho_de_teste()}})["id"];
  EXPECT_TRUE(loja.chamar("suspensos.eliminar", {{"id", id}}).is_null());
  // Deleting a cart that is already gone is not an error, so the call can be repeated.
  EXPECT_TRUE(loja.chamar("suspensos.eliminar", {{"id", id}}).is_null());
  EXPECT_EQ(contar_suspensas(loja), 0);

  // This permission is enough to see the list but not to save, open or delete.
  loja.entrar_com({"pos.vender"});
  EXPECT_EQ(loja.chamar("suspensos.listar"), Json::array());
  // The parameters carry the fields of all three methods, so the refusal can only come from the
  // permission.
  for (const char* m : {"suspensos.guardar", "suspensos.abrir", "suspensos.eliminar"})
    EXPECT_EQ(loja.erro(m, {{"id", 1}, {"total", 0}, {"dados", carrinho_de_teste()}}),
              "Sem permissão para esta operação.")
        << m;
  loja.sair();
  EXPECT_EQ(loja.erro("suspensos.listar"), "Sessão inválida. Inicie sessão novamente.");
}

TEST(Suspensos, DadosCorrompidosFalhamSemApagar) {
  teste::LojaDeTeste loja;
  loja.entrar_como_admin();
  const int64_t id = loja.pool().obter().inserir(
      "INSERT INTO vendas_suspensas (posto_id, utilizador_id, total, dados) VALUES (1, 1, 0, '{nao json')");
  // The stored cart cannot be parsed. Opening must fail without losing the row, which would
  // otherwise be gone with nothing handed over.
  EXPECT_EQ(loja.erro("suspensos.abrir", {{"id", id}}).rfind("Parâmetros inválidos: ", 0), 0u);
  EXPECT_EQ(contar_suspensas(loja), 1);
}

}  // namespace
}  // namespace mercalo

// The supervisor's gates of an issue: price changes and discounts beyond
// the session's permissions or limit, and the customer's credit limit.
#include <gtest/gtest.h>

#include "apoio/emissao_de_teste.h"
#include "state/permissoes.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;

// Every permission but these.
std::vector<std::string> permissoes_sem(std::initializer_list<std::string_view> tirar) {
  // Starts from the full list and takes names out, so a permission added later is held by these
  // sessions too. A name that is not in the list is ignored without notice, so a misspelt one
  // would leave the permission in place.
  std::vector<std::string> r;
  for (const auto& p : todas_permissoes())
    if (std::find(tirar.begin(), tirar.end(), p) == tirar.end()) r.push_back(p);
  return r;
}

class EmissaoSupervisor : public ::testing::Test {
 protected:
  LojaDeEmissao loja;
  using L = LojaDeEmissao;
  int64_t chefe = 0;

  // Two PINs with different worth: 4321 belongs to an ADMIN, while 1111 is a real PIN whose owner
  // may only issue FR. A third one used below, 0000, belongs to nobody, which lets the tests tell
  // an unknown PIN from one without the authority.
  void SetUp() override {
    chefe = loja.criar_utilizador(teste::NovoUtilizador("chefe").com_perfil("ADMIN").com_pin("4321"));
    loja.criar_utilizador(teste::NovoUtilizador("caixa").com_pin("1111").com_permissoes(R"(["vendas.fatura_recibo"])"));
    loja.entrar_com(permissoes_sem({"pos.desconto", "pos.alterar_preco", "vendas.limite_credito"}));
  }
  // The cash is far above any total used here, so a refusal cannot come from a short payment.
  // Without a PIN the key is left out altogether.
  Json venda(Json linha, std::optional<std::string> pin = std::nullopt) {
    Json p = {{"tipo", "FR"}, {"linhas", {std::move(linha)}}, {"pagamentos", {L::pagamento("NU", 100000)}}};
    if (pin) p["autorizacao_pin"] = *pin;
    return p;
  }
  // An entidade of 0 stands for the shop's usual customer. The document carries no payment, so its
  // whole total stays pending and counts towards the credit limit.
  Json ft(double quantidade, std::optional<std::string> pin = std::nullopt, int64_t entidade = 0) {
    Json p = {{"tipo", "FT"},
              {"entidade_id", entidade ? entidade : loja.cliente},
              {"linhas", {L::linha(loja.arroz, quantidade)}}};
    if (pin) p["autorizacao_pin"] = *pin;
    return p;
  }
};

TEST_F(EmissaoSupervisor, PrecoEDescontoPedemPinDeSupervisor) {
  // The two lines reach the same price by different roads: 10 % off 1000, or 900 typed as the
  // price. With 14 % tax both come to 1026, and both need the PIN.
  const Json desconto = L::linha(loja.arroz, 1, 10);
  const Json preco = {{"artigo_id", loja.arroz}, {"quantidade", 1}, {"preco_unitario", 900}};
  const std::string kPin = "Alteração de preço ou desconto: é necessária a autorização de um supervisor (PIN).";
  EXPECT_EQ(loja.recusa(venda(desconto)), kPin);
  EXPECT_EQ(loja.recusa(venda(preco)), kPin);
  EXPECT_EQ(loja.recusa(venda(desconto, "0000")), "PIN de autorização inválido.");
  EXPECT_EQ(loja.recusa(venda(desconto, "1111")),
            "O utilizador deste PIN não tem permissão (ou limite de desconto) para esta operação.");

  // Spaces around the PIN are trimmed before it is looked up, and the document keeps who
  // authorised it, not only that somebody did.
  Json d = loja.emitir(venda(desconto, " 4321 "))["documento"];
  EXPECT_EQ(d["autorizado_por"], chefe);
  EXPECT_EQ(d["autorizado_por_nome"], "chefe");
  EXPECT_EQ(d["total"], 1026);
  EXPECT_EQ(loja.emitir(venda(preco, "4321"))["documento"]["total"], 1026);

  // The customer's habitual discount needs nobody's leave.
  loja.pool().obter().executar("UPDATE entidades SET desconto = 10 WHERE id = ?", {loja.cliente});
  // The same discount refused at the start now passes without a PIN, because it does not go beyond
  // the 10 % on the customer's record.
  Json p = venda(desconto);
  p["entidade_id"] = loja.cliente;
  EXPECT_TRUE(loja.emitir(p)["documento"]["autorizado_por"].is_null());
}

TEST_F(EmissaoSupervisor, DescontoAcimaDoLimiteDaSessao) {
  // This session may give discounts, so only its limit is in play. The limit is set on a local
  // copy, which has no effect until definir_sessao puts it back in the state.
  Sessao s = loja.entrar_com(permissoes_sem({"vendas.limite_credito"}));
  s.limite_desconto = 5;
  definir_sessao(loja.estado(), s);
  EXPECT_EQ(loja.recusa(venda(L::linha(loja.arroz, 1, 12.5))),
            "O desconto (12.50%) excede o seu limite. É necessária a autorização de um supervisor (PIN).");
  // A discount equal to the limit is still within it; only one above it, such as 12.5 against 5,
  // needs the supervisor.
  EXPECT_TRUE(loja.emitir(venda(L::linha(loja.arroz, 1, 5)))["documento"]["autorizado_por"].is_null());
  EXPECT_EQ(loja.emitir(venda(L::linha(loja.arroz, 1, 12.5), "4321"))["documento"]["autorizado_por"], chefe);
}

TEST_F(EmissaoSupervisor, LimiteDeCreditoDoCliente) {
  loja.pool().obter().executar("UPDATE entidades SET limite_credito = 5000 WHERE id = ?", {loja.cliente});
  // Amounts are in cêntimos: this first invoice leaves 1140 owing. The next one, of 4 × 1140 =
  // 4560, would bring the balance to 5700, over the limit of 5000.
  EXPECT_EQ(loja.emitir(ft(1))["documento"]["valor_pendente"], 1140);
  EXPECT_EQ(loja.recusa(ft(4)),
            "Limite de crédito excedido: saldo 11.40 + documento 45.60 > limite 50.00. "
            "É necessária a autorização de um supervisor (PIN).");
  EXPECT_EQ(loja.recusa(ft(4, "0000")), "PIN de autorização inválido.");
  EXPECT_EQ(loja.emitir(ft(4, "4321"))["documento"]["autorizado_por"], chefe);

  loja.entrar_como_admin();  // holds vendas.limite_credito
  // By now 5700 is owing and this invoice takes it to 10 260, yet no PIN is asked and no
  // authoriser is stored: the permission in the session is enough.
  EXPECT_TRUE(loja.emitir(ft(4))["documento"]["autorizado_por"].is_null());
}

TEST_F(EmissaoSupervisor, LimiteDeCreditoContaSoAsVendas) {
  // A customer that is also a supplier owes nothing for the invoices it sent us.
  auto c = loja.pool().obter();
  int64_t ambos = c.inserir(
      "INSERT INTO entidades (tipo, nome, nif, limite_credito) VALUES ('A', 'Cliente e Fornecedor', '5000000002', "
      "5000)");
  Json fc = loja.emitir({{"tipo", "FC"},
                         {"entidade_id", ambos},
                         {"doc_externo", "FT A/7"},
                         {"linhas", {{{"artigo_id", loja.arroz}, {"quantidade", 1}, {"preco_unitario", 4000}}}}});
  // The purchase leaves 4000 + 14 % = 4560 pending. If it counted as the customer's debt, the sale
  // of 1140 after it would already reach 5700 and be refused. The phrase further down confirms it
  // with a balance of 11.40.
  EXPECT_EQ(fc["documento"]["valor_pendente"], 4560);
  EXPECT_EQ(loja.emitir(ft(1, std::nullopt, ambos))["documento"]["valor_pendente"], 1140);
  EXPECT_EQ(loja.recusa(ft(4, std::nullopt, ambos)),
            "Limite de crédito excedido: saldo 11.40 + documento 45.60 > limite 50.00. "
            "É necessária a autorização de um supervisor (PIN).");
}

}  // namespace
}  // namespace mercalo

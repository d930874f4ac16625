/*
 * Drives the loyalty settings, balances, manual adjustments and listings through the shop's named
 * calls, and checks both the answers and what reached the database. Loyalty is inactive until a
 * test saves other settings. Points come either from fidelizacao.ajustar or from rows written
 * directly, which can hold states that the call refuses. The signed-in user is shared state: tests
 * switch it near their end to check permissions, so what follows runs with fewer rights.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "apoio/loja_de_teste.h"
#include "db/config.h"

namespace mercalo {
namespace {

// What the settings read as when none are stored or the stored text cannot be read. Amounts are in
// hundredths of a Kz, so a point is worth 10 Kz.
const Json kPadrao = {{"ativa", false}, {"compra_por_ponto", 100000}, {"valor_ponto", 1000}, {"minimo_resgate", 50}};

// Sets up two entities that may hold points, of types C and A, and a supplier of type F, which
// adjustments must refuse.
class Fidelizacao : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t ana = 0, bento = 0, fornecedor = 0;

  void SetUp() override {
    loja.entrar_como_admin();
    auto c = loja.pool().obter();
    ana = cliente(c, "C", "Ana Lopes", "500111222");
    bento = cliente(c, "A", "Bento Cruz", "500333444");
    fornecedor = cliente(c, "F", "Armazéns Lda", "500555666");
  }
  static int64_t cliente(db::Executor& c, const char* tipo, const char* nome, const char* nif) {
    return c.inserir("INSERT INTO entidades (tipo, nome, nif, telefone) VALUES (?, ?, ?, '923000000')",
                     {tipo, nome, nif});
  }
  // Inserts the row directly, past the rules of fidelizacao.ajustar, so a test can credit the
  // final consumer or choose the type, value and date. These rows have no document and no user.
  void pontos(int64_t entidade, int64_t n, const char* tipo = "AJUSTE", int64_t valor = 0,
              const char* data_hora = "2025-03-01T10:00:00") {
    loja.pool().obter().executar(
        "INSERT INTO fidelizacao_movimentos (entidade_id, data_hora, tipo, pontos, valor) VALUES (?, ?, ?, ?, ?)",
        {entidade, data_hora, tipo, n, valor});
  }
};

TEST_F(Fidelizacao, Configuracao) {
  EXPECT_EQ(loja.chamar("fidelizacao.config"), kPadrao);
  // An empty object is a valid save: the missing fields take their defaults and the full settings
  // are written, as the next line reads back.
  EXPECT_EQ(loja.chamar("fidelizacao.configGuardar", Json::object()), nullptr);
  EXPECT_EQ(ler_json(*db::ler_config(loja.pool(), "fidelizacao")), kPadrao);
  loja.chamar("fidelizacao.configGuardar", {{"ativa", true}, {"valor_ponto", 500}});
  Json esperado = kPadrao;
  esperado["ativa"] = true;
  esperado["valor_ponto"] = 500;
  EXPECT_EQ(loja.chamar("fidelizacao.config"), esperado);
  // The call frame audits each change of the settings.
  EXPECT_EQ(loja.pool().obter().inteiro("SELECT COUNT(*) FROM auditoria WHERE entidade = 'config'"), 2);

  struct Caso {
    Json params;
    std::string erro;
  } casos[] = {
      {{{"compra_por_ponto", 0}}, "Indique quanto se compra por ponto e quanto vale cada ponto."},
      {{{"valor_ponto", -1}}, "Indique quanto se compra por ponto e quanto vale cada ponto."},
      {{{"minimo_resgate", 0}}, "O saldo mínimo para pagar com pontos é de pelo menos 1 ponto."},
      {{{"valor_ponto", 5.5}}, "Parâmetros inválidos: invalid type: floating point `5.5`, expected i64"},
  };
  for (const auto& k : casos) EXPECT_EQ(loja.erro("fidelizacao.configGuardar", k.params), k.erro) << k.params;
  EXPECT_EQ(loja.chamar("fidelizacao.config"), esperado);

  // A stored text that does not read as settings gives the defaults, even
  // when it says loyalty is active.
  for (const char* texto : {R"({"ativa":true,"valor_ponto":5.5})", R"({"ativa":"sim"})", "{", "[true, 1, 2, 3, 4]"}) {
    // Written past the checks of configGuardar. One bad field discards the whole text: ativa is
    // readable in the first one and still comes back false, so a half-read text does not switch
    // loyalty on.
    db::gravar_config(loja.pool(), "fidelizacao", texto);
    EXPECT_EQ(loja.chamar("fidelizacao.config"), kPadrao) << texto;
  }

  loja.entrar_com({"relatorios.ver"});
  EXPECT_EQ(loja.erro("fidelizacao.configGuardar", Json::object()), "Sem permissão para esta operação.");
  // Reading works without the permission to change settings. The defaults appear because the last
  // text stored by the loop is unreadable.
  EXPECT_EQ(loja.chamar("fidelizacao.config"), kPadrao);
}

// A customer may pay once loyalty is active and the balance reaches the minimum: 49 points are
// worth 49000 and are refused, 50 are enough. A negative balance is worth 0 rather than a negative
// amount, and an unknown id reads as an empty balance, not as an error.
TEST_F(Fidelizacao, Saldo) {
  pontos(ana, 49);
  pontos(bento, -5);
  // 80 points are above the minimum of 50, so the refusal further down comes from this being the
  // final consumer and not from a low balance.
  pontos(1, 80);
  auto saldo = [&](int64_t e) { return loja.chamar("fidelizacao.saldo", {{"entidade_id", e}}); };
  EXPECT_EQ(saldo(ana), Json({{"pontos", 49}, {"valor", 49000}, {"pode_pagar", false}}));  // inactive
  loja.chamar("fidelizacao.configGuardar", {{"ativa", true}});
  EXPECT_EQ(saldo(ana)["pode_pagar"], false);  // below the minimum of 50
  pontos(ana, 1);
  EXPECT_EQ(saldo(ana), Json({{"pontos", 50}, {"valor", 50000}, {"pode_pagar", true}}));
  EXPECT_EQ(saldo(bento), Json({{"pontos", -5}, {"valor", 0}, {"pode_pagar", false}}));
  EXPECT_EQ(saldo(1)["pode_pagar"], false);  // the final consumer
  EXPECT_EQ(saldo(999), Json({{"pontos", 0}, {"valor", 0}, {"pode_pagar", false}}));
}

// The bound itself is accepted and one more is refused: 100 000 000 Kz are 10000000000 in
// hundredths.
TEST_F(Fidelizacao, ValoresEnormesRecusadosESaldoSaturado) {
  const std::string acima = "O valor do ponto e a compra por ponto não podem passar de 100 000 000 Kz.";
  struct Caso {
    Json params;
    std::string erro;
  } casos[] = {
      {{{"valor_ponto", 10'000'000'001}}, acima},
      {{{"compra_por_ponto", INT64_MAX}}, acima},
  };
  for (const auto& k : casos) EXPECT_EQ(loja.erro("fidelizacao.configGuardar", k.params), k.erro) << k.params;
  EXPECT_EQ(loja.chamar("fidelizacao.config"), kPadrao);
  loja.chamar("fidelizacao.configGuardar", {{"valor_ponto", 10'000'000'000}, {"compra_por_ponto", 10'000'000'000}});

  // Settings stored before the bound existed: the value saturates.
  pontos(ana, 50);
  // Stored directly because configGuardar would refuse it. 50 times the largest int64_t overflows,
  // so the worth stops at INT64_MAX. The fields left out take their defaults, which is why 50
  // points reach the minimum.
  db::gravar_config(loja.pool(), "fidelizacao", R"({"ativa":true,"valor_ponto":9223372036854775807})");
  EXPECT_EQ(loja.chamar("fidelizacao.saldo", {{"entidade_id", ana}}),
            Json({{"pontos", 50}, {"valor", INT64_MAX}, {"pode_pagar", true}}));
}

// Adjustments work with loyalty inactive, as it is throughout this test, and may take the balance
// below zero: 50 less 70 gives -20. The reason is trimmed before it is measured and stored, so "
// ab  " counts as two letters, which are too few.
TEST_F(Fidelizacao, Ajustar) {
  auto ajuste = [](int64_t e, int64_t p, const char* motivo) {
    return Json{{"entidade_id", e}, {"pontos", p}, {"motivo", motivo}};
  };
  EXPECT_EQ(loja.chamar("fidelizacao.ajustar", ajuste(ana, 50, " Campanha ")), Json({{"saldo", 50}}));
  EXPECT_EQ(loja.chamar("fidelizacao.ajustar", ajuste(ana, -70, "Erro")), Json({{"saldo", -20}}));
  auto c = loja.pool().obter();
  EXPECT_EQ(c.linhas("SELECT detalhe FROM auditoria WHERE acao = 'PONTOS' ORDER BY id"),
            Json({{{"detalhe", "Ana Lopes: +50 pontos (Campanha)"}}, {{"detalhe", "Ana Lopes: -70 pontos (Erro)"}}}));
  EXPECT_EQ(*c.linha("SELECT documento_id, tipo, valor, descricao, utilizador_id FROM fidelizacao_movimentos "
                     "ORDER BY id LIMIT 1"),
            Json({{"documento_id", nullptr}, {"tipo", "AJUSTE"}, {"valor", 0}, {"descricao", "Campanha"},
                  {"utilizador_id", 1}}));

  struct Caso {
    Json params;
    const char* erro;
  } casos[] = {
      {ajuste(ana, 0, "Campanha"), "Indique os pontos a somar (positivos) ou a retirar (negativos)."},
      {ajuste(ana, 5, "  ab  "), "Indique o motivo do ajuste."},
      {ajuste(1, 5, "Campanha"), "O consumidor final não acumula pontos."},
      {ajuste(fornecedor, 5, "Campanha"), "Cliente não encontrado."},
      {ajuste(999, 5, "Campanha"), "Cliente não encontrado."},
  };
  for (const auto& k : casos) EXPECT_EQ(loja.erro("fidelizacao.ajustar", k.params), k.erro) << k.params;
  // The five refused calls must leave neither a movement nor an audit entry; the two of each come
  // from the adjustments above.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM fidelizacao_movimentos"), 2);
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'PONTOS'"), 2);
  // An entity of type A is accepted as a customer, unlike the supplier of type F.
  EXPECT_EQ(loja.chamar("fidelizacao.ajustar", ajuste(bento, 3, "Oferta")), Json({{"saldo", 3}}));

  loja.entrar_com({"relatorios.ver"});
  EXPECT_EQ(loja.erro("fidelizacao.ajustar", ajuste(ana, 5, "Campanha")), "Sem permissão para esta operação.");
}

TEST_F(Fidelizacao, MovimentosEClientes) {
  auto c = loja.pool().obter();
  // One row a second from 00:00:01 to 00:20:00, each a point earned on 1000. With the redemption
  // below that makes 1201 rows, more than the 1000 the listing returns.
  c.executar(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
      "INSERT INTO fidelizacao_movimentos (entidade_id, data_hora, tipo, pontos, valor, utilizador_id) "
      "SELECT ?, printf('2025-01-01T00:%02d:%02d', i / 60, i % 60), 'GANHO', 1, 1000, 1 FROM n",
      {ana});
  pontos(ana, -30, "RESGATE", 30000, "2025-02-01T00:00:00");
  pontos(bento, 2000, "GANHO", 50000, "2025-02-02T00:00:00");
  const Json movs = loja.chamar("fidelizacao.movimentos", {{"entidade_id", ana}});
  ASSERT_EQ(movs.size(), 1000u);
  // Newest first: the redemption of February, then row 1200, whose time is 1200 / 60 = 20 minutes
  // and 0 seconds.
  EXPECT_EQ(movs[0]["tipo"], "RESGATE");
  EXPECT_EQ(movs[0]["numero_doc"], nullptr);
  EXPECT_EQ(movs[1]["utilizador"], "Administrador");
  EXPECT_EQ(movs[1]["data_hora"], "2025-01-01T00:20:00");

  const Json todos = loja.chamar("fidelizacao.clientes", {{"q", nullptr}});
  ASSERT_EQ(todos.size(), 2u);  // the supplier and the final consumer have no movements
  EXPECT_EQ(todos[0], Json({{"id", bento}, {"nome", "Bento Cruz"}, {"nif", "500333444"}, {"telefone", "923000000"},
                            {"saldo", 2000}, {"ganhos", 2000}, {"gastos", 0}, {"compras", 50000},
                            {"ultimo", "2025-02-02T00:00:00"}}));
  // 1200 earned less 30 spent. gastos shows spent points as a positive number, and compras adds
  // the value of the earnings alone, 1200 times 1000, without the 30000 redeemed.
  EXPECT_EQ(todos[1]["saldo"], 1170);
  EXPECT_EQ(todos[1]["gastos"], 30);
  EXPECT_EQ(todos[1]["compras"], 1200000);
  struct Caso {
    Json q;
    size_t n;
  } casos[] = {{" lopes ", 1}, {"500333", 1}, {"Zé", 0}, {"", 2}};
  // The search ignores case and outer blanks and looks in the name and the nif; an empty text
  // filters nothing.
  for (const auto& k : casos) EXPECT_EQ(loja.chamar("fidelizacao.clientes", {{"q", k.q}}).size(), k.n) << k.q;

  loja.entrar_com({"vendas.fatura"});
  EXPECT_EQ(loja.erro("fidelizacao.clientes"), "Sem permissão para esta operação.");
  EXPECT_EQ(loja.erro("fidelizacao.movimentos", {{"entidade_id", ana}}), "Sem permissão para esta operação.");
  // A user with vendas.fatura may see a customer's balance, though not the movements or the list.
  EXPECT_EQ(loja.chamar("fidelizacao.saldo", {{"entidade_id", ana}})["pontos"], 1170);
}

}  // namespace
}  // namespace mercalo

/*
 * Takes a workstation's till through opening, sales, vouchers and closing, by way of the caixa
 * calls. The cash expected is the opening float plus cash takings and entries, less what went out;
 * closing sets it against the cash counted, gives the session a Z number and writes an audit row.
 * Vouchers and closes need an open session, so tests usually open one first. Where a call could
 * not bring about the state wanted, such as a failing write or amounts out of bounds, triggers and
 * direct SQL do. Amounts are in cêntimos, while the keys of a count are notes and coins in Kz.
 */
#include <gtest/gtest.h>

#include "apoio/sqlite_de_teste.h"
#include "apoio/emissao_de_teste.h"
#include "core/dinheiro.h"
#include "state/posto.h"

namespace mercalo {
namespace {

using L = teste::LojaDeEmissao;

class CaixaDoPosto : public ::testing::Test {
 protected:
  teste::LojaDeEmissao loja;
  // 8 772 cêntimos at 14 % VAT make a sale of exactly 100 Kz.
  int64_t artigo_de_cem = loja.pool().obter().inserir(
      "INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1) VALUES ('CEM', 'Cesta', 1, 8772)");
  // The article is put in stock at warehouse 1 so that the sales below have something to draw on.
  void SetUp() override {
    loja.pool().obter().executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, 1, 100)",
                                 {artigo_de_cem});
  }

  Json abrir(int64_t valor_inicial) { return loja.chamar("caixa.abrir", {{"valor_inicial", valor_inicial}}); }
  // One unit of the article in an invoice-receipt paid with the one payment line.
  Json vender(int64_t artigo, const Json& pagamento) {
    // The payment must cover the total of one unit with VAT, as the callers work out: 10000 for
    // the article of this fixture, 1140 for the rice.
    Json pedido = {{"tipo", "FR"}, {"linhas", Json::array({L::linha(artigo, 1)})}};
    pedido["pagamentos"] = Json::array({pagamento});
    return loja.emitir(pedido)["documento"];
  }
  // A query without a value gives -1, which no count can be mistaken for; a MAX over no rows is
  // such a case.
  int64_t contar(const std::string& sql) { return loja.pool().obter().inteiro(sql).value_or(-1); }
};

// Annulling the invoice must take it out of both sums: the cash expected goes from 510000 back to
// the float of 500000, and the total sold to 0.
TEST_F(CaixaDoPosto, VendaAnuladaNaoContaNoCaixa) {
  abrir(500000);
  Json venda = vender(artigo_de_cem, L::pagamento("NU", 10000));
  EXPECT_EQ(loja.chamar("caixa.estado")["numerario_esperado"], 510000);
  loja.chamar("documentos.anular", {{"id", venda["id"]}, {"motivo", "Engano na venda"}});
  Json e = loja.chamar("caixa.estado");
  EXPECT_EQ(e["numerario_esperado"], 500000);
  EXPECT_EQ(e["total_vendido"], 0);
}

TEST_F(CaixaDoPosto, DiaCompletoAbrirVenderValeEFechoPorNotas) {
  Json r = abrir(500000);
  const int64_t sessao = r["sessao"]["id"];
  EXPECT_EQ(r["sessao"]["estado"], "ABERTA");
  EXPECT_EQ(r["numerario_esperado"], 500000);
  // While the session is open there is no count to compare, so the comparison is empty.
  EXPECT_EQ(r["conferencia"], Json::array());

  Json venda = vender(artigo_de_cem, L::pagamento("NU", 10000));
  ASSERT_EQ(venda["total"], 10000);
  EXPECT_EQ(venda["caixa_sessao_id"], sessao);

  // When lines are given, the voucher's value is their sum, 2000 + 1000, and the 999 sent beside
  // them is ignored.
  Json vale = loja.chamar("caixa.movimento", {{"tipo", "SAIDA"},
                                              {"valor", 999},
                                              {"beneficiario", "  João  "},
                                              {"linhas",
                                               {{{"descricao", " Água "}, {"rubrica", "Despesas "}, {"valor", 2000}},
                                                {{"descricao", "Pão"}, {"rubrica", " Despesas"}, {"valor", 1000}}}}});
  Json mov = loja.chamar("caixa.movimentoObter", {{"id", vale["movimento_id"]}});
  // The voucher is described by its first line and the number of the others. It takes the lines'
  // heading because both are the same once trimmed, and cash is the mode when none is sent.
  EXPECT_EQ(mov["descricao"], "Água e mais 1");
  EXPECT_EQ(mov["valor"], 3000);
  EXPECT_EQ(mov["rubrica"], "Despesas");
  EXPECT_EQ(mov["beneficiario"], "João");
  EXPECT_EQ(mov["modo"], "Numerário");
  EXPECT_EQ(mov["linhas"], Json::parse(R"([{"descricao":"Água","rubrica":"Despesas","valor":2000},
                                           {"descricao":"Pão","rubrica":"Despesas","valor":1000}])"));

  Json e = loja.chamar("caixa.estado");
  EXPECT_EQ(e["numerario_esperado"], 507000);  // 5 000 + 100 − 30 Kz
  EXPECT_EQ(e["documentos"], 1);
  EXPECT_EQ(e["total_vendido"], 10000);
  EXPECT_EQ(e["saidas"], 3000);
  EXPECT_EQ(e["artigos"][0]["referencia"], "CEM");
  EXPECT_EQ(e["cego"], false);

  // The count gives 5000 + 50 + 20 = 5070 Kz, or 507000 cêntimos, and wins over the valor_contado
  // of 1. The key " +50 " is read as the number 50, and the coin counted zero times is dropped
  // from what is kept.
  Json f = loja.chamar("caixa.fechar", {{"contagem", {{"5000", 1}, {" +50 ", 1}, {"20", 1}, {"1", 0}}},
                                        {"valor_contado", 1},
                                        {"observacoes", "  "}});
  EXPECT_EQ(f["sessao"]["estado"], "FECHADA");
  EXPECT_EQ(f["sessao"]["numero_z"], 1);
  EXPECT_EQ(f["sessao"]["valor_contado"], 507000);
  EXPECT_EQ(f["sessao"]["contagem"], Json::parse(R"({"20":1,"50":1,"5000":1})"));
  EXPECT_TRUE(f["sessao"]["observacoes"].is_null());
  EXPECT_EQ(f["conferencia"], Json::parse(R"([{"codigo":"NU","descricao":"Numerário","esperado":507000,
                                              "contado":507000,"diferenca":0}])"));
  // The stored text is compared as well, because the call returns the count already parsed: its
  // keys are normalised and in order.
  EXPECT_EQ(loja.pool().obter().texto("SELECT contagem FROM caixa_sessoes WHERE id = ?", {sessao}),
            R"({"20":1,"50":1,"5000":1})");
  EXPECT_EQ(loja.pool().obter().texto("SELECT detalhe FROM auditoria WHERE acao = 'FECHO_CAIXA'"),
            "Z n.º 1 (sessão 1): contado 5070.00, diferença 0.00");
  // Once closed, the workstation has no till: the state is null, and a second close or a voucher
  // is refused.
  EXPECT_TRUE(loja.chamar("caixa.estado").is_null());
  EXPECT_EQ(loja.erro("caixa.fechar", {{"valor_contado", 0}}), "Não há caixa aberto.");
  EXPECT_EQ(loja.erro("caixa.movimento", {{"tipo", "ENTRADA"}, {"valor", 1}, {"descricao", "x"}}),
            "Não há caixa aberto.");

  // The next session of the workstation takes the next Z number; a sale now carries no session.
  EXPECT_TRUE(vender(artigo_de_cem, L::pagamento("NU", 10000))["caixa_sessao_id"].is_null());
  abrir(0);
  EXPECT_EQ(loja.chamar("caixa.fechar", {{"valor_contado", 0}})["sessao"]["numero_z"], 2);
  Json lista = loja.chamar("caixa.sessoes");
  ASSERT_EQ(lista.size(), 2u);
  // The newest session comes first, so this is the earlier one. Its total stays at 10000: the sale
  // made between the two sessions was not added to it.
  EXPECT_EQ(lista[1]["total_vendido"], 10000);
}

TEST_F(CaixaDoPosto, FechoSemRegistoDeAuditoriaNaoFicaFeito) {
  abrir(1000);
  // The audit row fails to be written: the close must not stay behind without it.
  teste::mudar_esquema_pelo_teste(loja.pool(),
      "CREATE TRIGGER falha_fecho BEFORE INSERT ON auditoria WHEN NEW.acao = 'FECHO_CAIXA' "
      "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
  // The text comes from the database, so the test asks for an error of whatever wording.
  EXPECT_NE(loja.erro("caixa.fechar", {{"valor_contado", 1000}}), "");
  // The session is open again and without a Z number, so closing, numbering and auditing stand or
  // fall together.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM caixa_sessoes WHERE estado = 'ABERTA' AND numero_z IS NULL"), 1);

  loja.pool().obter().executar("DROP TRIGGER falha_fecho");
  // The failed attempt used up no number: the close that succeeds is still Z 1.
  EXPECT_EQ(loja.chamar("caixa.fechar", {{"valor_contado", 1000}})["sessao"]["numero_z"], 1);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'FECHO_CAIXA'"), 1);
}

// Eight calls at once stand for people opening the same till together. Checking for an open
// session and inserting the new one must act as a single step, or two would both find none.
TEST_F(CaixaDoPosto, DuasAberturasEmSimultaneoAbremUmaSo) {
  // A few rounds, so the overlap of the openings shows on any machine.
  for (int volta = 1; volta <= 10; ++volta) {
    auto respostas = loja.rajada(8, "caixa.abrir", {{"valor_inicial", -500}});
    // The burst is summed up as each error text with its number of answers, the empty text being
    // success: exactly one opens and seven are refused.
    EXPECT_EQ(respostas, (std::map<std::string, int>{{"", 1}, {"Já existe um caixa aberto neste posto.", 7}}));
    EXPECT_EQ(contar("SELECT COUNT(*) FROM caixa_sessoes WHERE estado = 'ABERTA'"), 1);
    // The last round leaves its session open, so that the second workstation below opens while the
    // first still has a till.
    if (volta < 10) loja.chamar("caixa.fechar", {{"valor_contado", 0}});
  }
  // The float of -500 was stored as 0 each time: a negative opening value is raised to zero, not
  // refused.
  EXPECT_EQ(contar("SELECT MAX(valor_inicial) FROM caixa_sessoes"), 0);

  // Another workstation opens its own.
  definir_posto(loja.estado(), Posto{.id = 2, .descricao = "Posto#2"});
  // The workstation's row may already be there, hence the OR IGNORE.
  loja.pool().obter().executar("INSERT OR IGNORE INTO postos (id, descricao) VALUES (2, 'Posto#2')");
  EXPECT_EQ(abrir(100)["sessao"]["posto_id"], 2);
}

// Of six closes at once one succeeds, and the other five must find the till already closed.
TEST_F(CaixaDoPosto, DoisFechosEmSimultaneoNumeramEGravamUmaVez) {
  // A few rounds, so the overlap of the closes shows on any machine.
  for (int64_t z = 1; z <= 5; ++z) {
    abrir(1000);
    auto respostas = loja.rajada(6, "caixa.fechar", {{"valor_contado", 1000}});
    EXPECT_EQ(respostas, (std::map<std::string, int>{{"", 1}, {"Não há caixa aberto.", 5}}));
    // After round z the highest number is z and there are z audit rows, so no close took two
    // numbers, skipped one or was recorded twice.
    EXPECT_EQ(contar("SELECT MAX(numero_z) FROM caixa_sessoes"), z);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM auditoria WHERE acao = 'FECHO_CAIXA'"), z);
  }
}

// A key that is no number, or too large for one, is called invalid; a readable number that is no
// note or coin, such as 3000 or -5, gets another sentence. Of 9 and 30 the message names 30, which
// comes first when keys are ordered as text.
TEST_F(CaixaDoPosto, RecusasDoFechoDeixamOCaixaAberto) {
  abrir(1000);
  struct {
    Json params;
    std::string frase;
  } casos[] = {
      {{{"contagem", {{"3000", 1}}}}, "Não há notas nem moedas de 3000 Kz."},
      {{{"contagem", {{"abc", 1}}}}, "Nota ou moeda inválida: abc"},
      {{{"contagem", {{"-5", 1}}}}, "Não há notas nem moedas de -5 Kz."},
      {{{"contagem", {{"99999999999999999999", 1}}}}, "Nota ou moeda inválida: 99999999999999999999"},
      {{{"contagem", {{"9", 1}, {"30", 1}}}}, "Não há notas nem moedas de 30 Kz."},
      {{{"contagem", {{"200", -1}}}}, "As quantidades contadas não podem ser negativas."},
      {nullptr, "Indique o numerário contado (por notas e moedas ou o total)."},
      {{{"contagem", Json::object()}}, "Indique o numerário contado (por notas e moedas ou o total)."},
      {{{"valor_contado", -1}}, "O valor contado não pode ser negativo."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("caixa.fechar", c.params), c.frase) << c.params.dump();
  // The refused closes changed nothing: the session is open and has no Z number.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM caixa_sessoes WHERE estado = 'ABERTA' AND numero_z IS NULL"), 1);

  // Being allowed to make vouchers does not include closing.
  loja.entrar_com({"caixa.movimentos"});
  EXPECT_EQ(loja.erro("caixa.fechar", {{"valor_contado", 0}}), "Sem permissão para esta operação.");
}

// A count made up of zeros is a valid count of 0, unlike an empty one, which is refused as no
// count at all. Nothing is left to store, so the saved count is null.
TEST_F(CaixaDoPosto, ContagemSemNotasEModosContados) {
  abrir(0);
  vender(loja.arroz, L::pagamento("MB", 1140));
  Json f = loja.chamar("caixa.fechar", {{"contagem", {{"100", 0}}},
                                        {"contado_modos", {{"NU", 100}, {"MB", -5}, {"TB", 0}}}});
  EXPECT_EQ(f["sessao"]["valor_contado"], 0);
  EXPECT_TRUE(f["sessao"]["contagem"].is_null());
  // Cash comes from the count, so the NU entry is ignored, and the negative MB is dropped as not
  // counted. The zero for TB is a real answer and stays.
  EXPECT_EQ(f["sessao"]["contado_modos"], Json::parse(R"({"TB":0})"));
  // The modes with takings appear and so does TB, counted without any. MB was not counted, so its
  // difference is null and not the -1140 that a count of zero would give.
  EXPECT_EQ(f["conferencia"], Json::parse(R"j([
      {"codigo":"NU","descricao":"Numerário","esperado":0,"contado":0,"diferenca":0},
      {"codigo":"MB","descricao":"Multicaixa (TPA)","esperado":1140,"contado":null,"diferenca":null},
      {"codigo":"TB","descricao":"Transferência Bancária","esperado":0,"contado":0,"diferenca":0}])j"));
}

TEST_F(CaixaDoPosto, MoedaEstrangeiraPorMoedaEForaDosKwanzas) {
  // The insert sets the rate to 900 whether or not the currency is already there, so the sums
  // below do not depend on the starting data.
  loja.pool().obter().executar(
      "INSERT INTO moedas (codigo, descricao, simbolo, cambio) VALUES ('USD', 'Dólar', '$', 900) "
      "ON CONFLICT(codigo) DO UPDATE SET cambio = 900, ativo = 1");
  abrir(500000);
  vender(artigo_de_cem, L::pagamento("NU", 10000));
  // The payment is 20.00 dollars, 2000 in cents. At 900 Kz each that is 1800000 cêntimos.
  vender(loja.feijao, {{"modo", "NU"}, {"valor", 0}, {"moeda", "USD"}, {"valor_moeda", 2000}});
  Json e = loja.chamar("caixa.estado");
  EXPECT_EQ(e["moedas_estrangeiras"], Json::parse(R"([{"moeda":"USD","valor":2000,"kz":1800000}])"));
  // The total of cash takings includes the worth of the dollars, which is why the check below
  // subtracts it.
  int64_t nu_total = 0;
  for (const Json& m : e["por_modo"])
    if (m["codigo"] == "NU") nu_total = m["total"];
  // What the drawer holds in kwanzas: the float and the cash takings, less the dollars' worth.
  EXPECT_EQ(e["numerario_esperado"], 500000 + nu_total - 1800000);
}

// The refusals come one rule at a time, and the table of movements must still be empty after them.
// The type is matched exactly, so "entrada" in small letters is refused.
TEST_F(CaixaDoPosto, ValesRegrasERecusas) {
  EXPECT_EQ(loja.erro("caixa.movimento", {{"tipo", "SAIDA"}, {"valor", 1}, {"descricao", "x"}}), "Não há caixa aberto.");
  abrir(10000);
  // One line more than a voucher may have; the same list is shortened below to test the limit
  // itself.
  Json trinta_e_uma = Json::array();
  for (int i = 0; i < 31; ++i) trinta_e_uma.push_back({{"descricao", "l"}, {"valor", 1}});
  struct {
    Json params;
    std::string frase;
  } casos[] = {
      {{{"tipo", "entrada"}, {"valor", 100}, {"descricao", "x"}}, "Tipo de movimento inválido."},
      {{{"tipo", "SAIDA"}, {"linhas", trinta_e_uma}}, "No máximo 30 linhas por vale."},
      {{{"tipo", "SAIDA"}, {"linhas", {{{"descricao", " "}, {"valor", 5}}}}},
       "Cada linha precisa de uma descrição e de um valor."},
      {{{"tipo", "SAIDA"}, {"linhas", {{{"descricao", "a"}, {"valor", 0}}}}},
       "Cada linha precisa de uma descrição e de um valor."},
      {{{"tipo", "SAIDA"}, {"valor", 0}, {"descricao", "x"}}, "Indique o valor e a descrição."},
      {{{"tipo", "SAIDA"}, {"valor", 10}, {"descricao", "  "}}, "Indique o valor e a descrição."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.erro("caixa.movimento", c.params), c.frase) << c.params.dump();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM caixa_movimentos"), 0);

  // Without one line there are exactly 30, which is accepted, and each is worth 1, so the entries
  // add up to 30.
  trinta_e_uma.erase(trinta_e_uma.begin());
  Json r = loja.chamar("caixa.movimento", {{"tipo", "ENTRADA"}, {"linhas", trinta_e_uma}});
  EXPECT_EQ(r["entradas"], 30);
  r = loja.chamar("caixa.movimento",
                  {{"tipo", "SAIDA"},
                   {"linhas", {{{"descricao", "a"}, {"rubrica", "X"}, {"valor", 5}}, {{"descricao", "b"}, {"valor", 5}}}}});
  // The lines have different headings, one of them none, so the voucher as a whole gets none.
  EXPECT_TRUE(r["movimentos"].back()["rubrica"].is_null());
  r = loja.chamar("caixa.movimento", {{"tipo", "SAIDA"}, {"valor", 700}, {"descricao", "Cartão"}, {"modo", "MB"}});
  EXPECT_EQ(r["movimentos"].back()["modo_codigo"], "MB");
  // The card voucher of 700 is recorded but takes no cash from the drawer, so it is left out of
  // the outgoings and of the cash expected: 10000 + 30 - 10 = 10020.
  EXPECT_EQ(r["saidas"], 10);
  EXPECT_EQ(r["numerario_esperado"], 10000 + 30 - 10);

  // This permission does not cover vouchers, but the reads and the opening below get past it and
  // fail for reasons of their own.
  loja.entrar_com({"pos.fecho_caixa"});
  EXPECT_EQ(loja.erro("caixa.movimento", {{"tipo", "SAIDA"}, {"valor", 1}, {"descricao", "x"}}),
            "Sem permissão para esta operação.");
  EXPECT_EQ(loja.erro("caixa.movimentoObter", {{"id", 999}}), "Registo não encontrado.");
  EXPECT_EQ(loja.erro("caixa.obter", {{"id", 999}}), "Registo não encontrado.");
  EXPECT_EQ(loja.erro("caixa.abrir"), "Parâmetros inválidos: missing field `valor_inicial`");
}

TEST_F(CaixaDoPosto, FechoCegoEscondeOsTotaisAteAoFecho) {
  // The blind close is an option of the workstation, so it is set there before the till is opened.
  definir_posto(loja.estado(), Posto{.id = 1, .descricao = "Posto#1", .opcoes = {{"fecho_cego", true}}});
  abrir(5000);
  vender(artigo_de_cem, L::pagamento("NU", 10000));
  EXPECT_EQ(loja.chamar("caixa.estado")["cego"], false);  // the administrator sees the totals

  // The till stays open while the user changes; the same session now has its totals hidden.
  loja.entrar_com({"caixa.movimentos", "pos.fecho_caixa"});
  Json e = loja.chamar("caixa.estado");
  EXPECT_EQ(e["cego"], true);
  // Hidden amounts are null and not 0, which would look like a till without sales. The number of
  // documents is still shown.
  EXPECT_TRUE(e["numerario_esperado"].is_null());
  EXPECT_TRUE(e["total_vendido"].is_null());
  EXPECT_TRUE(e["por_modo"][0]["total"].is_null());
  EXPECT_EQ(e["artigos"], Json::array());
  EXPECT_EQ(e["documentos"], 1);

  Json f = loja.chamar("caixa.fechar", {{"valor_contado", 15000}});
  // Once closed there is nothing left to hide, so the answer shows 5000 + 10000 = 15000. The
  // session's own field still records that the close was made blind.
  EXPECT_EQ(f["cego"], false);
  EXPECT_EQ(f["sessao"]["cego"], 1);
  EXPECT_EQ(f["numerario_esperado"], 15000);
  EXPECT_EQ(f["conferencia"][0]["diferenca"], 0);
}

TEST_F(CaixaDoPosto, SessoesAte200MaisRecentesPrimeiro) {
  auto c = loja.pool().obter();
  // The first two rows get the later opening time and the other 199 the earlier one, which tells
  // order by time apart from order by id. With one row over the limit, the oldest time with the
  // lowest id drops out.
  for (int i = 0; i < 201; ++i)
    c.executar(
        "INSERT INTO caixa_sessoes (posto_id, utilizador_id, aberta_em, estado) VALUES (1, 1, ?, 'FECHADA')",
        {i < 2 ? std::string("2025-03-09T08:00:00") : "2025-01-01T08:00:00"});
  Json lista = loja.chamar("caixa.sessoes");
  ASSERT_EQ(lista.size(), 200u);
  EXPECT_EQ(lista[0]["id"], 2);  // the same opening time: the higher id first
  EXPECT_EQ(lista[1]["id"], 1);
  EXPECT_EQ(lista[2]["id"], 201);
  EXPECT_EQ(lista[0]["utilizador"], loja.pool().obter().texto("SELECT nome FROM utilizadores WHERE id = 1"));
}

// Every amount of the till is within the money bounds: a larger one is
// refused, naming its field, before anything is written.
TEST_F(CaixaDoPosto, ValoresForaDosLimitesRecusadosSemGravar) {
  const std::string fora = "entre \u221290\u00a0071\u00a0992\u00a0547\u00a0409,92 e 90\u00a0071\u00a0992\u00a0547\u00a0409,92 Kz.";
  // One cêntimo over the bound tests the edge, and INT64_MAX tests that the check itself does no
  // sum that overflows.
  const int64_t acima = kCentimosMaximos + 1;
  const struct {
    const char* metodo;
    Json params;
    std::string erro;
  } antes_de_abrir[] = {
      {"caixa.abrir", {{"valor_inicial", INT64_MAX}}, "Valor inválido em valor inicial: " + fora},
      {"caixa.abrir", {{"valor_inicial", acima}}, "Valor inválido em valor inicial: " + fora},
  };
  for (const auto& c : antes_de_abrir) EXPECT_EQ(loja.erro(c.metodo, c.params), c.erro) << c.params;
  EXPECT_EQ(contar("SELECT COUNT(*) FROM caixa_sessoes"), 0);

  // The bound itself is accepted as a float, so the limit is inclusive.
  abrir(kCentimosMaximos);
  const struct {
    const char* metodo;
    Json params;
    std::string erro;
  } casos[] = {
      {"caixa.movimento", {{"tipo", "ENTRADA"}, {"valor", INT64_MAX}, {"descricao", "Reforço"}},
       "Valor inválido em valor: " + fora},
      {"caixa.movimento",
       {{"tipo", "SAIDA"}, {"linhas", {{{"descricao", "Água"}, {"valor", acima}}}}},
       "Valor inválido em valor: " + fora},
      // Two lines within the bounds whose sum is not.
      {"caixa.movimento",
       {{"tipo", "SAIDA"},
        {"linhas", {{{"descricao", "Água"}, {"valor", kCentimosMaximos}}, {{"descricao", "Pão"}, {"valor", 1}}}}},
       "O total do vale passa o valor máximo."},
      {"caixa.fechar", {{"valor_contado", INT64_MAX}}, "Valor inválido em valor contado: " + fora},
      {"caixa.fechar", {{"contado_modos", {{"MB", INT64_MAX}}}}, "Valor inválido em contado modos: " + fora},
      {"caixa.fechar", {{"contagem", {{"5000", INT64_MAX}}}},
       "Valor inválido em contagem: entre -1000000000000 e 1000000000000."},
  };
  // The two lines pass one by one, so their sum needs a check of its own. In a count the limit is
  // on the number of notes and not on money, hence the different sentence.
  for (const auto& c : casos) EXPECT_EQ(loja.erro(c.metodo, c.params), c.erro) << c.metodo << c.params;
  EXPECT_EQ(contar("SELECT COUNT(*) FROM caixa_movimentos"), 0);
  // The till opened above is still open: none of the refused closes went through.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM caixa_sessoes WHERE estado = 'ABERTA'"), 1);

  // At the bound the expected cash adds up exactly.
  loja.chamar("caixa.movimento", {{"tipo", "SAIDA"}, {"valor", 1}, {"descricao", "Troco"}});
  EXPECT_EQ(loja.chamar("caixa.estado")["numerario_esperado"], kCentimosMaximos - 1);
}

// A till written before the bounds existed: its summary saturates at the end
// of the range, never overflows.
TEST_F(CaixaDoPosto, CaixaEnormeDeAntesNaoTransbordaOEsperado) {
  const int64_t sessao = abrir(0)["sessao"]["id"];
  auto c = loja.pool().obter();
  // Opening with this value would be refused, so it is written straight into the table, as are the
  // movements below.
  c.executar("UPDATE caixa_sessoes SET valor_inicial = ? WHERE id = ?", {INT64_MAX, sessao});
  for (const char* tipo : {"ENTRADA", "ENTRADA", "SAIDA"})
    c.executar("INSERT INTO caixa_movimentos (sessao_id, data_hora, tipo, valor, descricao) VALUES (?, "
               "'2025-03-07T10:00:00', ?, ?, 'Enorme')",
               {sessao, std::string(tipo), INT64_MAX});
  const Json e = loja.chamar("caixa.estado");
  // Two entries of INT64_MAX stop at INT64_MAX instead of wrapping to a negative. Float plus
  // entries stops there too, and taking away the outgoing INT64_MAX leaves 0.
  EXPECT_EQ((Json{e["entradas"], e["saidas"], e["numerario_esperado"]}), (Json{INT64_MAX, INT64_MAX, 0}));
  // The amount counted now has to respect the bound, and with it such a till can still be closed.
  const Json f = loja.chamar("caixa.fechar", {{"valor_contado", kCentimosMaximos}});
  EXPECT_EQ(f["sessao"]["estado"], "FECHADA");
}

}  // namespace
}  // namespace mercalo

/*
 * Checks promotion rules and coupons from saving to use at the till. Rules are saved through
 * `promocoes.regraGuardar`, then `promocoes.calcular` takes a cart of articles and quantities and
 * gives each line a discount percentage and the name of the rule behind it, the best one where
 * several apply. Results depend on the rules saved so far in the test and on the clock, which the
 * fixture sets back when it ends. The conversion of a percentage into an amount is tested apart,
 * as a plain function with no shop.
 */
#include <gtest/gtest.h>

#include "apoio/catalogo_de_teste.h"
#include "apoio/loja_de_teste.h"
#include <cmath>
#include <cstdint>

#include "core/relogio.h"
#include "services/catalogo/promocoes_preco.h"

namespace mercalo {
namespace {

// Beans and pasta share a family and rice is outside it, so a family rule can be told from one for
// an article or for everything.
class Promocoes : public ::testing::Test {
 protected:
  teste::LojaDeTeste loja;
  int64_t arroz = 0, feijao = 0, massa = 0, familia = 0;

  void SetUp() override {
    loja.entrar_como_admin();
    auto c = loja.pool().obter();
    familia = c.inserir("INSERT INTO familias (descricao) VALUES ('Mercearia')");
    arroz = teste::inserir_artigo(c, "ARZ", "Arroz");
    feijao = teste::inserir_artigo(c, "FEI", "Feijão");
    massa = teste::inserir_artigo(c, "MAS", "Massa");
    c.executar("UPDATE artigos SET familia_id = ? WHERE id IN (?, ?)", {familia, feijao, massa});
  }
  // HorasDiasEDatas moves the clock, which is not part of the fixture and would stay moved for the
  // next test.
  ~Promocoes() override { relogio::fixar_local(teste::kAgoraDeTeste); }

  // Saves through the call, so the rule passes the same checks and normalising as one typed by a
  // user, and returns its id.
  int64_t regra(Json p) { return loja.chamar("promocoes.regraGuardar", p)["id"]; }

  // The discount and rule name of each line of a cart.
  Json calcular(Json linhas) {
    // Each pair is [percentage, rule name]; a line that no rule reaches gives [0.0, null].
    Json r = Json::array();
    for (const auto& l : loja.chamar("promocoes.calcular", {{"linhas", linhas}}))
      r.push_back(Json::array({l["desconto"], l["regra"]}));
    return r;
  }
  // Lines carry no price: the rules work on quantities alone and answer in percentages.
  Json linha(int64_t artigo, double q) { return {{"artigo_id", artigo}, {"quantidade", q}}; }
};

TEST_F(Promocoes, LevePagueSobreOTotalDoArtigo) {
  regra({{"descricao", "Leve 3 pague 2"}, {"tipo", "LEVE_PAGUE"}, {"artigo_id", arroz}, {"leve", 3}, {"pague", 2}});
  // The free units are spread over the whole quantity as a percentage, kept to four decimals. Each
  // full group of 3 frees one unit: 3 units give 1/3 = 33.3333, 4 still give one free, 1/4 = 25,
  // and 7 hold two groups, 2/7 = 28.5714.
  struct Caso {
    Json linhas;
    Json esperado;
  } casos[] = {
      {{linha(arroz, 2)}, {{0.0, nullptr}}},
      {{linha(arroz, 3)}, {{33.3333, "Leve 3 pague 2"}}},
      {{linha(arroz, 4)}, {{25.0, "Leve 3 pague 2"}}},
      {{linha(arroz, 7)}, {{28.5714, "Leve 3 pague 2"}}},
      // Two lines of one article count together.
      {{linha(arroz, 2), linha(arroz, 1)}, {{33.3333, "Leve 3 pague 2"}, {33.3333, "Leve 3 pague 2"}}},
      {{linha(feijao, 3), linha(arroz, 3)}, {{0.0, nullptr}, {33.3333, "Leve 3 pague 2"}}},
      {Json::array(), Json::array()},
  };
  for (const auto& c : casos) EXPECT_EQ(calcular(c.linhas), c.esperado) << c.linhas;
}

// A return line of the family must not turn the family total to zero or
// below and so make another line free.
TEST_F(Promocoes, TotalDoAmbitoNuloOuNegativoNaoDaDesconto) {
  regra({{"descricao", "Família 3x2"}, {"tipo", "LEVE_PAGUE"}, {"familia_id", familia}, {"leve", 3}, {"pague", 2}});
  // Covers the test's time of day, so it gives 5 % whenever the family total is above zero. A line
  // left with nothing therefore shows that the total stopped this rule too.
  regra({{"descricao", "Sempre"}, {"tipo", "HORARIO"}, {"familia_id", familia}, {"hora_inicio", "00:00"},
         {"hora_fim", "23:59"}, {"desconto_pct", 5}});
  // Family totals by case are -1, 0, 3 and 2. A total of 3 frees one unit in three, 33.3333 %, for
  // the beans; a total of 2 does not fill a group, which leaves the 5 % rule.
  struct Caso {
    Json linhas;
    Json esperado;
  } casos[] = {
      {{linha(feijao, 1), linha(massa, -2)}, {{0.0, nullptr}, {0.0, nullptr}}},
      {{linha(feijao, 2), linha(massa, -2)}, {{0.0, nullptr}, {0.0, nullptr}}},
      // The returned article's own total is below 1: take-N-pay-M skips it.
      {{linha(feijao, 4), linha(massa, -1)}, {{33.3333, "Família 3x2"}, {5.0, "Sempre"}}},
      {{linha(feijao, 1), linha(massa, 1)}, {{5.0, "Sempre"}, {5.0, "Sempre"}}},
  };
  for (const auto& c : casos) EXPECT_EQ(calcular(c.linhas), c.esperado) << c.linhas;
}

TEST(PrecoDasPromocoes, DescontoNuncaPassaOValorDaLinha) {
  // The percentage is held between 0 and 100, and one that is not a number counts as 0. A negative
  // value, as on a return, gets a discount of its own sign, never larger than itself. The last two
  // rows guard the ends of the integer range: as a double, INT64_MAX becomes 2^63, one more than
  // int64_t can hold, so 100 % must give back the value exactly.
  struct Caso {
    int64_t valor;
    double pct;
    int64_t desconto;
  } casos[] = {
      {1000, 10, 100},
      {1000, 33.3333, 333},
      {1000, 100, 1000},
      {1000, 150, 1000},
      {1000, -5, 0},
      {1000, std::nan(""), 0},
      {0, 50, 0},
      {-1000, 10, -100},
      {-1000, 250, -1000},
      {INT64_MAX, 100, INT64_MAX},
      {INT64_MIN, 100, INT64_MIN},
  };
  for (const auto& c : casos)
    EXPECT_EQ(servicos::desconto_da_linha(c.valor, c.pct), c.desconto) << c.valor << " " << c.pct;
}

TEST_F(Promocoes, QuantidadeFamiliaETodos) {
  regra({{"descricao", "Família"}, {"tipo", "QUANTIDADE"}, {"familia_id", familia}, {"quantidade_min", 10},
         {"desconto_pct", 10}});
  // With neither article nor family, a rule covers every article.
  regra({{"descricao", "Tudo"}, {"tipo", "QUANTIDADE"}, {"quantidade_min", 1}, {"desconto_pct", 10}});
  regra({{"descricao", "Massa"}, {"tipo", "QUANTIDADE"}, {"artigo_id", massa}, {"quantidade_min", 5},
         {"desconto_pct", 12.5}});
  // The first total is 9.9999999995, short of 10 by less than rounding noise, and still meets the
  // minimum; 9.99 does not, and the beans fall back to the rule for everything. Pasta takes 12.5
  // because the highest percentage wins, whatever the order of saving.
  struct Caso {
    Json linhas;
    Json esperado;
  } casos[] = {
      // The family total reaches the minimum; equal percentages keep the older rule.
      {{linha(feijao, 4.9999999995), linha(massa, 5)}, {{10.0, "Família"}, {12.5, "Massa"}}},
      {{linha(feijao, 4.99), linha(massa, 5)}, {{10.0, "Tudo"}, {12.5, "Massa"}}},
      {{linha(arroz, 0.5)}, {{0.0, nullptr}}},
      {{linha(arroz, 1)}, {{10.0, "Tudo"}}},
  };
  for (const auto& c : casos) EXPECT_EQ(calcular(c.linhas), c.esperado) << c.linhas;

  // A percentage written past the form's bounds: above 100 counts as 100, a
  // negative one never wins.
  auto c = loja.pool().obter();
  // Written straight into the table because the save call refuses a percentage above 100.
  c.executar("UPDATE promocao_regras SET desconto_pct = 150 WHERE descricao = 'Massa'");
  c.executar("UPDATE promocao_regras SET desconto_pct = -5 WHERE descricao = 'Tudo'");
  // Rice is reached only by the rule at -5, so it ends with no rule at all and is not made dearer.
  EXPECT_EQ(calcular({linha(massa, 5), linha(arroz, 1)}), Json({{100.0, "Massa"}, {0.0, nullptr}}));
}

TEST_F(Promocoes, HorasDiasEDatas) {
  regra({{"descricao", "Manhã"}, {"tipo", "HORARIO"}, {"hora_inicio", "08:00"}, {"hora_fim", "12:00"},
         {"desconto_pct", 5}, {"artigo_id", arroz}});
  // Days are numbered from Monday as 1, so 6 and 7 are Saturday and Sunday.
  regra({{"descricao", "Fim de semana"}, {"tipo", "HORARIO"}, {"hora_inicio", "00:00"}, {"hora_fim", "23:59"},
         {"dias_semana", "6, 7"}, {"desconto_pct", 7}, {"artigo_id", feijao}});
  // Starts later than it ends. At 23:30 below no line gets its 50 %, so such hours do not wrap
  // past midnight.
  regra({{"descricao", "Noite"}, {"tipo", "HORARIO"}, {"hora_inicio", "22:00"}, {"hora_fim", "02:00"},
         {"desconto_pct", 50}});
  // Typed without the leading zero: kept as 09:00, so it still applies at 09:30.
  regra({{"descricao", "Nove"}, {"tipo", "HORARIO"}, {"hora_inicio", " 9:00 "}, {"hora_fim", "9:45"},
         {"desconto_pct", 3}, {"artigo_id", massa}});
  regra({{"descricao", "Até hoje"}, {"tipo", "QUANTIDADE"}, {"quantidade_min", 1}, {"desconto_pct", 1},
         {"data_fim", "2025-03-07"}});
  // At 90 % it would beat any other rule for rice, so the lower figures on the 7th prove that it
  // has not begun.
  regra({{"descricao", "Amanhã"}, {"tipo", "QUANTIDADE"}, {"quantidade_min", 1}, {"desconto_pct", 90},
         {"data_inicio", "2025-03-08"}, {"artigo_id", arroz}});
  EXPECT_EQ(loja.pool().obter().texto("SELECT hora_inicio || '-' || hora_fim FROM promocao_regras WHERE descricao = 'Nove'"),
            "09:00-09:45");

  const Json carrinho = {linha(arroz, 1), linha(feijao, 1), linha(massa, 1)};
  // The start time is included and the end is not: 08:00:00 gives rice the 5 %, 11:59:59 still
  // does, and 12:00:00 falls back to the 1 % of "Até hoje". Likewise pasta has 3 % at 09:30 and 1
  // % at 09:45. Dates include both ends, and the weekend rule for beans is gone on Monday the
  // 10th.
  struct Caso {
    const char* agora;
    Json esperado;  // arroz, feijão, massa
  } casos[] = {
      // 7 March 2025 is a Friday.
      {"2025-03-07T08:00:00", {5.0, 1.0, 1.0}},
      {"2025-03-07T11:59:59", {5.0, 1.0, 1.0}},
      {"2025-03-07T12:00:00", {1.0, 1.0, 1.0}},
      {"2025-03-07T07:59:59", {1.0, 1.0, 1.0}},
      {"2025-03-07T09:30:00", {5.0, 1.0, 3.0}},
      {"2025-03-07T09:45:00", {5.0, 1.0, 1.0}},
      {"2025-03-07T23:30:00", {1.0, 1.0, 1.0}},
      // From the 8th the last day of "Até hoje" has passed and "Amanhã" begins.
      {"2025-03-08T10:00:00", {90.0, 7.0, 0.0}},
      {"2025-03-09T10:00:00", {90.0, 7.0, 0.0}},
      {"2025-03-10T10:00:00", {90.0, 0.0, 0.0}},
  };
  for (const auto& c : casos) {
    // The rules were saved once, under another time; each calculation must read the clock afresh.
    relogio::fixar_local(c.agora);
    Json pcts = Json::array();
    for (const auto& l : calcular(carrinho)) pcts.push_back(l[0]);
    EXPECT_EQ(pcts, c.esperado) << c.agora;
  }
  // A one-digit hour written straight into the table still means that hour.
  loja.pool().obter().executar("UPDATE promocao_regras SET hora_inicio = '9:00' WHERE descricao = 'Nove'");
  relogio::fixar_local("2025-03-07T09:30:00");
  // Compared as plain text, '9:00' sorts after '09:30' and the rule would not have started yet.
  EXPECT_EQ(calcular({linha(massa, 1)}), Json({{3.0, "Nove"}}));
}

TEST_F(Promocoes, GuardarRegra) {
  // A rule sent with both an article and a family keeps only the article. The days are stored as
  // bare digits, "135", and a blank date or hour becomes null.
  const int64_t id = regra({{"descricao", "  Dois  "}, {"tipo", "QUANTIDADE"}, {"artigo_id", arroz},
                            {"familia_id", familia}, {"quantidade_min", 2}, {"desconto_pct", 5},
                            {"dias_semana", "1, 3, 5"}, {"data_inicio", " "}, {"hora_fim", ""}});
  auto c = loja.pool().obter();
  EXPECT_EQ(*c.linha("SELECT descricao, artigo_id, familia_id, dias_semana, data_inicio, hora_fim, ativo FROM "
                     "promocao_regras WHERE id = ?",
                     {id}),
            Json({{"descricao", "Dois"}, {"artigo_id", arroz}, {"familia_id", nullptr}, {"dias_semana", "135"},
                  {"data_inicio", nullptr}, {"hora_fim", nullptr}, {"ativo", 1}}));
  // With an id the same row is changed and the same id comes back. Day names hold no digits, so
  // nothing is left of "seg, qua".
  EXPECT_EQ(regra({{"id", id}, {"descricao", "Dois"}, {"tipo", "QUANTIDADE"}, {"artigo_id", arroz}, {"quantidade_min", 3},
                   {"desconto_pct", 5}, {"dias_semana", "seg, qua"}, {"ativo", false}}),
            id);
  EXPECT_EQ(c.texto("SELECT dias_semana || '|' || ativo FROM promocao_regras WHERE id = ?", {id}), "|0");
  // Its own event row and the frame's change rows (created, then changed).
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'PROMOCAO' AND detalhe = ?",
                      {"Regra " + std::to_string(id) + ": Dois"}),
            2);
  EXPECT_EQ(c.texto("SELECT group_concat(acao, ',') FROM auditoria WHERE entidade = 'promocao_regras'"),
            "CRIAR,ALTERAR");
  auto listadas = loja.chamar("promocoes.listar")["regras"];
  ASSERT_EQ(listadas.size(), 1u);
  EXPECT_EQ(listadas[0]["artigo"], "Arroz");
  EXPECT_EQ(listadas[0]["familia"], nullptr);

  const Json horario = {{"descricao", "H"}, {"tipo", "HORARIO"}, {"desconto_pct", 5}, {"hora_fim", "12:00"}};
  // `base` is taken by value, so `horario` stays the same for each case built on it.
  auto com = [](Json base, Json extra) {
    base.update(extra);
    return base;
  };
  // The name is checked before the hours: the first case lacks both and gets the message about the
  // name. The form of an hour is checked for a quantity rule as well. `pague` has a lower bound of
  // its own: 1 for -1 satisfies N greater than M and is still refused.
  struct Caso {
    Json params;
    const char* erro;
  } casos[] = {
      {{{"descricao", "  "}, {"tipo", "HORARIO"}}, "Dê um nome à promoção (aparece no POS)."},
      {horario, "Indique as horas (início e fim) e o desconto (%)."},
      {com(horario, {{"hora_inicio", "08:00"}, {"desconto_pct", 0}}), "Indique as horas (início e fim) e o desconto (%)."},
      {com(horario, {{"hora_inicio", "08:00"}, {"desconto_pct", 100.5}}),
       "Indique as horas (início e fim) e o desconto (%)."},
      {com(horario, {{"hora_inicio", "25:00"}}), "As horas escrevem-se HH:MM (ex.: 17:00)."},
      {com(horario, {{"hora_inicio", "9h00"}}), "As horas escrevem-se HH:MM (ex.: 17:00)."},
      {com(horario, {{"hora_inicio", "09:60"}}), "As horas escrevem-se HH:MM (ex.: 17:00)."},
      {com(horario, {{"hora_inicio", "123:00"}}), "As horas escrevem-se HH:MM (ex.: 17:00)."},
      {{{"descricao", "Q"}, {"tipo", "QUANTIDADE"}, {"desconto_pct", 5}}, "Indique a quantidade mínima e o desconto (%)."},
      {{{"descricao", "Q"}, {"tipo", "QUANTIDADE"}, {"quantidade_min", 2}},
       "Indique a quantidade mínima e o desconto (%)."},
      {{{"descricao", "L"}, {"tipo", "LEVE_PAGUE"}, {"leve", 3}},
       "Leve N pague M: N tem de ser maior do que M (ex.: leve 3 pague 2)."},
      {{{"descricao", "L"}, {"tipo", "LEVE_PAGUE"}, {"leve", 2}, {"pague", 2}},
       "Leve N pague M: N tem de ser maior do que M (ex.: leve 3 pague 2)."},
      {{{"descricao", "L"}, {"tipo", "LEVE_PAGUE"}, {"leve", 1}, {"pague", -1}},
       "Leve N pague M: N tem de ser maior do que M (ex.: leve 3 pague 2)."},
      {{{"descricao", "L"}, {"tipo", "QUANTIDADE"}, {"quantidade_min", 1}, {"desconto_pct", 5}, {"hora_fim", "x"}},
       "As horas escrevem-se HH:MM (ex.: 17:00)."},
      {{{"descricao", "L"}, {"tipo", "leve_pague"}}, "Tipo de promoção inválido."},
      {{{"descricao", "L"}}, "Parâmetros inválidos: missing field `tipo`"},
  };
  for (const auto& k : casos) EXPECT_EQ(loja.erro("promocoes.regraGuardar", k.params), k.erro) << k.params;
  // Still the one rule saved at the start: no refused save left a row.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM promocao_regras"), 1);

  loja.entrar_com({"relatorios.ver"});
  EXPECT_EQ(loja.erro("promocoes.regraGuardar", com(horario, {{"hora_inicio", "08:00"}})),
            "Sem permissão para esta operação.");
  // Working out a cart needs only a session, not the permission to manage promotions, so this user
  // can still do it.
  EXPECT_EQ(loja.chamar("promocoes.calcular", {{"linhas", {linha(arroz, 1)}}}).size(), 1u);
  loja.sair();
  EXPECT_EQ(loja.erro("promocoes.calcular", {{"linhas", Json::array()}}), "Sessão inválida. Inicie sessão novamente.");
}

TEST_F(Promocoes, Cupoes) {
  auto cupao = [&](Json extra) {
    Json p = {{"codigo", "promo-10"}, {"tipo", "PCT"}, {"valor", 10}};
    p.update(extra);
    return p;
  };
  // Values that mean nothing are normalised, not refused: a minimum of -5 becomes 0, and a maximum
  // of 0 uses becomes null, since kept as 0 it would read as a coupon already spent.
  const int64_t id = loja.chamar("promocoes.cupaoGuardar", cupao({{"valor_minimo", -5}, {"utilizacoes_max", 0},
                                                                  {"descricao", "  "}}))["id"];
  auto c = loja.pool().obter();
  EXPECT_EQ(*c.linha("SELECT codigo, descricao, valor_minimo, utilizacoes_max, utilizacoes FROM cupoes WHERE id = ?",
                     {id}),
            Json({{"codigo", "PROMO-10"}, {"descricao", nullptr}, {"valor_minimo", 0}, {"utilizacoes_max", nullptr},
                  {"utilizacoes", 0}}));
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE acao = 'CUPAO' AND detalhe = 'Cupão PROMO-10'"), 1);
  // The row written by the call frame, under the coupon's id; the one above is the coupon's own
  // event.
  EXPECT_EQ(c.inteiro("SELECT COUNT(*) FROM auditoria WHERE entidade = 'cupoes' AND registo_id = ?",
                      {std::to_string(id)}),
            1);
  // Editing keeps the use count.
  c.executar("UPDATE cupoes SET utilizacoes = 3 WHERE id = ?", {id});
  // Sends the coupon's own code with its id, which is no duplicate. The limit of 100 holds for
  // percentages only, so 2500 is accepted as an amount.
  loja.chamar("promocoes.cupaoGuardar", cupao({{"id", id}, {"tipo", "VALOR"}, {"valor", 2500}}));
  EXPECT_EQ(c.texto("SELECT tipo || ' ' || valor || ' ' || utilizacoes FROM cupoes WHERE id = ?", {id}), "VALOR 2500.0 3");

  // The code is normalised before the search for duplicates: " Promo-10 " with no id collides with
  // the stored PROMO-10. The type is matched exactly, so "pct" in small letters is refused.
  struct Caso {
    Json params;
    const char* erro;
  } casos[] = {
      {cupao({{"codigo", "ab"}}), "O código do cupão tem pelo menos 3 letras ou algarismos (sem espaços)."},
      {cupao({{"codigo", "ab c"}}), "O código do cupão tem pelo menos 3 letras ou algarismos (sem espaços)."},
      {cupao({{"codigo", "ÁGUA"}}), "O código do cupão tem pelo menos 3 letras ou algarismos (sem espaços)."},
      {cupao({{"valor", 0}}), "Indique o desconto do cupão: % (até 100) ou valor em Kz."},
      {cupao({{"valor", 100.01}}), "Indique o desconto do cupão: % (até 100) ou valor em Kz."},
      {cupao({{"tipo", "VALOR"}, {"valor", -1}}), "Indique o desconto do cupão: % (até 100) ou valor em Kz."},
      {cupao({{"tipo", "pct"}}), "Indique o desconto do cupão: % (até 100) ou valor em Kz."},
      {cupao({{"codigo", " Promo-10 "}}), "Já existe o cupão PROMO-10."},
  };
  for (const auto& k : casos) EXPECT_EQ(loja.erro("promocoes.cupaoGuardar", k.params), k.erro) << k.params;
  // Exactly 100 % is still allowed; 100.01 was refused above.
  loja.chamar("promocoes.cupaoGuardar", cupao({{"codigo", "cem"}, {"valor", 100}}));

  // Checks at the till, on 7 March 2025.
  c.executar(
      "INSERT INTO cupoes (codigo, descricao, tipo, valor, valor_minimo, data_inicio, data_fim, utilizacoes_max, "
      "utilizacoes, ativo) VALUES "
      "('ABC', 'Cinco mil', 'VALOR', 1000, 500000, '2025-03-01', '2025-03-07', NULL, 0, 1), "
      "('ONTEM', NULL, 'PCT', 5, 0, '', '2025-03-06', NULL, 0, 1), "
      "('AMANHA', NULL, 'PCT', 5, 0, '2025-03-08', NULL, NULL, 0, 1), "
      "('GASTO', NULL, 'PCT', 5, 0, NULL, NULL, 1, 1, 1), "
      "('PARADO', NULL, 'PCT', 5, 0, NULL, NULL, NULL, 0, 0)");
  // Both limits are met exactly and both count as inside: the total equals the minimum, and today
  // is the coupon's last day.
  EXPECT_EQ(loja.chamar("cupoes.validar", {{"codigo", " abc "}, {"total", 500000}}),
            Json({{"codigo", "ABC"}, {"tipo", "VALOR"}, {"valor", 1000.0}, {"descricao", "Cinco mil"}}));
  // One unit below the minimum is refused. Totals are in hundredths, so the stored 500000 is shown
  // as 5000.00. For an unknown coupon the message repeats the code as typed, only trimmed. GASTO
  // has used its single allowed use.
  struct Validar {
    const char* codigo;
    int64_t total;
    const char* erro;
  } validar[] = {
      {"abc", 499999, "Este cupão só vale para compras a partir de 5000.00."},
      {" xyz ", 100, "O cupão xyz não existe."},
      {"ontem", 100, "Este cupão não está dentro da validade."},
      {"amanha", 100, "Este cupão não está dentro da validade."},
      {"gasto", 100, "Este cupão já foi usado o número de vezes permitido."},
      {"parado", 100, "Este cupão está desactivado."},
  };
  for (const auto& v : validar)
    EXPECT_EQ(loja.erro("cupoes.validar", {{"codigo", v.codigo}, {"total", v.total}}), v.erro) << v.codigo;
  // The total may be left out when the coupon sets no minimum.
  EXPECT_EQ(loja.chamar("cupoes.validar", {{"codigo", "cem"}})["valor"], 100.0);

  std::vector<std::string> codigos;
  // Kept in a variable because, before C++23, looping directly over a member of the returned value
  // would read from a temporary already destroyed.
  const Json lista = loja.chamar("promocoes.listar");
  for (const auto& k : lista["cupoes"]) codigos.push_back(k["codigo"]);
  // Active coupons come first, the newest at the top, and the inactive PARADO comes last although
  // it was the last one inserted.
  EXPECT_EQ(codigos, (std::vector<std::string>{"GASTO", "AMANHA", "ONTEM", "ABC", "CEM", "PROMO-10", "PARADO"}));
}

}  // namespace
}  // namespace mercalo

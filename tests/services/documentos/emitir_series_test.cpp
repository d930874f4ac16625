// Issuing into series, recovering hand-written documents, purchases with
// the supplier's document and extra costs, stock documents and coupons.
#include <gtest/gtest.h>

#include "apoio/emissao_de_teste.h"

namespace mercalo {
namespace {

using teste::LojaDeEmissao;

class EmissaoSeries : public ::testing::Test {
 protected:
  LojaDeEmissao loja;
  using L = LojaDeEmissao;

  // The keys of extra replace those of the base request, and a null given there replaces the value
  // too. That is how a test takes a field away.
  Json ft(Json extra = Json::object()) {
    Json p = {{"tipo", "FT"}, {"entidade_id", loja.cliente}, {"linhas", {L::linha(loja.arroz, 1)}}};
    p.update(extra);
    return p;
  }
  // Both texts start with a comma because they continue the column list and the value list, and
  // they have to name as many columns as values. Columns left out keep the table's defaults, so
  // each series departs from an ordinary one only in what is named.
  void serie(const std::string& codigo, const std::string& colunas, const std::string& valores) {
    loja.pool().obter().executar("INSERT INTO series (tipo_codigo, serie" + colunas + ") VALUES ('FT', '" + codigo +
                                 "'" + valores + ")");
  }
};

TEST_F(EmissaoSeries, EscolhaDaSerie) {
  // Each series breaks one rule. The shop's day is 2025-03-07: VELHA ended the day before and is
  // refused, while HOJE ends that same day and still serves, so the last day is included.
  serie("BLQ", ", ativa", ", 0");
  serie("MAN", ", manual", ", 1");
  serie("OUTRO", ", posto_id", ", 1");
  serie("VELHA", ", data_fim", ", '2025-03-06'");
  serie("HOJE", ", data_fim", ", '2025-03-07'");
  loja.pool().obter().executar("INSERT INTO postos (id, descricao) VALUES (2, 'Caixa 2')");
  // The series is moved to workstation 2 only after that workstation exists; until then it belongs
  // to this one and would have been accepted.
  loja.pool().obter().executar("UPDATE series SET posto_id = 2 WHERE serie = 'OUTRO'");
  struct {
    std::string serie;
    std::string frase;
  } recusas[] = {
      {"NADA", "A série NADA não existe para FT."},
      {"BLQ", "A série BLQ está bloqueada."},
      {"MAN", "A série MAN é de documentos manuais."},
      {"OUTRO", "A série OUTRO pertence a outro posto."},
      {"VELHA", "A série VELHA não está em vigor em 2025-03-07."},
  };
  for (const auto& r : recusas) EXPECT_EQ(loja.recusa(ft({{"serie", r.serie}})), r.frase);
  // The name is trimmed before the look-up, and each series counts on its own, so this one starts
  // at 1.
  EXPECT_EQ(loja.emitir(ft({{"serie", " HOJE "}}))["documento"]["numero_doc"], "FT HOJE/1");

  // Without a named series: the automatic one of the year, until a default exists.
  EXPECT_EQ(loja.emitir(ft())["documento"]["numero_doc"], "FT 2025/1");
  serie("PADRAO", ", padrao", ", 1");
  EXPECT_EQ(loja.emitir(ft())["documento"]["numero_doc"], "FT PADRAO/1");
  // With no default left, the choice falls back to the year's series, which is now blocked. The
  // phrase goes further than the one for BLQ and says how to set a default, since the user did not
  // pick this series.
  loja.pool().obter().executar("UPDATE series SET padrao = 0 WHERE serie = 'PADRAO'");
  loja.pool().obter().executar("UPDATE series SET ativa = 0 WHERE serie = '2025'");
  EXPECT_EQ(loja.recusa(ft()), "A série 2025 está bloqueada. Defina uma série por defeito em Séries de Documentos.");

  // Once electronic invoicing is on, the automatic series is no longer a way out for an FT, and a
  // named one is refused too, even when active and in its dates, unless the AGT assigned it.
  loja.pool().obter().executar("UPDATE config SET valor = '1' WHERE chave = 'fe.ativo'");
  EXPECT_EQ(loja.recusa(ft()),
            "Não há série da AGT em vigor para FT. Peça-a em Sistema → Facturação Electrónica antes de emitir.");
  EXPECT_EQ(loja.recusa(ft({{"serie", "HOJE"}})),
            "A série HOJE não foi atribuída pela AGT. Com a facturação electrónica, use uma série pedida à AGT.");
  // Stock documents stay outside electronic invoicing.
  EXPECT_EQ(loja.emitir({{"tipo", "ES"}, {"linhas", {L::linha(loja.arroz, 1)}}})["documento"]["numero_doc"],
            "ES 2025/1");
}

// Among the defaults in force: this workstation's before the shared ones,
// then the newest; one blocked, of another workstation or out of its dates
// does not count, and with none the year's automatic series is used.
TEST_F(EmissaoSeries, SeriePorDefeitoEscolhida) {
  loja.pool().obter().executar("INSERT INTO postos (id, descricao) VALUES (2, 'Caixa 2')");
  // The order of these insertions is what makes one series newer than another: B is newer than A,
  // and Q newer than P. O, X, V and F come after them, so picking simply the newest would choose
  // one that cannot be used.
  serie("A", ", padrao", ", 1");
  serie("B", ", padrao", ", 1");
  serie("P", ", posto_id, padrao", ", 1, 1");
  serie("Q", ", posto_id, padrao", ", 1, 1");
  serie("O", ", posto_id, padrao", ", 2, 1");
  serie("X", ", ativa, padrao", ", 0, 1");
  serie("V", ", data_fim, padrao", ", '2025-03-06', 1");
  serie("F", ", data_inicio, padrao", ", '2025-03-08', 1");
  // The first two cases mark the same pair in opposite order and expect B both times: what counts
  // is when the series was created, not when it was made a default.
  struct {
    std::vector<std::string> por_defeito;
    std::string escolhida;
  } casos[] = {
      {{"A", "B"}, "B"},
      {{"B", "A"}, "B"},
      {{"P", "B"}, "P"},
      {{"P", "Q", "B"}, "Q"},
      {{"A", "O"}, "A"},
      {{"A", "X", "V", "F"}, "A"},
      {{"O", "X", "V", "F"}, "2025"},
  };
  for (const auto& c : casos) {
    auto con = loja.pool().obter();
    // Clears the marks of the round before, so that only the series listed in this case are
    // defaults.
    con.executar("UPDATE series SET padrao = 0");
    for (const auto& s : c.por_defeito) con.executar("UPDATE series SET padrao = 1 WHERE serie = ?", {s});
    const std::string numero = loja.emitir(ft())["documento"]["numero_doc"];
    // Compares only the part before the slash, because the series live through the whole loop and
    // their numbers grow: the second case gets number 2 of B.
    EXPECT_EQ(numero.substr(0, numero.find('/')), "FT " + c.escolhida) << c.por_defeito.size();
  }
}

TEST_F(EmissaoSeries, RecuperacaoDeDocumentoManual) {
  serie("M", ", manual", ", 1");
  // Builds an FT that points to series M, and then lets extra change the series or even the type.
  // All the rest of the request stays valid, so each refusal has a single cause.
  auto manual = [&](std::string numero, std::string data, Json extra = Json::object()) {
    Json p = ft({{"manual", {{"numero", numero}, {"data", data}}}, {"serie", "M"}});
    p.update(extra);
    return p;
  };
  // Two numbers live side by side: the document takes the next one of its series, while the one on
  // paper is kept in doc_manual, trimmed but with its leading zeros. The date of issue is that of
  // the paper, not today's.
  Json d = loja.emitir(manual(" 0042 ", "2025-03-01"))["documento"];
  EXPECT_EQ(d["numero_doc"], "FT M/1");
  EXPECT_EQ(d["origem"], "M");
  EXPECT_EQ(d["doc_manual"], "0042");
  EXPECT_EQ(d["data_emissao"], "2025-03-01");

  // The cases lean on the document just recovered: it holds number 0042 and sets 2025-03-01 as the
  // earliest date series M still takes. One date lies a day ahead of the shop's clock and another
  // is not in the calendar; both give the same phrase.
  struct {
    Json pedido;
    std::string frase;
  } casos[] = {
      {manual("0042", "2025-03-02"), "O documento manual 0042 já foi recuperado em FT M/1."},
      {manual("0043", "2025-03-08"), "Data do documento manual inválida."},
      {manual("0043", "2025-02-30"), "Data do documento manual inválida."},
      {manual(" ", "2025-03-01"), "Indique o número do documento manual."},
      {manual("0043", "2025-02-28"),
       "A data do documento (2025-02-28) é anterior à do último documento da série M (2025-03-01)."},
      {manual("0043", "2025-03-02", {{"serie", nullptr}}), "Seleccione a série de documentos manuais."},
      {manual("0043", "2025-03-02", {{"tipo", "PP"}}),
       "Só facturas, notas de crédito e de débito e guias emitidas à mão podem ser recuperadas."},
  };
  for (const auto& c : casos) EXPECT_EQ(loja.recusa(c.pedido), c.frase) << c.pedido.dump();
  // An ordinary series, active and in force, but not marked as manual. This is the reverse of the
  // refusal of MAN for a normal invoice.
  serie("N", "", "");
  EXPECT_EQ(loja.recusa(manual("0043", "2025-03-02", {{"serie", "N"}})),
            "Os documentos manuais só podem ser recuperados numa série de documentos manuais.");
}

TEST_F(EmissaoSeries, CompraComDocumentoDoFornecedorECustos) {
  auto c = loja.pool().obter();
  int64_t fornecedor = c.inserir("INSERT INTO entidades (tipo, nome, nif) VALUES ('F', 'Grossista', '5000000009')");
  // The signature has four characters but eight bytes in UTF-8, so its length has to be counted in
  // characters. The deduction code is trimmed and put in upper case, and the SEGURO cost of 0 is
  // not stored.
  Json fc = {{"tipo", "FC"},
             {"entidade_id", fornecedor},
             {"doc_externo", "AB12"},
             {"doc_externo_hash", "ÁÉÍÓ"},
             {"deducao_tipo", " mfi "},
             {"linhas", {{{"artigo_id", loja.arroz}, {"quantidade", 10}, {"preco_unitario", 900}}}},
             {"custos", {{{"tipo", "FRETE"}, {"valor", 1000}}, {{"tipo", "SEGURO"}, {"valor", 0}}}}};
  Json r = loja.emitir(fc);
  // The extra cost stays out of the document's own total; it only weighs on the article's cost,
  // checked below.
  EXPECT_EQ(r["documento"]["total_liquido"], 9000);
  EXPECT_EQ(r["documento"]["deducao_tipo"], "MFI");
  EXPECT_EQ(r["documento"]["doc_externo_hash"], "ÁÉÍÓ");
  EXPECT_EQ(r["custos"].size(), 1u);
  EXPECT_EQ(c.inteiro("SELECT custo FROM artigos WHERE id = ?", {loja.arroz}), 1000);  // (9 000 + 1 000) / 10
  // The ten bought join the 100 the shop starts with.
  EXPECT_DOUBLE_EQ(loja.stock(loja.arroz), 110);

  // The supplier's number is compared without regard to case or spaces, so this one equals AB12.
  // The phrase shows it as typed, only with the outer spaces gone.
  fc["doc_externo"] = " ab 12 ";
  EXPECT_EQ(loja.recusa(fc),
            "O documento «ab 12» deste fornecedor já foi registado em FC 2025/1. Confirme o número; se for outro "
            "documento, escreva-o como aparece no original (com a série).");
  struct {
    Json extra;
    std::string frase;
  } casos[] = {
      {{{"doc_externo", nullptr}}, "Indique o número do documento do fornecedor."},
      {{{"doc_externo", "X1"}, {"doc_externo_hash", "ABC"}},
       "A assinatura do documento do fornecedor tem 4 caracteres (ou 0 quando não se aplica)."},
      {{{"doc_externo", "X1"}, {"doc_externo_data", "2025-03-08"}}, "Data do documento do fornecedor inválida."},
      {{{"doc_externo", "X1"}, {"entidade_id", loja.cliente}}, "A entidade seleccionada não é um fornecedor."},
  };
  for (const auto& k : casos) {
    // fc still carries the repeated number, so the cases meant to reach a later check bring X1
    // with them; otherwise the duplicate could be what is refused.
    Json p = fc;
    p.update(k.extra);
    EXPECT_EQ(loja.recusa(p), k.frase) << k.extra.dump();
  }
  fc["doc_externo"] = "X1";
  // A plain 0 is accepted where three letters were not. The number that follows is 2, which shows
  // that the refusals above used none up.
  fc["doc_externo_hash"] = "0";
  EXPECT_EQ(loja.emitir(fc)["documento"]["numero_doc"], "FC 2025/2");
}

TEST_F(EmissaoSeries, InventarioETransferencia) {
  loja.pool().obter().executar("INSERT INTO armazens (id, nome) VALUES (2, 'Loja 2')");
  // The quantities of a count are what was found, not what moves. The stock is 100 of each, so
  // arroz gives a movement of 92 - 100 = -8, and feijao, found as expected, gives none.
  Json in = {{"tipo", "IN"}, {"linhas", {L::linha(loja.arroz, 92), L::linha(loja.feijao, 100)}}};
  Json r = loja.emitir(in);
  EXPECT_EQ(r["documento"]["hash"], "");
  EXPECT_EQ(loja.pool().obter().linhas("SELECT artigo_id, quantidade FROM movimentos_stock"),
            Json::array({{{"artigo_id", loja.arroz}, {"quantidade", -8.0}}}));
  // With no origin named, the goods leave warehouse 1. The same 30 are taken there and added in
  // warehouse 2, so the sum stays at 100.
  Json ts = {{"tipo", "TS"}, {"armazem_destino_id", 2}, {"linhas", {L::linha(loja.feijao, 30)}}};
  loja.emitir(ts);
  EXPECT_DOUBLE_EQ(loja.stock(loja.feijao, 1), 70);
  EXPECT_DOUBLE_EQ(loja.stock(loja.feijao, 2), 30);
  // Warehouse 1 is now both origin and destination, a transfer that would move nothing.
  ts["armazem_destino_id"] = 1;
  EXPECT_EQ(loja.recusa(ts), "Seleccione um armazém de destino diferente do de origem.");
}

// A count of a batch article without batches keeps stock and batches equal:
// a shortfall leaves the batches earliest expiry first, a surplus joins the
// batch a sale takes next; the recalculation reports stock that is not the
// sum of its batches.
TEST_F(EmissaoSeries, InventarioDeArtigoComLotesAcertaOsLotes) {
  // Brings the stock to zero while the article has no batches yet. Without this its first 100
  // would belong to no batch, and the stock could not equal the sum of the batches.
  loja.emitir({{"tipo", "IN"}, {"linhas", {L::linha(loja.arroz, 0)}}});
  auto c = loja.pool().obter();
  c.executar("UPDATE artigos SET controla_lote = 1 WHERE id = ?", {loja.arroz});
  auto entrada = [&](const char* lote, const char* validade, double q) {
    Json l = L::linha(loja.arroz, q);
    l["lote"] = lote;
    l["validade"] = validade;
    loja.emitir({{"tipo", "ES"}, {"linhas", {l}}});
  };
  // The batch that expires later comes in first, so taking batches in order of entry would give a
  // different result from taking them by expiry.
  entrada("TARDE", "2026-02-01", 23);
  entrada("CEDO", "2026-01-10", 20);
  ASSERT_DOUBLE_EQ(loja.stock(loja.arroz), 43);
  auto lotes = [&] {
    return c.linhas("SELECT lote, quantidade FROM lotes WHERE artigo_id = ? ORDER BY lote", {loja.arroz});
  };
  // Lists the articles whose stock and batches disagree; an empty list means they all match.
  auto stock_lotes = [&] { return loja.chamar("stock.recalcular")["stock_lotes"]; };

  // Finding 1 where 43 are recorded leaves 42 to take out: the whole 20 of CEDO and then 22 of
  // TARDE, which keeps 1. The document's line records this split.
  const Json contagem = loja.emitir({{"tipo", "IN"}, {"linhas", {L::linha(loja.arroz, 1)}}});
  EXPECT_DOUBLE_EQ(loja.stock(loja.arroz), 1);
  EXPECT_EQ(lotes(), Json::parse(R"([{"lote":"CEDO","quantidade":0.0},{"lote":"TARDE","quantidade":1.0}])"));
  EXPECT_EQ(c.texto("SELECT lote FROM documento_linhas WHERE documento_id = ?", {contagem["documento"]["id"].get<int64_t>()})
                .value_or(""),
            "CEDO (-20), TARDE (-22)");
  EXPECT_EQ(stock_lotes(), Json::array());

  // Four more than recorded. CEDO expires first but is empty, so a sale would take from TARDE, and
  // the surplus goes there: 1 + 4 = 5.
  loja.emitir({{"tipo", "IN"}, {"linhas", {L::linha(loja.arroz, 5)}}});
  EXPECT_DOUBLE_EQ(loja.stock(loja.arroz), 5);
  EXPECT_EQ(lotes(), Json::parse(R"([{"lote":"CEDO","quantidade":0.0},{"lote":"TARDE","quantidade":5.0}])"));
  EXPECT_EQ(stock_lotes(), Json::array());

  // Changes the stock behind the back of the batches to force a disagreement: 1 recorded against
  // the 5 that the batches add up to.
  c.executar("UPDATE stock SET quantidade = 1 WHERE artigo_id = ?", {loja.arroz});
  const Json r = stock_lotes();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ((Json{r[0]["artigo_id"], r[0]["armazem_id"], r[0]["gravado"], r[0]["calculado"]}),
            (Json{loja.arroz, 1, 1.0, 5.0}));
}

TEST_F(EmissaoSeries, CupaoContaUmUsoEValeSoEmVendasNovas) {
  auto c = loja.pool().obter();
  c.executar(
      "INSERT INTO cupoes (codigo, tipo, valor, valor_minimo, utilizacoes_max) VALUES ('PROMO10', 'PCT', 10, 3000, 5)");
  // The coupon is typed in lower case and still found; the document keeps it as it is registered.
  Json fr = {{"tipo", "FR"},
             {"cupao", "promo10"},
             {"linhas", {L::linha(loja.arroz, 3)}},
             {"pagamentos", {L::pagamento("NU", 5000)}}};
  Json d = loja.emitir(fr)["documento"];
  // 3000 less 10 % is 2700, and with 14 % tax 3078. Before the coupon the purchase is 3420 with
  // tax, above the minimum of 3000.
  EXPECT_EQ(d["total"], 3078);
  EXPECT_EQ(d["cupao"], "PROMO10");
  EXPECT_EQ(c.inteiro("SELECT utilizacoes FROM cupoes WHERE codigo = 'PROMO10'"), 1);
  // 2 × 1 140 less 10 % is 2 052, a purchase of 2 280 before the coupon: below its minimum.
  fr["linhas"] = {L::linha(loja.arroz, 2)};
  EXPECT_EQ(loja.recusa(fr), "Este cupão só vale para compras a partir de 30.00.");
  // The amount is still below the minimum, yet the answer is now about new sales: the check on the
  // origin comes before the one on the value.
  fr["doc_origem_id"] = d["id"];
  EXPECT_EQ(loja.recusa(fr), "Os cupões só se usam em vendas novas.");
  // Neither refusal counted as a use; only the sale that was issued did.
  EXPECT_EQ(c.inteiro("SELECT utilizacoes FROM cupoes WHERE codigo = 'PROMO10'"), 1);
}

TEST_F(EmissaoSeries, FacturaEmMoedaEstrangeira) {
  // The document's currency is trimmed and put in upper case, unlike that of a payment, where usd
  // in lower case is refused. The price of 100 is in that currency, not in kwanzas.
  Json p = ft({{"moeda", " usd "},
               {"cambio", 900},
               {"linhas", {{{"artigo_id", loja.arroz}, {"quantidade", 1}, {"preco_unitario", 100}}}}});
  Json d = loja.emitir(p)["documento"];
  EXPECT_EQ(d["moeda"], "USD");
  EXPECT_EQ(d["total_liquido"], 90000);  // 1.00 USD at 900 Kz
  EXPECT_EQ(d["total"], 102600);
  // The total goes back to the currency by the same rate: 102 600 / 900 = 114, that is 1.14 USD.
  EXPECT_EQ(d["total_moeda"], 114);
  // A rate of 0 cannot convert anything, and the request is refused; the currency's own rate is
  // not used in its place.
  p["cambio"] = 0;
  EXPECT_EQ(loja.recusa(p), "Indique o câmbio de USD (Kz por unidade).");
}

}  // namespace
}  // namespace mercalo

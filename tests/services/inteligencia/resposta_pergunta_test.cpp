// inteligencia.perguntar through the method table: the answers of each topic
// on a small shop, the search of articles and customers by the terms, and
// the refusals.
#include <gtest/gtest.h>

#include "apoio/vendas_de_teste.h"
#include "services/inteligencia/pergunta.h"

namespace mercalo {
namespace {

// An answer is a list of pieces in which text is a plain string and an amount is an object tagged
// "kz", so amounts are compared as numbers and not as formatted text.
Json kz_resp(int64_t v) { return Json{{"kz", v}}; }
// Quantities carry their own tag and are doubles, unlike the whole numbers used for money.
Json qtd_resp(double v) { return Json{{"qtd", v}}; }
// A detail line: a label and a value made of the same kinds of pieces as the answer.
Json linha_resp(const std::string& rotulo, Json valor) { return Json{{"rotulo", rotulo}, {"valor", std::move(valor)}}; }

// Noon on 15 March 2026 is the present for these tests, so "este mês" is 1 to 15 March and "este
// ano" starts on 1 January.
struct Assistente : teste::LojaDeRelatorios {
  Assistente() : LojaDeRelatorios("2026-03-15T12:00:00") {}
  // For questions that should succeed; refusals are read with loja.erro instead.
  Json perguntar(const std::string& texto) { return loja.chamar("inteligencia.perguntar", {{"texto", texto}}); }
  // Returns the id of the new article. Passing nullopt for pvp1 stores NULL, which leaves preco1,
  // fixed at 1000, as the price to work from. The defaults give an active article that controls
  // stock and has a minimum of 0.
  int64_t artigo(const std::string& ref, const std::string& descricao, std::optional<int64_t> pvp1 = 1000,
                 int64_t controla_stock = 1, double qtd_minima = 0, int64_t ativo = 1) {
    return loja.pool().obter().inserir(
        "INSERT INTO artigos (referencia, descricao, taxa_iva_id, preco1, pvp1, controla_stock, qtd_minima, ativo)"
        " VALUES (?, ?, 1, 1000, ?, ?, ?, ?)",
        {ref, descricao, pvp1, controla_stock, qtd_minima, ativo});
  }
  // The type decides who can be found as a customer: "C" and "A" can, "F" is a supplier.
  int64_t entidade(const std::string& nome, const std::string& tipo = "C") {
    return loja.pool().obter().inserir("INSERT INTO entidades (tipo, nome) VALUES (?, ?)", {tipo, nome});
  }
  // Inserts a row and does not add to an existing one, so the tests call it once for each article
  // and warehouse.
  void stock(int64_t artigo_id, double quantidade, int64_t armazem = 1) {
    loja.pool().obter().executar("INSERT INTO stock (artigo_id, armazem_id, quantidade) VALUES (?, ?, ?)",
                                 {artigo_id, armazem, quantidade});
  }
  // The line is described as "Artigo" plus the id, not with the article's own description, and the
  // sales ranking is expected to show that text. The cost is per unit, and the rate of 0 keeps the
  // net value equal to the value with tax.
  void linha(int64_t doc_id, int64_t artigo_id, double quantidade, int64_t liquido, int64_t custo = 0) {
    auto c = loja.pool().obter();
    teste::inserir_linha(c, doc_id,
                         {.referencia = "R" + std::to_string(artigo_id), .descricao = "Artigo " + std::to_string(artigo_id),
                          .quantidade = quantidade, .liquido = liquido, .taxa = 0, .artigo = artigo_id, .custo = custo});
  }
};

// Two ways to null: no topic was read, as for "arroz", or a search such as "arroz?" matched no
// article or customer. Neither is an error.
TEST_F(Assistente, SemTemaOuSemCorrespondenciaDaNulo) {
  // Gives the search an article that must not match.
  artigo("F1", "Feijão manteiga");
  for (const char* texto : {"arroz", "arroz?", "?", "", "o que pagaram os clientes"})
    EXPECT_EQ(perguntar(texto), nullptr) << texto;
}

TEST_F(Assistente, PrecoSemArtigoEncontrado) {
  // A price question keeps its topic even when nothing matches, so it gets an answer and not null.
  // The term is quoted as normalised, "acucar".
  EXPECT_EQ(perguntar("Preço do açúcar?"), (Json{{"entendi", "Preço"},
                                                {"ligacao", "/artigos"},
                                                {"linhas", Json::array()},
                                                {"nota", nullptr},
                                                {"resposta", {"Não encontrei «acucar» nos artigos nem nos clientes."}}}));
  // No term is left after the topic word, so the answer asks for an article.
  EXPECT_EQ(perguntar("qual o preço?")["resposta"], Json::array({"Diga de que artigo, por exemplo «preço do arroz»."}));
}

TEST_F(Assistente, VendasDoDiaComTermosSemCorrespondencia) {
  // The credit note is subtracted but still counts as a document, and the annulled sale does
  // neither: 1000 - 200 = 800 in 2 documents, an average of 400. Against the 400 of the day before
  // that is +100%.
  doc({.data = "2026-03-15", .total = 1000, .iva = 100});
  doc({.tipo = "NC", .data = "2026-03-15", .total = 200, .iva = 20});
  doc({.data = "2026-03-15", .total = 5000, .estado = "A"});
  doc({.data = "2026-03-14", .total = 400});
  // Unmatched terms do not stop a sales question; it falls back to the shop's total and says so in
  // the note. With no period in the question, the total is for today.
  EXPECT_EQ(perguntar("vendas da zona norte"),
            (Json{{"entendi", "Vendas · hoje (15/03/2026)"},
                  {"ligacao", "/relatorios?agrupar=dia"},
                  {"linhas", {linha_resp("Ticket médio", {kz_resp(400)}),
                              linha_resp("Período anterior (14/03/2026)", {kz_resp(400), " (+100%)"})}},
                  {"nota", "Não encontrei «zona norte» nos artigos nem nos clientes. Mostro o total."},
                  {"resposta", {"Vendeu ", kz_resp(800), " hoje em 2 documentos."}}}));
  const Json ticket = perguntar("ticket medio de ontem");
  EXPECT_EQ(ticket["entendi"], "Ticket médio · ontem (14/03/2026)");
  // A count of one has to give the singular "documento".
  EXPECT_EQ(ticket["resposta"], (Json{"O ticket médio ontem foi ", kz_resp(400), " (1 documento)."}));
  EXPECT_EQ(ticket["nota"], nullptr);
  const Json iva = perguntar("iva de hoje");
  // The tax of the credit note is subtracted as well: 100 - 20 = 80.
  EXPECT_EQ(iva["resposta"], (Json{"IVA liquidado hoje: ", kz_resp(80), "."}));
  EXPECT_EQ(iva["linhas"], (Json{linha_resp("Vendas com IVA", {kz_resp(800)})}));
  EXPECT_EQ(iva["ligacao"], "/relatorios?agrupar=iva");
}

// The period before has the same number of days and ends the day before the period starts. For 1
// to 15 March that is 14 to 28 February.
TEST_F(Assistente, PeriodoAnteriorDoMesEPeriodoFuturo) {
  doc({.data = "2026-03-02", .total = 3000});
  doc({.data = "2026-03-15", .total = 1000});
  // One day too early for the comparison; if it were counted, the earlier total would be 2999 and
  // not 2000.
  doc({.data = "2026-02-13", .total = 999});
  doc({.data = "2026-02-14", .total = 1000});
  doc({.data = "2026-02-28", .total = 1000});
  Json r = perguntar("vendas deste mes");
  EXPECT_EQ(r["entendi"], "Vendas · este mês (01/03/2026 a 15/03/2026)");
  EXPECT_EQ(r["linhas"], (Json{linha_resp("Ticket médio", {kz_resp(2000)}),
                               linha_resp("Período anterior (14/02/2026 a 28/02/2026)", {kz_resp(2000), " (+100%)"})}));
  r = perguntar("vendas de fevereiro");  // against the 28 days before it, without sales
  // With 0 in the earlier period there is nothing to divide by, so no percentage follows the
  // amount.
  EXPECT_EQ(r["linhas"][1], linha_resp("Período anterior (04/01/2026 a 31/01/2026)", {kz_resp(0)}));
  // This period starts after today, so it holds no sales and the line for the period before is
  // left out.
  r = perguntar("vendas em 2099");
  EXPECT_EQ(r["resposta"], Json::array({"Não houve vendas em 2099."}));
  EXPECT_EQ(r["linhas"].size(), 1u);
  EXPECT_EQ(r["linhas"][0]["valor"], Json::array({kz_resp(0)}));
}

// Without sales there is no rate at which stock runs down, and the answer is a sentence with no
// lines.
TEST_F(Assistente, RupturaSemVendas) {
  EXPECT_EQ(perguntar("o que vai acabar?"),
            (Json{{"entendi", "Artigos que esgotam nos próximos 7 dias"},
                  {"ligacao", "/compras/sugestao"},
                  {"linhas", Json::array()},
                  {"nota", nullptr},
                  {"resposta", {"Ao ritmo actual, nenhum artigo esgota nos próximos 7 dias."}}}));
}

TEST_F(Assistente, DoisArtigosComOMesmoTermo) {
  const int64_t agulha = artigo("A1", "Arroz agulha 1kg", std::nullopt);  // 1000 + 14% IVA
  const int64_t cinco = artigo("A5", "Arroz 5kg", 250000);
  // Inactive, so it must stay out of the candidates although its description holds "Arroz"; the
  // answers below speak of 2 articles.
  artigo("S1", "Arroz de entrega", 500, 0, 0, /*ativo=*/0);
  exec("INSERT INTO armazens (id, nome) VALUES (2, 'Norte');");
  // The two warehouses add up to the 15 expected below, since the session is not tied to one.
  stock(cinco, 12);
  stock(cinco, 3, 2);

  // Both articles match the one term equally well. "Arroz 5kg" leads although it was inserted
  // second, and it alone names the heading, the link and the sentence, while the lines list both.
  Json r = perguntar("preço do arroz");
  EXPECT_EQ(r, (Json{{"entendi", "Preço · Arroz 5kg"},
                     {"ligacao", "/artigos?id=" + std::to_string(cinco)},
                     {"linhas", {linha_resp("Arroz 5kg", {kz_resp(250000), " · ", qtd_resp(15), " em stock"}),
                                 linha_resp("Arroz agulha 1kg", {kz_resp(1140), " · ", qtd_resp(0), " em stock"})}},
                     {"nota", nullptr},
                     {"resposta", {"Arroz 5kg custa ", kz_resp(250000), " (com IVA)."}}}));
  EXPECT_EQ(perguntar("stock do arroz")["resposta"], (Json{"Tem ", qtd_resp(15), " de Arroz 5kg em stock."}));

  // The total of 5000 differs from the lines, 5000 + 700, which lets the test tell that sales of
  // articles are summed from the lines.
  const int64_t d1 = doc({.data = "2026-03-03", .total = 5000});
  linha(d1, cinco, 2, 5000);
  linha(d1, agulha, 1, 700);
  // Takes back the one agulha sold: quantity 2 + 1 - 1 = 2 and value 5000 + 700 - 700 = 5000, in 2
  // documents.
  const int64_t d2 = doc({.tipo = "NC", .data = "2026-03-10", .total = 700});
  linha(d2, agulha, 1, 700);
  const int64_t fevereiro = doc({.data = "2026-02-27", .total = 100});
  linha(fevereiro, cinco, 1, 100);
  // For articles the default period is the current month, so the February sale is not counted.
  r = perguntar("vendas de arroz");
  EXPECT_EQ(r["entendi"], "Vendas de 2 artigos com «arroz» · este mês (01/03/2026 a 15/03/2026)");
  EXPECT_EQ(r["resposta"], (Json{"Vendeu ", qtd_resp(2), " de 2 artigos com «arroz» este mês: ", kz_resp(5000),
                                 " em 2 documentos."}));
  EXPECT_EQ(r["linhas"].size(), 2u);
  EXPECT_EQ(r["ligacao"], "/relatorios?agrupar=artigo");

  // "agulha" gives that article two matching terms against one, so it is left as the single
  // candidate. Its February sales are 0 because that month's line belongs to the other article.
  r = perguntar("vendas de arroz agulha em fevereiro");
  EXPECT_EQ(r["entendi"], "Vendas de Arroz agulha 1kg · em fevereiro de 2026 (01/02/2026 a 28/02/2026)");
  EXPECT_EQ(r["resposta"], (Json{"Vendeu ", qtd_resp(0), " de Arroz agulha 1kg em fevereiro de 2026: ", kz_resp(0),
                                 " em 0 documentos."}));
}

TEST_F(Assistente, ArtigoSemControloDeStock) {
  const int64_t id = artigo("A5", "Arroz 5kg", 250000, 0);
  // A stock row exists on purpose: the 9 must appear neither in the answer nor beside the price.
  stock(id, 9);
  const Json r = perguntar("stock do arroz");
  EXPECT_EQ(r["resposta"], Json::array({"Arroz 5kg não controla stock."}));
  EXPECT_EQ(r["linhas"], (Json{linha_resp("Arroz 5kg", {kz_resp(250000)})}));
}

// Calls the search directly to see its candidates and scores. Those with the highest score are
// kept, articles and customers each on their own.
TEST_F(Assistente, ProcuraPorTermos) {
  const int64_t cinco = artigo("A5", "Arroz 5kg");
  const int64_t saco = artigo("SK", "Saco kg");
  const int64_t longo = artigo("ARROZ-LONGO", "Agulha");  // found by its reference
  const int64_t cliente = entidade("Arrozeira do Sul");
  // A plain supplier must not come up as a customer, though its name matches; the "A" entity below
  // must.
  entidade("Arroz Fornecedor", "F");
  const int64_t ambos = entidade("Arroz Ambos", "A");

  // Keeps the order of the candidates, so the comparisons check the ranking as well as the
  // members.
  auto ids = [](const std::vector<servicos::Candidato>& v) {
    std::vector<int64_t> r;
    for (const auto& c : v) r.push_back(c.id);
    return r;
  };
  auto c = servicos::procurar_candidatos(loja.estado(), {"kg"});
  EXPECT_EQ(ids(c.artigos), std::vector<int64_t>{saco});  // two bytes: whole words only
  // Three bytes are enough to match part of a word, here the start of "Arroz", "ARROZ-LONGO" and
  // "Arrozeira".
  c = servicos::procurar_candidatos(loja.estado(), {"arr"});
  EXPECT_EQ(ids(c.artigos), (std::vector<int64_t>{longo, cinco}));
  EXPECT_EQ(ids(c.clientes), (std::vector<int64_t>{ambos, cliente}));
  EXPECT_EQ((std::pair{c.pontos_artigos, c.pontos_clientes}), (std::pair<uint64_t, uint64_t>{1, 1}));
  // A repeated term scores each time: "Arroz 5kg" gets 1 + 1 + 1 = 3, and the article found by its
  // reference drops out with 2. The customers match "arroz" twice and reach 2.
  c = servicos::procurar_candidatos(loja.estado(), {"arroz", "arroz", "5kg"});
  EXPECT_EQ(ids(c.artigos), std::vector<int64_t>{cinco});
  EXPECT_EQ((std::pair{c.pontos_artigos, c.pontos_clientes}), (std::pair<uint64_t, uint64_t>{3, 2}));
  c = servicos::procurar_candidatos(loja.estado(), {"consumidor"});  // the final consumer is never a candidate
  EXPECT_TRUE(c.artigos.empty() && c.clientes.empty());
}

TEST_F(Assistente, ClienteEmpatadoComArtigoENuncaComprou) {
  artigo("A5", "Arroz 5kg");
  const int64_t id = entidade("Arroz & Companhia");
  // Article and customer match one term each, and on a tie the customer is taken. The default
  // period for a customer is the current year, and without a purchase there is no line for the
  // last one.
  EXPECT_EQ(perguntar("vendas de arroz"),
            (Json{{"entendi", "Compras de Arroz & Companhia · este ano (01/01/2026 a 15/03/2026)"},
                  {"ligacao", "/clientes?id=" + std::to_string(id)},
                  {"linhas", {linha_resp("Em dívida", {kz_resp(0)})}},
                  {"nota", nullptr},
                  {"resposta", {"Arroz & Companhia comprou ", kz_resp(0), " este ano em 0 documentos."}}}));
  // an article matching more terms wins over the customer
  EXPECT_EQ(perguntar("vendas de arroz 5kg")["entendi"], "Vendas de Arroz 5kg · este mês (01/03/2026 a 15/03/2026)");
}

TEST_F(Assistente, ClienteComDividaUltimaCompraEOutrosNomes) {
  const int64_t silva = entidade("Maria Silva");
  // All match "maria" as well as the customer above does, to fill the line of other names.
  for (const char* nome : {"Maria Santos", "Maria Sousa", "Maria Soares", "Maria Simoes"}) entidade(nome);
  doc({.data = "2026-03-15", .total = 3000, .entidade = silva, .entidade_nome = "Maria Silva"});
  // From last year, so it is missing from the purchases of "este ano" but still counts as overdue
  // debt.
  doc({.data = "2025-12-01", .total = 500, .entidade = silva, .pendente = 500});
  doc({.data = "2026-03-10", .total = 200, .entidade = silva, .pendente = 200, .vencimento = "2026-04-10"});
  // Purchases are 3000 + 200 = 3200, and the debt is 500 + 200 = 700, of which 500 is overdue
  // because the 200 falls due in April. The expected names put the shorter first, then the earlier
  // inserted, and stop at three, so Maria Simoes is left out.
  Json r = perguntar("vendas da maria");
  EXPECT_EQ(r["resposta"], (Json{"Maria Silva comprou ", kz_resp(3200), " este ano em 2 documentos."}));
  EXPECT_EQ(r["linhas"], (Json{linha_resp("Em dívida", {kz_resp(700), " (vencido ", kz_resp(500), ")"}),
                               linha_resp("Última compra", {"15/03/2026 (há 0 dias)"}),
                               linha_resp("Outros com esse nome", {"Maria Sousa, Maria Santos, Maria Soares"})}));

  // Moves the latest purchase to yesterday to reach the singular "há 1 dia".
  loja.pool().obter().executar("UPDATE documentos SET data_emissao = '2026-03-14' WHERE data_emissao = '2026-03-15'");
  r = perguntar("maria silva?");
  EXPECT_EQ(r["linhas"][1], linha_resp("Última compra", {"14/03/2026 (há 1 dia)"}));
  // The second term singles out Maria Silva, so the line with other names is gone.
  EXPECT_EQ(r["linhas"].size(), 2u);
  const Json deve = perguntar("quanto deve a maria silva");
  EXPECT_EQ(deve["resposta"], (Json{"Maria Silva deve ", kz_resp(700), "."}));
  EXPECT_EQ(deve["nota"], nullptr);
}

TEST_F(Assistente, DividasDeClientesEAFornecedores) {
  const int64_t ana = entidade("Ana");
  const int64_t rui = entidade("Rui");
  const int64_t forn = entidade("Grossista", "F");
  // Due the day before, so one day overdue. The document of Rui is dated today and counts as not
  // yet due.
  doc({.data = "2026-03-01", .total = 900, .entidade = ana, .entidade_nome = "Ana", .pendente = 900,
       .vencimento = "2026-03-14"});
  doc({.data = "2026-03-15", .total = 100, .entidade = rui, .entidade_nome = "Rui", .pendente = 100});
  // Money owed by the shop: it must not enter the 1000 that customers owe, and is the whole answer
  // to what is owed to suppliers.
  doc({.tipo = "FC", .data = "2026-03-01", .total = 5000, .entidade = forn, .entidade_nome = "Grossista",
       .pendente = 5000, .vencimento = "2026-04-01"});
  Json r = perguntar("quem me deve");
  EXPECT_EQ(r, (Json{{"entendi", "A receber de clientes"},
                     {"ligacao", "/avisos"},
                     {"linhas", {linha_resp("Vencido", {kz_resp(900)}), linha_resp("Ana", {kz_resp(900), " · vencido há 1 dia"}),
                                 linha_resp("Rui", {kz_resp(100), " · por vencer"})}},
                     {"nota", nullptr},
                     {"resposta", {"2 clientes devem-lhe ", kz_resp(1000), "."}}}));
  // A matched customer narrows the answer to that debt; the unknown name in the next question
  // brings back the total with a note.
  EXPECT_EQ(perguntar("quanto deve o rui")["resposta"], (Json{"Rui deve ", kz_resp(100), "."}));
  r = perguntar("dividas do zeca");
  EXPECT_EQ(r["resposta"], (Json{"2 clientes devem-lhe ", kz_resp(1000), "."}));
  EXPECT_EQ(r["nota"], "Não encontrei «zeca» nos artigos nem nos clientes. Mostro o total.");
  r = perguntar("quanto devo aos fornecedores");
  EXPECT_EQ(r["entendi"], "A pagar a fornecedores");
  EXPECT_EQ(r["resposta"], (Json{"Deve ", kz_resp(5000), " a 1 fornecedor."}));
  EXPECT_EQ(r["linhas"], (Json{linha_resp("Vencido", {kz_resp(0)}), linha_resp("Grossista", {kz_resp(5000), " · por vencer"})}));
  EXPECT_EQ(r["ligacao"], "/contas/pagar");
}

TEST_F(Assistente, MaisDeCemArtigosNoMinimo) {
  const int64_t pior = artigo("P", "Pior", 1000, 1, 50);
  // None of these has a stock row, which counts as 0 and so lies below the minimum of 1.
  for (int i = 0; i < 101; ++i) artigo("M" + std::to_string(i), "Artigo " + std::to_string(i), 1000, 1, 1);
  // With 2 in stock against a minimum of 1 this one does not qualify, nor does the inactive
  // article after it.
  stock(artigo("OK", "Com stock", 1000, 1, 1), 2);
  artigo("IN", "Inactivo", 1000, 1, 9, 0);
  stock(pior, 4);
  Json r = perguntar("stock?");
  EXPECT_EQ(r["entendi"], "Artigos no mínimo ou abaixo");
  // There are 102 active articles at or below their minimum, but the count stops at 100 and five
  // lines are shown. "Pior" leads, short by 50 - 4 = 46 where the others are short by 1.
  EXPECT_EQ(r["resposta"], Json::array({"100 artigos estão no mínimo ou abaixo."}));
  ASSERT_EQ(r["linhas"].size(), 5u);
  EXPECT_EQ(r["linhas"][0], linha_resp("Pior", {qtd_resp(4), " em stock · mínimo ", qtd_resp(50)}));
  EXPECT_EQ(r["ligacao"], "/stock");
  EXPECT_EQ(r["nota"], nullptr);
  // Here the note ends without "Mostro o total.", unlike the one for sales and debts.
  EXPECT_EQ(perguntar("stock do zeca")["nota"], "Não encontrei «zeca» nos artigos nem nos clientes.");
}

TEST_F(Assistente, CaixaFechadoAbertoECego) {
  EXPECT_EQ(perguntar("como esta o caixa")["resposta"], Json::array({"O caixa deste posto está fechado."}));
  // Opens a session for posto 1 directly in the table. Nothing is sold or moved, so the cash
  // expected in the drawer is the opening 5000.
  loja.pool().obter().executar(
      "INSERT INTO caixa_sessoes (posto_id, utilizador_id, aberta_em, valor_inicial, estado)"
      " VALUES (1, 1, '2026-03-15T08:30:00', 5000, 'ABERTA')");
  Json r = perguntar("como esta o caixa");
  EXPECT_EQ(r, (Json{{"entendi", "Caixa deste posto"},
                     {"ligacao", "/caixa"},
                     {"linhas", {linha_resp("Numerário esperado na gaveta", {kz_resp(5000)}),
                                 linha_resp("Entradas e saídas", {kz_resp(0), " / ", kz_resp(0)})}},
                     {"nota", nullptr},
                     {"resposta", {"O caixa está aberto desde as 08:30, com 0 documentos: ", kz_resp(0),
                                   " vendidos a pronto."}}}));
  // Keeps id 1, the posto of the session opened above, so the answer is about the same open
  // session.
  definir_posto(loja.estado(), Posto{.id = 1, .descricao = "Posto#1", .opcoes = {{"fecho_cego", true}}});
  // With the blind close set and a login that holds this one permission, the opening time and the
  // document count remain, and every amount is withheld, including the lines.
  loja.entrar_com({"relatorios.ver"});
  r = perguntar("caixa");
  EXPECT_EQ(r["resposta"], Json::array({"O caixa está aberto desde as 08:30, com 0 documentos. É um fecho cego: os "
                                        "totais só se vêem ao fechar."}));
  EXPECT_EQ(r["linhas"], Json::array());
}

TEST_F(Assistente, Alertas) {
  EXPECT_EQ(perguntar("alertas")["resposta"],
            Json::array({"Nada fora do habitual: vendas, margens, fechos de caixa, preços e clientes dentro do normal."}));
  // One old debt is enough for one alert, which also reaches the singular wording "uma coisa".
  doc({.data = "2025-12-01", .total = 3, .pendente = 3});
  EXPECT_EQ(perguntar("algum problema?"),
            (Json{{"entendi", "Alertas"},
                  {"ligacao", "/"},
                  {"linhas", Json::array()},
                  {"nota", nullptr},
                  {"resposta", {"Há uma coisa fora do habitual: clientes em atraso."}}}));

  // Hand-made alerts reach the sentence builder directly, as the shop's data would hardly raise
  // every type at once. The phrases keep the order of the list, with "e" before the last.
  Json todos = Json::array();
  for (const char* tipo : {"abaixo_custo", "caixa_diferenca", "anulacoes", "vendas_quebra", "margem_queda",
                           "preco_abaixo_custo", "devedores", "clientes_parados", "stock_parado", "novo"})
    todos.push_back({{"tipo", tipo}});
  // An alert without a type reads "outro alerta", just like the unknown type "novo", and both are
  // counted: 10 + 1 = 11.
  todos.push_back(Json::object());
  EXPECT_EQ(servicos::frase_dos_alertas(todos),
            "Há 11 coisas fora do habitual: vendas abaixo do custo, fechos de caixa com diferença, anulações acima do "
            "habitual, vendas abaixo do habitual, a margem a cair, preços de venda abaixo do custo, clientes em "
            "atraso, bons clientes que deixaram de comprar, stock parado, outro alerta e outro alerta.");
}

TEST_F(Assistente, PrevisaoComPoucoHistorico) {
  EXPECT_EQ(perguntar("previsao do mes"),
            (Json{{"entendi", "Previsão do mês"},
                  {"ligacao", "/"},
                  {"linhas", Json::array()},
                  {"nota", nullptr},
                  {"resposta", {"Ainda há pouco histórico: a previsão aparece com 14 dias de vendas."}}}));
  // The first sale is now 64 days old. Two days with sales are enough, so the 14 days of history
  // are not a number of days that had sales.
  doc({.data = "2026-01-10", .total = 700});
  doc({.data = "2026-02-10", .total = 300});
  const Json r = perguntar("previsao do mes");
  EXPECT_EQ(r["entendi"], "Previsão do fecho do mês");
  // Nothing was sold in March, so the month so far is 0, and the month before holds the 300 of
  // February.
  EXPECT_EQ(r["linhas"][0], linha_resp("Vendido até hoje", {kz_resp(0)}));
  EXPECT_EQ(r["linhas"][1]["rotulo"], "Mês anterior");
  EXPECT_EQ(r["linhas"][1]["valor"][0], kz_resp(300));
}

TEST_F(Assistente, RankingsLucroECompras) {
  const int64_t ana = entidade("Ana");
  const int64_t rui = entidade("Rui");
  const int64_t pao = artigo("PAO", "Pão");
  const int64_t sal = artigo("SAL", "Sal");
  const int64_t d1 = doc({.data = "2026-03-05", .total = 3000, .liquido = 3000, .entidade = ana, .entidade_nome = "Ana"});
  // Three units at a cost of 600 make 1800, the whole cost in the profit answer below.
  linha(d1, pao, 3, 3000, 600);
  const int64_t d2 = doc({.data = "2026-03-06", .total = 1000, .liquido = 1000, .entidade = rui, .entidade_nome = "Rui"});
  // The cost of 0 means none was recorded, which keeps this sale out of the profit but not out of
  // the sales.
  linha(d2, sal, 1, 1000, 0);
  doc({.data = "2026-03-06", .total = 99999});  // the final consumer is not ranked

  Json r = perguntar("melhores clientes");
  EXPECT_EQ(r["entendi"], "Melhores clientes · este mês (01/03/2026 a 15/03/2026)");
  EXPECT_EQ(r["resposta"], (Json{"O melhor cliente este mês foi Ana, com ", kz_resp(3000), "."}));
  EXPECT_EQ(r["linhas"], (Json{linha_resp("Ana", {kz_resp(3000), " · 1 doc."}), linha_resp("Rui", {kz_resp(1000), " · 1 doc."})}));
  EXPECT_EQ(perguntar("melhores clientes de fevereiro")["resposta"],
            Json::array({"Não houve vendas a clientes identificados em fevereiro de 2026."}));

  r = perguntar("artigos mais vendidos");
  // The name comes from the document line, hence "Artigo" and the id where the article itself is
  // called "Pão".
  EXPECT_EQ(r["resposta"], (Json{"O mais vendido este mês foi Artigo " + std::to_string(pao) + ", com ", kz_resp(3000), "."}));
  EXPECT_EQ(r["linhas"][0], linha_resp("Artigo " + std::to_string(pao), {kz_resp(3000), " · ", qtd_resp(3)}));

  r = perguntar("lucro deste mes");
  EXPECT_EQ(r["entendi"], "Lucro bruto · este mês (01/03/2026 a 15/03/2026)");
  // 3000 - 1800 = 1200. The margin is taken on the 3000 that has a cost, giving 40%; on the full
  // 4000 shown as sales it would be 30%.
  EXPECT_EQ(r["resposta"], (Json{"O lucro bruto este mês foi ", kz_resp(1200), "."}));
  EXPECT_EQ(r["linhas"], (Json{linha_resp("Vendas sem IVA", {kz_resp(4000)}), linha_resp("Custo do vendido", {kz_resp(1800)}),
                               linha_resp("Margem", {Json{{"pct", 40.0}}})}));
  EXPECT_EQ(r["nota"], "As vendas de artigos sem custo registado (serviços, por exemplo) ficam fora da conta.");

  doc({.tipo = "FC", .data = "2026-03-02", .total = 8000});
  // Subtracted from the purchases but counted as a document: 8000 - 1000 = 7000 in 2 documents.
  // The annulled FC adds to neither.
  doc({.tipo = "VNC", .data = "2026-03-03", .total = 1000});
  doc({.tipo = "FC", .data = "2026-03-04", .total = 500, .estado = "A"});
  r = perguntar("compras deste mes");
  EXPECT_EQ(r, (Json{{"entendi", "Compras · este mês (01/03/2026 a 15/03/2026)"},
                     {"ligacao", "/relatorios/fornecedores"},
                     {"linhas", Json::array()},
                     {"nota", nullptr},
                     {"resposta", {"Comprou ", kz_resp(7000), " este mês em 2 documentos."}}}));
}

TEST_F(Assistente, RecusasEArmazem) {
  exec("INSERT INTO armazens (id, nome) VALUES (2, 'Norte');");
  doc({.data = "2026-03-15", .total = 700, .armazem = 2});
  doc({.data = "2026-03-15", .total = 50, .armazem = 1});
  // From here on the session sees warehouse 2, so the sale of 50 is missing from the total and the
  // count.
  prender_ao_armazem(2);
  EXPECT_EQ(perguntar("hoje")["resposta"], (Json{"Vendeu ", kz_resp(700), " hoje em 1 documento."}));

  // Tested while the session may still ask, so the refusal comes from the missing field and not
  // from the permission.
  EXPECT_EQ(loja.erro("inteligencia.perguntar", Json::object()), "Parâmetros inválidos: missing field `texto`");
  loja.entrar_com({"documentos.ver"});
  // The permission is checked even for a question that would otherwise give null.
  EXPECT_EQ(loja.erro("inteligencia.perguntar", {{"texto", "arroz"}}), "Sem permissão para esta operação.");
}

}  // namespace
}  // namespace mercalo

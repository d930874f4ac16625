// The words and layout of the daily summary, from fixed figures: a Friday
// with 12 documents compared byte for byte with golden files, then the
// wordings that change with one figure each. The gathering from a database
// comes last.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "apoio/vendas_de_teste.h"
#include "apoio/pasta_temporaria.h"
#include "services/inteligencia/resumo.h"

namespace mercalo {
namespace {

using servicos::escrever_resumo;
using servicos::ResumoEmail;

// Holds sexta.json, the figures of the fixed Friday, and sexta.txt and sexta.html, the two bodies
// expected from them. The root comes from a macro set at build time, so the test does not depend
// on the working directory.
const std::filesystem::path kDadosResumo = std::filesystem::path(MERCALO_DADOS_TESTE) / "resumo";
// The day reported on, not the day of sending: the text calls this date "ontem" and takes its
// weekday name from it. 12 December 2025 is a Friday.
constexpr Data kSexta{std::chrono::year{2025}, std::chrono::month{12}, std::chrono::day{12}};

// Reads and parses the file again on each call, so a test may change its copy freely without
// touching the figures of the next case.
Json dados_sexta() { return ler_json(teste::ler_ficheiro(kDadosResumo / "sexta.json")); }

bool tem(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// The lines of the text body between a section title and the next blank line.
std::string seccao_de_texto(const std::string& texto, const std::string& titulo) {
  // The newline on both sides makes the title match a whole line only, so the same words inside a
  // sentence are not taken for a section.
  const size_t i = texto.find("\n" + titulo + "\n");
  // A marker instead of an empty string: the failed comparison then names the missing title.
  if (i == std::string::npos) return "(sem a secção " + titulo + ")";
  // Skips the newline before the title, the title and the newline after it. For "Alertas" that is
  // i + 7 + 2, the first character of the body.
  const size_t inicio = i + titulo.size() + 2;
  // The + 1 keeps the newline that ends the section's last line. When no blank line follows, find
  // gives npos, the sum stays huge because inicio is at least 2, and substr cuts it to the rest of
  // the text.
  return texto.substr(inicio, texto.find("\n\n", inicio) - inicio + 1);
}

// Both bodies must match the golden files to the byte, so a deliberate change of wording or layout
// has to update sexta.txt and sexta.html as well. The "&" in the company name takes the name
// through the HTML body too.
TEST(ResumoComposicao, SextaFeiraIgualAosFicheirosDeReferencia) {
  const ResumoEmail r = escrever_resumo(dados_sexta(), "Loja do Bairro & Filhos", kSexta);
  EXPECT_EQ(r.assunto, "Mercalo: resumo de ontem (sexta-feira), 125.000,00 Kz");
  EXPECT_EQ(r.texto, teste::ler_ficheiro(kDadosResumo / "sexta.txt"));
  EXPECT_EQ(r.html, teste::ler_ficheiro(kDadosResumo / "sexta.html"));
  // Repeats the opening lines here so that replacing the golden file alone cannot change them
  // unnoticed. The 8% agrees with 125.000,00 / 115.740,00 = 1,08, but it is printed from
  // `variacao`: the cases below change that member alone and the sentence follows.
  EXPECT_TRUE(tem(r.texto, "\nOntem, sexta-feira, 12/12/2025\nVendeu 125.000,00 Kz em 12 documentos, 8% acima do "
                           "habitual às sextas-feiras (115.740,00 Kz).\n"));
}

// One row of the wording table: `mudar` edits a fresh copy of the Friday figures, then the text
// body must contain each string of `presentes` and none of `ausentes`. The HTML body is not looked
// at for these rows.
struct CasoDeTexto {
  std::string nome;
  std::function<void(Json&)> mudar;
  std::vector<std::string> presentes;
  // The default lets a row stop after `presentes`, as most of them do.
  std::vector<std::string> ausentes = {};
};

// Builds one alert in the shape the summary reads. `tom` and `ligacao` are fixed because no text
// expectation here depends on them. `valor` is in hundredths, so 500000 prints as 5.000,00 Kz.
// Passing nullptr for `itens` or `extra` stores a JSON null, which is how the row without items is
// made.
Json alerta(const std::string& tipo, int64_t n, int64_t valor, Json itens, Json extra) {
  return Json{{"tipo", tipo}, {"tom", "accent"}, {"n", n}, {"valor", valor}, {"ligacao", "/"},
              {"itens", std::move(itens)}, {"extra", std::move(extra)}};
}

// Replaces the whole list, so the fixture's own alerts cannot supply the words a row looks for.
void so_alerta(Json& d, Json a) { d["alertas"] = Json::array({std::move(a)}); }

// Sets the count of articles about to run out together with their names. The summary prints the
// count from `n` but names at most three articles: 5 gives "a, b, c…", 3 gives "a, b, c" without
// the ellipsis.
void ruptura(Json& d, int n) {
  // A reference into the caller's document, so the assignments below change `d` itself.
  Json& r = d["previsoes"]["ruptura"];
  r["n"] = n;
  // Drops the fixture's articles first; the loop below counts on starting from an empty list.
  r["artigos"] = Json::array();
  // Adds names while the list is shorter than n: none for 0, only "a" for 1. There are five names,
  // so a larger n would raise the count but not the list.
  for (const char* nome : {"a", "b", "c", "d", "e"})
    if (int(r["artigos"].size()) < n) r["artigos"].push_back({{"descricao", nome}});
}

// Each row changes as little as it can and checks the words that follow from it. Many expected
// strings begin or end with a newline on purpose: "em 12 documentos.\n" passes only if the
// sentence stops there, and "a, b, c\n" only if no ellipsis follows.
TEST(ResumoComposicao, Formulacoes) {
  // One list serves several kinds of alert, each reading its own members: debtors use `valor` and
  // `dias`, cancelled sales `n`, stopped customers `dias` and `intervalo`, prices `valor` and
  // `custo`. Rui's -300 makes a cash closing read "falta 3,00 Kz" where a positive value reads
  // "sobra". Four entries show the limits: cancelled sales name all four, idle stock three,
  // stopped customers and prices two.
  const Json pessoas = Json::array({{{"nome", "Ana"}, {"valor", 500000}, {"dias", 40}, {"intervalo", 7},
                                     {"custo", 600000}, {"n", 4}},
                                    {{"nome", "Rui"}, {"valor", -300}, {"dias", 60}, {"intervalo", 14},
                                     {"custo", 100}, {"n", 1}},
                                    {{"nome", "Eva"}, {"valor", 100}, {"dias", 90}, {"intervalo", 30},
                                     {"custo", 200}, {"n", 2}},
                                    {{"nome", "Zé"}, {"valor", 100}, {"dias", 9}, {"intervalo", 3},
                                     {"custo", 200}, {"n", 1}}});
  // Ana alone, for the singular wordings.
  const Json uma = Json::array({pessoas[0]});
  // Percentages keep just the decimals they have, with a comma: 18.4 prints as "18,4%" and 24.25
  // as "24,25%".
  const Json cai = {{"actual", 18.4}, {"anterior", 24.25}};
  // Goes with a `valor` of 2760000: 27.600,00 against 40.000,00 is 69%, hence -31. The sign
  // becomes the word "abaixo", so the text shows 31% without a minus.
  const Json quebra = {{"habitual", 4000000}, {"variacao", -31}};
  // The rows for the day come first, then the forecasts, then one alert of each kind, usually with
  // a count of 1 and of 3 to pin singular and plural. The last row pins the fallback: an unknown
  // `tipo` is printed as its own title, over an empty detail line, and still counts in "Alertas
  // (1)". Lambdas with [&] refer to the locals above, which live until the loop ends.
  const std::vector<CasoDeTexto> casos = {
      {"sem vendas nessa sexta",
       [](Json& d) { d["resumo"]["docs"] = 0; d["resumo"]["vendas"] = 0; },
       {"\nNão houve vendas. Às sextas-feiras, costuma vender 115.740,00 Kz.\n\nPrevisões\n"},
       {"Ticket médio", "Mais vendido"}},
      {"sem vendas e sem habitual",
       [](Json& d) { d["resumo"] = {{"docs", 0}, {"habitual", nullptr}}; },
       {"\nNão houve vendas.\n"}},
      {"um documento", [](Json& d) { d["resumo"]["docs"] = 1; }, {"Vendeu 125.000,00 Kz em 1 documento, 8% acima"}},
      {"variação nula", [](Json& d) { d["resumo"]["variacao"] = 0; },
       {"em 12 documentos, como é habitual às sextas-feiras.\n"}},
      {"variação negativa", [](Json& d) { d["resumo"]["variacao"] = -12; },
       {", 12% abaixo do habitual às sextas-feiras (115.740,00 Kz)."}},
      {"sem habitual", [](Json& d) { d["resumo"]["habitual"] = nullptr; d["resumo"]["variacao"] = nullptr; },
       {"em 12 documentos.\n"}},
      {"sem margem, artigo nem cliente",
       [](Json& d) { d["resumo"]["margem"] = nullptr; d["resumo"]["top_artigo"] = nullptr;
                     // Erased here, while the two members above are set to null: both forms must
                     // leave the line out. The expected text goes from the average ticket straight
                     // to the forecasts, which proves all three lines gone. Its 10.416,66 is
                     // 125.000,00 / 12 = 10.416,666… with the rest dropped, not rounded.
                     d["resumo"].erase("melhor_cliente"); },
       {"- Ticket médio: 10.416,66 Kz\n\nPrevisões"}},
      {"menos de 14 dias de vendas", [](Json& d) { d["previsoes"]["fecho_mes"] = nullptr; },
       {"- Fecho do mês: aparece com 14 dias de vendas\n"}},
      {"sem mês anterior", [](Json& d) { d["previsoes"]["fecho_mes"]["mes_anterior"] = nullptr; },
       {"- Fecho do mês: ≈ 3.154.000,00 Kz (1.312.500,00 Kz até hoje)\n"}},
      {"previsão abaixo do mês anterior", [](Json& d) { d["previsoes"]["fecho_mes"]["variacao"] = -4; },
       {" · mês anterior 2.980.000,00 Kz, -4%)\n"}},
      {"5 artigos a esgotar", [](Json& d) { ruptura(d, 5); }, {"- Vão esgotar em 7 dias: 5 artigos: a, b, c…\n"}},
      {"3 artigos a esgotar", [](Json& d) { ruptura(d, 3); }, {"- Vão esgotar em 7 dias: 3 artigos: a, b, c\n"}},
      {"1 artigo a esgotar", [](Json& d) { ruptura(d, 1); }, {"- Vão esgotar em 7 dias: 1 artigo: a\n"}},
      {"nenhum artigo a esgotar", [](Json& d) { ruptura(d, 0); },
       {"- Vão esgotar em 7 dias: nenhum artigo, ao ritmo actual\n"}},
      {"nada em atraso", [](Json& d) { d["previsoes"]["tesouraria"]["entra_atraso"] = 0; }, {}, {"Já em atraso"}},
      {"em atraso nos dois sentidos", [](Json& d) { d["previsoes"]["tesouraria"]["sai_atraso"] = 5000; },
       {"- Já em atraso: 120.000,00 Kz a receber, 50,00 Kz a pagar\n"}},
      {"só a pagar em atraso",
       [](Json& d) { d["previsoes"]["tesouraria"]["entra_atraso"] = 0; d["previsoes"]["tesouraria"]["sai_atraso"] = 5000; },
       {"- Já em atraso: 50,00 Kz a pagar\n"}},
      {"sem alertas", [](Json& d) { d["alertas"] = Json::array(); },
       {"\nAlertas\nNada fora do habitual: vendas, margens, fechos de caixa, preços e clientes dentro do normal.\n\n"}},
      {"devedores, 1", [&](Json& d) { so_alerta(d, alerta("devedores", 1, 500000, uma, nullptr)); },
       {"- 1 cliente em atraso há mais de 30 dias\n  5.000,00 Kz no total · Ana: 5.000,00 Kz, 40 dias\n"}},
      {"devedores, 3, sem itens", [](Json& d) { so_alerta(d, alerta("devedores", 3, 900000, nullptr, nullptr)); },
       {"- 3 clientes em atraso há mais de 30 dias\n  9.000,00 Kz no total\n"}},
      {"anulações, 1",
       [&](Json& d) { so_alerta(d, alerta("anulacoes", 1, 0, uma, {{"habitual", 0.5}})); },
       {"- 1 venda anulada esta semana\n  O habitual é 0,5 por semana · Ana: 4\n"}},
      {"anulações, 3",
       [&](Json& d) { so_alerta(d, alerta("anulacoes", 3, 0, pessoas, {{"habitual", 1}})); },
       {"- 3 vendas anuladas esta semana\n  O habitual é 1 por semana · Ana: 4, Rui: 1, Eva: 2, Zé: 1\n"}},
      {"margem a cair", [&](Json& d) { so_alerta(d, alerta("margem_queda", 1, 0, Json::array(), cai)); },
       {"- Margem a cair para 18,4%\n  Últimos 30 dias · nos 3 meses anteriores era 24,25%\n"}},
      {"stock parado, 1", [&](Json& d) { so_alerta(d, alerta("stock_parado", 1, 120000, uma, nullptr)); },
       {"- 1 artigo parado há 90 dias\n  1.200,00 Kz ao custo · Ana\n"}},
      {"stock parado, 3", [&](Json& d) { so_alerta(d, alerta("stock_parado", 3, 120000, pessoas, nullptr)); },
       {"- 3 artigos parados há 90 dias\n  1.200,00 Kz ao custo · Ana, Rui, Eva\n"}},
      {"abaixo do custo, 1", [&](Json& d) { so_alerta(d, alerta("abaixo_custo", 1, 2500, uma, nullptr)); },
       {"- 1 venda abaixo do custo\n  Últimos 7 dias · perda de 25,00 Kz · Ana\n"}},
      {"abaixo do custo, 3", [&](Json& d) { so_alerta(d, alerta("abaixo_custo", 3, 2500, pessoas, nullptr)); },
       {"- 3 vendas abaixo do custo\n  Últimos 7 dias · perda de 25,00 Kz · Ana, Rui, Eva\n"}},
      {"vendas em quebra", [&](Json& d) { so_alerta(d, alerta("vendas_quebra", 1, 2760000, Json::array(), quebra)); },
       {"- Vendas da semana 31% abaixo do habitual\n  27.600,00 Kz face a 40.000,00 Kz por semana\n"}},
      {"caixa, 1", [&](Json& d) { so_alerta(d, alerta("caixa_diferenca", 1, 500000, uma, nullptr)); },
       {"- 1 fecho de caixa com diferença\n  Últimos 7 dias · Ana: sobra 5.000,00 Kz\n"}},
      {"caixa, 3",
       [&](Json& d) { so_alerta(d, alerta("caixa_diferenca", 3, 0, Json::array({pessoas[0], pessoas[1], pessoas[2]}),
                                          nullptr)); },
       {"- 3 fechos de caixa com diferença\n  Últimos 7 dias · Ana: sobra 5.000,00 Kz · Rui: falta 3,00 Kz · Eva: "
        "sobra 1,00 Kz\n"}},
      {"clientes parados, 1", [&](Json& d) { so_alerta(d, alerta("clientes_parados", 1, 0, uma, nullptr)); },
       {"- 1 bom cliente deixou de comprar\n  Ana: há 40 dias (comprava de 7 em 7)\n"}},
      {"clientes parados, 3", [&](Json& d) { so_alerta(d, alerta("clientes_parados", 3, 0, pessoas, nullptr)); },
       {"- 3 bons clientes deixaram de comprar\n  Ana: há 40 dias (comprava de 7 em 7) · Rui: há 60 dias (comprava "
        "de 14 em 14)\n"}},
      {"preço abaixo do custo, 1", [&](Json& d) { so_alerta(d, alerta("preco_abaixo_custo", 1, 0, uma, nullptr)); },
       {"- 1 preço de venda abaixo do custo\n  Ana: 5.000,00 Kz (custo 6.000,00 Kz)\n"}},
      {"preço abaixo do custo, 3", [&](Json& d) { so_alerta(d, alerta("preco_abaixo_custo", 3, 0, pessoas, nullptr)); },
       {"- 3 preços de venda abaixo do custo\n  Ana: 5.000,00 Kz (custo 6.000,00 Kz) · Rui: -3,00 Kz (custo 1,00 "
        "Kz)\n"}},
      {"tipo desconhecido", [](Json& d) { so_alerta(d, alerta("novidade", 2, 10, Json::array(), nullptr)); },
       {"\nAlertas (1)\n- novidade\n  \n\n"}},
  };
  for (const auto& c : casos) {
    // Puts the row's name in each failure message, since all rows fail at the same two source
    // lines.
    SCOPED_TRACE(c.nome);
    Json d = dados_sexta();
    // Has to run before the summary is written, as the text is made from `d` at that point.
    c.mudar(d);
    const ResumoEmail r = escrever_resumo(d, "Loja", kSexta);
    for (const auto& p : c.presentes) EXPECT_TRUE(tem(r.texto, p)) << r.texto;
    for (const auto& p : c.ausentes) EXPECT_FALSE(tem(r.texto, p)) << r.texto;
  }
}

// The subject and the day's section must agree on a day without sales, and the section must hold
// that one sentence only.
TEST(ResumoComposicao, SemVendasOAssuntoDizSemVendasESemLinhasNoDia) {
  Json d = dados_sexta();
  // Only the number of documents is set to zero; `vendas` keeps the fixture's amount. The count
  // alone therefore decides that there were no sales.
  d["resumo"]["docs"] = 0;
  const ResumoEmail r = escrever_resumo(d, "Loja", kSexta);
  EXPECT_EQ(r.assunto, "Mercalo: resumo de ontem (sexta-feira), sem vendas");
  // Compares the whole section, so a leftover line such as the average ticket would fail here even
  // though the sentence is right.
  EXPECT_EQ(seccao_de_texto(r.texto, "Ontem, sexta-feira, 12/12/2025"),
            "Não houve vendas. Às sextas-feiras, costuma vender 115.740,00 Kz.\n");
  // The day's title and paragraph only: the first table is the forecasts'.
  const size_t tabela = r.html.find("<table");
  // find gives the first table, so a later position means none stands before the forecasts' title.
  // A missing title fails as well, since no position is greater than npos.
  EXPECT_GT(tabela, r.html.find("Previsões"));
}

// The weekday in the sentence follows the date passed in, not the figures, which stay those of the
// Friday. The dates are a Monday, a Saturday and a Sunday: the "-feira" names change in both
// halves, the weekend names only at the end.
TEST(ResumoComposicao, NomesDosDiasNoPlural) {
  const struct {
    Data dia;
    std::string plural;
  } casos[] = {{Data{std::chrono::year{2025}, std::chrono::month{12}, std::chrono::day{8}}, "segundas-feiras"},
               {Data{std::chrono::year{2025}, std::chrono::month{12}, std::chrono::day{13}}, "sábados"},
               {Data{std::chrono::year{2025}, std::chrono::month{12}, std::chrono::day{14}}, "domingos"}};
  for (const auto& c : casos) {
    Json d = dados_sexta();
    // With no variation the sentence ends right after the weekday, so the plural can be matched up
    // to the full stop.
    d["resumo"]["variacao"] = 0;
    EXPECT_TRUE(tem(escrever_resumo(d, "Loja", c.dia).texto, ", como é habitual às " + c.plural + ".\n")) << c.plural;
  }
}

// The same name must reach the text body untouched and the HTML body escaped.
TEST(ResumoComposicao, NomeDaEmpresaEscapadoSoNoHtml) {
  // Holds an apostrophe, angle brackets and double quotes; the raw string keeps the quotes as
  // typed.
  const std::string nome = R"(O'Neil <"Lda">)";
  const ResumoEmail r = escrever_resumo(dados_sexta(), nome, kSexta);
  EXPECT_TRUE(r.texto.starts_with(nome + ": resumo diário do Mercalo\n"));
  EXPECT_TRUE(tem(r.html, "<div style=\"font-size:18px;font-weight:bold;margin-top:2px\">O'Neil &lt;&quot;Lda&quot;&gt;"
                          "</div>"))
      << r.html;
  // Searches the whole HTML, so another place that printed the name unescaped would fail even if
  // the heading is right.
  EXPECT_FALSE(tem(r.html, nome));
  // The apostrophe stays as it is: only the brackets and the double quotes change in this name.
  EXPECT_FALSE(tem(r.html, "&#39;"));
}

// Members of the wrong type count as missing ones, and the summary is still written in full order.
// Here `docs` is a fraction, `vendas` a word, `alertas` a number, and `previsoes` is not there at
// all.
TEST(ResumoComposicao, MembrosEmFaltaOuMalTipadosSoEncurtam) {
  const ResumoEmail r = escrever_resumo(Json{{"resumo", {{"docs", 2.5}, {"vendas", "muito"}}}, {"alertas", 7}},
                                        "Loja", kSexta);
  // 2.5 is not rounded or cut to 2: it counts as no documents, which gives the subject without
  // sales.
  EXPECT_EQ(r.assunto, "Mercalo: resumo de ontem (sexta-feira), sem vendas");
  // Each part falls back by itself: no usual amount shortens the sentence, the amounts become 0,00
  // Kz, no article runs out, and the unreadable alerts read as an empty list.
  EXPECT_TRUE(tem(r.texto, "\nNão houve vendas.\n\nPrevisões\n- Fecho do mês: aparece com 14 dias de vendas\n"
                           "- Próximos 30 dias: entram 0,00 Kz, saem 0,00 Kz\n- Vão esgotar em 7 dias: nenhum artigo, "
                           "ao ritmo actual\n\nAlertas\nNada fora do habitual"))
      << r.texto;
}

// The gathering: the summary reports yesterday over every warehouse, under
// the company's trade name, and "A sua empresa" without a company row.
struct ResumoDaBase : teste::LojaDeRelatorios {
  // Fixes the clock on Saturday 13 December 2025 at 08:00, so "ontem" is Friday the 12th.
  ResumoDaBase() : LojaDeRelatorios("2025-12-13T08:00:00") {}
};

TEST_F(ResumoDaBase, RecolheOntemDeTodosOsArmazens) {
  // The upsert works whether or not row 1 exists already. The two names differ so that the heading
  // shows which one is used. Warehouse 2 must exist before a document is entered for it below.
  exec("INSERT INTO empresa (id, nome, designacao_comercial, nif) VALUES (1, 'Comercial Lda', 'Loja Azul', '5000') "
       "ON CONFLICT(id) DO UPDATE SET nome = excluded.nome, designacao_comercial = excluded.designacao_comercial;"
       "INSERT INTO armazens (id, nome) VALUES (2, 'Norte');");
  // With the next document this gives 700000 + 300000 = 1000000 hundredths, the 10.000,00 Kz of
  // the subject.
  doc({.data = "2025-12-12", .total = 700000, .armazem = 1});
  doc({.data = "2025-12-12", .total = 300000, .armazem = 2});
  // Dated today, so it must not count; if it did, the total would be 10.009,00 Kz in 3 documents.
  doc({.data = "2025-12-13", .total = 900});
  prender_ao_armazem(2);  // the caller's warehouse does not narrow the summary
  ResumoEmail r = servicos::compor_resumo(loja.estado());
  // Narrowed to warehouse 2 the amount would be 3.000,00 Kz.
  EXPECT_EQ(r.assunto, "Mercalo: resumo de ontem (sexta-feira), 10.000,00 Kz");
  EXPECT_TRUE(r.texto.starts_with("Loja Azul: resumo diário do Mercalo\n\nOntem, sexta-feira, 12/12/2025\n"
                                  "Vendeu 10.000,00 Kz em 2 documentos.\n"))
      << r.texto;

  // Only the company row goes; the second summary shows that composing does not need one.
  exec("DELETE FROM empresa;");
  r = servicos::compor_resumo(loja.estado());
  EXPECT_TRUE(r.texto.starts_with("A sua empresa: resumo diário do Mercalo\n")) << r.texto;
}

}  // namespace
}  // namespace mercalo

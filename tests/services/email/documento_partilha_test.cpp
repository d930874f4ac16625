// The text and HTML renderings of a shared document, made from a fixed
// document view (an FR of three lines for a named customer, 5.000,00 Kz paid in
// cash with 500,00 Kz of change): golden files compared byte for byte, then
// the variants that change one thing each.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/pasta_temporaria.h"
#include "core/json.h"
#include "services/email/documento_partilha.h"

namespace mercalo {
namespace {

using servicos::html_email_documento;
using servicos::texto_documento_partilha;

const std::filesystem::path kDadosPartilha = std::filesystem::path(MERCALO_DADOS_TESTE) / "partilha";

// Reads the file again on each call, so a test can change its copy without affecting the others.
Json vista_fr() { return ler_json(teste::ler_ficheiro(kDadosPartilha / "vista_fr.json")); }

// Everything optional present at once: an e-invoiced document with a space
// in its number, an origin, a withholding, two payments, loyalty points, a
// footer and a company name that HTML must escape.
Json vista_completa() {
  Json v = vista_fr();
  Json& d = v["documento"];
  d["numero_doc"] = "FR A/1";
  d["doc_origem"] = "PP 2025/3";
  d["total_retencao"] = 3250;
  v["retencoes"] = Json::array({{{"codigo", "IRT"}, {"descricao", "IRT 6,5%"}, {"valor", 3250}}});
  // Amounts are in hundredths: 300000 and 200000 add up to 500000, the 5.000,00 Kz of the
  // document.
  v["pagamentos"] = Json::array({{{"modo_codigo", "NU"}, {"descricao", "Numerário"}, {"valor", 300000}},
                                 {{"modo_codigo", "MB"}, {"descricao", "Multicaixa"}, {"valor", 200000}}});
  v["empresa"]["designacao_comercial"] = "A & B <Lda>";
  v["empresa"]["rodape"] = "Volte sempre, \"amigo\"";
  v["fe"] = {{"nif", "5417000001"}, {"estado", "PENDENTE"}};
  v["fidelizacao"] = {{"ganhos", 5}, {"gastos", 2}, {"saldo", 40}};
  return v;
}

// Twenty lines of 25000 add up to 500000, so the document total of 5.000,00 Kz still holds and is
// left alone.
Json vista_de_vinte_linhas() {
  Json v = vista_fr();
  Json linhas = Json::array();
  for (int i = 1; i <= 20; ++i)
    linhas.push_back({{"descricao", "Artigo " + std::to_string(i)}, {"quantidade", 1}, {"total", 25000}});
  v["linhas"] = linhas;
  return v;
}

TEST(DocumentoPartilha, FicheirosDeReferencia) {
  struct Caso {
    std::string ficheiro;
    std::string obtido;
  };
  // The second argument of texto_documento_partilha picks the form: true gives the message, with
  // asterisks for bold and a limit on lines, false the plain text for email. The twenty lines are
  // compared in message form because that is where the list is cut.
  const Caso casos[] = {
      {"fr.txt", texto_documento_partilha(vista_fr(), false)},
      {"fr_mensagem.txt", texto_documento_partilha(vista_fr(), true)},
      {"fr.html", html_email_documento(vista_fr())},
      {"completo.txt", texto_documento_partilha(vista_completa(), false)},
      {"completo.html", html_email_documento(vista_completa())},
      {"vinte_linhas_mensagem.txt", texto_documento_partilha(vista_de_vinte_linhas(), true)},
  };
  for (const auto& c : casos) EXPECT_EQ(c.obtido, teste::ler_ficheiro(kDadosPartilha / c.ficheiro)) << c.ficheiro;
}

bool contem(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

TEST(DocumentoPartilha, TextoDaBase) {
  const std::string t = texto_documento_partilha(vista_fr(), false);
  // Paid is what was handed over: 5.000,00 of total plus 500,00 of change gives 5.500,00.
  EXPECT_TRUE(contem(t, "\nPago: Numerário 5.500,00 Kz\nTroco: 500,00 Kz\n")) << t;
  EXPECT_TRUE(contem(t, "\nTotal: 5.000,00 Kz (IVA 506,80 Kz)\n")) << t;
  EXPECT_TRUE(contem(t, "\nCliente: Cliente Bom · NIF 5000000001\n")) << t;
  EXPECT_TRUE(t.ends_with("\nObrigado pela preferência!")) << t;
}

TEST(DocumentoPartilha, ClienteGenericoSoNoHtml) {
  Json v = vista_fr();
  // Both text forms drop the customer line for entidade_id 1 with this name, while the HTML keeps
  // it with the NIF.
  v["documento"]["entidade_id"] = 1;
  v["documento"]["entidade_nome"] = "Consumidor final";
  EXPECT_FALSE(contem(texto_documento_partilha(v, false), "Cliente:"));
  EXPECT_FALSE(contem(texto_documento_partilha(v, true), "Cliente:"));
  EXPECT_TRUE(contem(html_email_documento(v), "Cliente: <b>Consumidor final</b> · NIF 5000000001"));
}

TEST(DocumentoPartilha, VinteLinhas) {
  const Json v = vista_de_vinte_linhas();
  // Counts entries by the multiplication sign with its spaces, which stands between quantity and
  // description once in each line.
  const auto entradas = [](const std::string& t) {
    size_t n = 0;
    for (size_t i = t.find(" × "); i != std::string::npos; i = t.find(" × ", i + 1)) ++n;
    return n;
  };
  const std::string mensagem = texto_documento_partilha(v, true);
  // The message stops at 15 entries and counts the rest, 20 - 15 = 5; the email text and the HTML
  // carry the 20.
  EXPECT_EQ(entradas(mensagem), 15u);
  EXPECT_TRUE(contem(mensagem, "\n1 × Artigo 15 · 250,00 Kz\n… e mais 5 linha(s)\n\n")) << mensagem;
  EXPECT_TRUE(mensagem.starts_with("*Loja Kianda*\n")) << mensagem;
  EXPECT_TRUE(contem(mensagem, "\n*Total: 5.000,00 Kz* (IVA 506,80 Kz)\n")) << mensagem;

  const std::string email = texto_documento_partilha(v, false);
  EXPECT_EQ(entradas(email), 20u);
  EXPECT_FALSE(contem(email, "e mais"));
  EXPECT_FALSE(contem(email, "*"));
  size_t celulas = 0;
  const std::string html = html_email_documento(v);
  for (size_t i = html.find(">Artigo "); i != std::string::npos; i = html.find(">Artigo ", i + 1)) ++celulas;
  EXPECT_EQ(celulas, 20u);
}

// No tax is shown as 0,00 Kz and not left out, but the Incidência heading goes when resumo_iva is
// empty. An empty or absent moeda reads as AOA in the HTML total, while the amounts keep Kz.
TEST(DocumentoPartilha, SemIvaESemMoeda) {
  Json v = vista_fr();
  v["documento"]["total_iva"] = 0;
  v["documento"]["moeda"] = "";
  v["resumo_iva"] = Json::array();
  const std::string t = texto_documento_partilha(v, false);
  EXPECT_TRUE(contem(t, "\nTotal: 5.000,00 Kz (IVA 0,00 Kz)\n")) << t;
  const std::string h = html_email_documento(v);
  EXPECT_TRUE(contem(h, ">IVA</td><td style=\"padding:3px 8px;text-align:right;\">0,00 Kz</td>")) << h;
  EXPECT_TRUE(contem(h, "<td style=\"padding:3px 8px;font-weight:bold;font-size:16px;\">Total (AOA)</td>")) << h;
  EXPECT_FALSE(contem(h, "Incidência"));

  v["documento"].erase("moeda");
  EXPECT_TRUE(contem(html_email_documento(v), ">Total (AOA)<"));
  v["documento"]["moeda"] = "USD";
  EXPECT_TRUE(contem(html_email_documento(v), ">Total (USD)<"));
}

TEST(DocumentoPartilha, LinhaDeFidelizacao) {
  struct Caso {
    int64_t credito, ganhos, gastos;
    std::string linha;  // "" when there is none
  };
  // credito switches the wording: 1 gives devolvidos and retirados, 0 gives ganhos and usados. A
  // part with zero points is left out, and with both at zero there is no line, even though the
  // balance is 30.
  const Caso casos[] = {
      {1, 12, 0, "Pontos de fidelização: devolvidos +12 · saldo 30"},
      {1, 0, 4, "Pontos de fidelização: retirados 4 · saldo 30"},
      {0, 3, 10, "Pontos de fidelização: ganhos +3 · usados 10 · saldo 30"},
      {0, 0, 0, ""},
      {1, 0, 0, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linha);
    Json v = vista_fr();
    v["documento"]["credito"] = c.credito;
    v["fidelizacao"] = {{"ganhos", c.ganhos}, {"gastos", c.gastos}, {"saldo", 30}};
    EXPECT_EQ(servicos::bloco_fidelizacao(v).value_or(""), c.linha);
    const std::string t = texto_documento_partilha(v, false), h = html_email_documento(v);
    if (c.linha.empty()) {
      EXPECT_FALSE(contem(t, "Pontos"));
      EXPECT_FALSE(contem(h, "Pontos"));
    } else {
      EXPECT_TRUE(contem(t, "\nTroco: 500,00 Kz\n" + c.linha + "\n\n")) << t;
      EXPECT_TRUE(contem(h, "color:#92400e\">★ " + c.linha + "</div>")) << h;
    }
  }
  EXPECT_FALSE(servicos::bloco_fidelizacao(vista_fr()));  // fidelizacao null
}

// Plain text must show the name as typed; entities there would reach the reader as such. In HTML
// the raw characters would break the markup.
TEST(DocumentoPartilha, NomeDaEmpresaEscapadoSoNoHtml) {
  Json v = vista_fr();
  v["empresa"]["designacao_comercial"] = "A & B <Lda>";
  EXPECT_TRUE(texto_documento_partilha(v, false).starts_with("A & B <Lda>\n"));
  const std::string h = html_email_documento(v);
  EXPECT_TRUE(contem(h, ">A &amp; B &lt;Lda&gt;</div>")) << h;
  EXPECT_FALSE(contem(h, "A & B"));
  EXPECT_FALSE(contem(h, "<Lda>"));

  // A name made of spaces counts as missing and another company name takes its place.
  v["empresa"]["designacao_comercial"] = "  ";
  EXPECT_EQ(servicos::nome_empresa_documento(v), "Comercial Kianda, Lda");
}

TEST(DocumentoPartilha, MotivoDeIsencao) {
  struct Caso {
    Json motivo;
    std::string celula;
  };
  // A known code brings its description, an unknown one such as M99 stands alone, and an empty or
  // null reason leaves just the rate.
  const Caso casos[] = {
      {"M04", "0% M04 – IVA – Regime de Não Sujeição"},
      {"M00", "0% M00 – Regime Transitório"},
      {"M02", "0% M02 – Transmissão de bens e serviço não sujeita"},
      {"M99", "0% M99"},
      {"", "0%"},
      {nullptr, "0%"},
  };
  for (const auto& c : casos) {
    Json v = vista_fr();
    v["resumo_iva"][1]["motivo_isencao"] = c.motivo;
    const std::string h = html_email_documento(v);
    // The tags on both sides close the cell, so "0%" cannot match a cell that goes on with a
    // reason.
    EXPECT_TRUE(contem(h, ";\">" + c.celula + "</td><td")) << c.celula << "\n" << h;
  }
}

TEST(DocumentoPartilha, LigacaoDeVerificacao) {
  Json v = vista_fr();
  EXPECT_FALSE(servicos::link_verificacao_agt(v));
  EXPECT_FALSE(contem(texto_documento_partilha(v, false), "consultar-fe"));
  EXPECT_FALSE(contem(html_email_documento(v), "consultar-fe"));

  v["documento"]["numero_doc"] = "FR A/1";
  v["fe"] = {{"nif", "5417 0/1"}, {"estado", "PENDENTE"}};
  // The two parts are encoded differently: in the NIF the slash becomes %2F, in the document
  // number it stays and just the space becomes %20.
  const std::string link =
      "https://portaldocontribuinte.minfin.gov.ao/facturacao-eletronica/consultar-fe?emissor=5417%200%2F1&document=FR%20A/1";
  EXPECT_EQ(servicos::link_verificacao_agt(v), link);
  EXPECT_TRUE(contem(texto_documento_partilha(v, false), "\nConsultar na AGT: " + link + "\nObrigado"));
  // Inside the attribute the ampersand between the parameters has to be written as an entity; in
  // plain text it stays as it is.
  EXPECT_TRUE(contem(html_email_documento(v),
                     "<a href=\"https://portaldocontribuinte.minfin.gov.ao/facturacao-eletronica/consultar-fe?"
                     "emissor=5417%200%2F1&amp;document=FR%20A/1\" style=\"color:#0f766e\">"));
}

TEST(DocumentoPartilha, MembrosEmFaltaNaoFalham) {
  // Null, an empty object and members of the wrong type are treated alike: texts become empty and
  // amounts zero.
  for (const Json& v : {Json(nullptr), Json::object(), Json({{"documento", 3}, {"linhas", "x"}, {"empresa", nullptr}})}) {
    // The first two asterisks are the bold marks around an empty company name.
    EXPECT_EQ(texto_documento_partilha(v, true), "**\n  · \nCliente:  · NIF \n\n\n*Total: 0,00 Kz* (IVA 0,00 Kz)\n\n"
                                                 "Obrigado pela preferência!");
    EXPECT_TRUE(html_email_documento(v).ends_with("</div></div></body></html>"));
  }
}

TEST(DocumentoPartilha, CodificacaoEEscape) {
  // Encoding goes byte by byte over UTF-8, so ç gives %C3%A7. Letters, digits and - . _ ~ stay as
  // they are.
  EXPECT_EQ(servicos::codificar_url("Az09-._~ \n*çé&=?/+%"), "Az09-._~%20%0A%2A%C3%A7%C3%A9%26%3D%3F%2F%2B%25");
  // An entity already in the input has its ampersand escaped again, so the function must be
  // applied once to each value.
  EXPECT_EQ(servicos::escapar_html("<a href=\"x\">'&amp;'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;amp;&#39;&lt;/a&gt;");
  EXPECT_EQ(servicos::escapar_html("São Tomé — 1 × 2"), "São Tomé — 1 × 2");
}

}  // namespace
}  // namespace mercalo

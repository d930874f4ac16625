// The words and the layout of the daily summary: three sections (the day,
// "Previsões", the alerts) written as plain text and as a 600 px HTML card.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/contagem.h"
#include "core/texto.h"
#include "services/email/documento_partilha.h"
#include "services/impressao/formatos.h"
#include "services/inteligencia/inteligencia.h"
#include "services/inteligencia/resumo.h"

namespace mercalo::servicos {

namespace {

// One block of the summary, filled once and then laid out by both the text and the HTML writer.
// The paragraph, if there is one, comes before the pairs. `detalhado` changes how a pair reads:
// false gives a label with its value on the same line, true gives a title with a detail line
// beneath it.
struct SeccaoResumo {
  std::string titulo;
  std::optional<std::string> paragrafo;
  std::vector<std::pair<std::string, std::string>> pares;
  bool detalhado = false;
};

std::string texto_kz(int64_t centimos) { return valor_kz(centimos) + " Kz"; }

// A member that must be an integer JSON number; none when absent, null,
// fractional or of another type.
std::optional<int64_t> inteiro_resumo(const Json& objeto, const char* chave) {
  // The object check comes first because callers pass on whatever member they found, which may be
  // null when the figures are incomplete.
  return objeto.is_object() ? inteiro_do_membro(objeto, chave) : std::nullopt;
}

// A text member as it is; "" when absent or not a text.
std::string texto_resumo(const Json& objeto, const char* chave) {
  return objeto.is_object() ? texto_do_membro(objeto, chave).value_or("") : "";
}

// "segunda-feira" gives "segundas-feiras"; "sábado" gives "sábados".
std::string plural_dia_semana(const std::string& nome) {
  constexpr std::string_view kFeira = "-feira";
  // Only the ASCII suffix is cut, so the byte count is right even with accents before it:
  // "terça-feira" loses its last 6 bytes and "terça" gains "s-feiras".
  if (nome.ends_with(kFeira)) return nome.substr(0, nome.size() - kFeira.size()) + "s-feiras";
  return nome + "s";
}

// "&", "<", ">" and the double quote; the apostrophe stays as it is.
std::string escapar_html_resumo(std::string_view texto) { return escapar_html(texto, false); }


// The first `maximo` items, each written by `escrever`, joined by `separador`.
template <class Escrever>
std::string juntar_itens_resumo(const Json& itens, size_t maximo, std::string_view separador, Escrever escrever) {
  std::string r;
  // A null has size 0 and gives "". The separator depends on the position and not on the text so
  // far, so an item written as "" still takes its place between separators.
  for (size_t i = 0; i < itens.size() && i < maximo; ++i) {
    if (i > 0) r += separador;
    r += escrever(itens[i]);
  }
  return r;
}

std::string nomes_resumo(const Json& itens, size_t maximo) {
  return juntar_itens_resumo(itens, maximo, ", ", [](const Json& i) { return texto_resumo(i, "nome"); });
}

// `houve_vendas` is set before either return; `escrever_resumo` uses it so that the subject and
// this paragraph agree on whether there were sales.
SeccaoResumo seccao_do_dia(const Json& dia, const std::string& nome_dia, Data ontem, bool& houve_vendas) {
  const std::string plural = plural_dia_semana(nome_dia);
  SeccaoResumo s;
  s.titulo = "Ontem, " + nome_dia + ", " + data_dmy(data_iso(ontem));
  const auto docs = inteiro_resumo(dia, "docs");
  const auto habitual = inteiro_resumo(dia, "habitual");
  // A missing, null or fractional `docs` counts as a day without sales, the same as 0.
  houve_vendas = docs && *docs != 0;
  if (!houve_vendas) {
    std::string clausula;
    // The usual amount is mentioned only when positive; otherwise the paragraph is just "Não houve
    // vendas."
    if (habitual && *habitual > 0) clausula = " Às " + plural + ", costuma vender " + texto_kz(*habitual) + ".";
    s.paragrafo = "Não houve vendas." + clausula;
    return s;
  }
  const int64_t d = *docs;
  std::string clausula;
  // The comparison needs both the usual amount and the variation, or the sentence ends after the
  // document count. The sign becomes a word, so the number is printed without it: on a Monday, -12
  // gives ", 12% abaixo do habitual às segundas-feiras (…)", while 0 gives ", como é habitual às
  // segundas-feiras".
  if (const auto variacao = inteiro_resumo(dia, "variacao"); habitual && variacao) {
    if (*variacao != 0)
      clausula = ", " + std::to_string(std::llabs(*variacao)) + "% " + (*variacao > 0 ? "acima" : "abaixo") +
                 " do habitual às " + plural + " (" + texto_kz(*habitual) + ")";
    else
      clausula = ", como é habitual às " + plural;
  }
  s.paragrafo = "Vendeu " + texto_kz(json_valor(dia, "vendas")) + " em " + contagem(d, "documento", "documentos") +
                clausula + ".";
  // Zero has already returned above, so this leaves out only a negative count.
  if (d >= 1) s.pares.emplace_back("Ticket médio", texto_kz(json_valor(dia, "ticket")));
  // The type is tested, not the value: a margin of 0 is still shown, while a null one drops the
  // whole row, profit included.
  if (json_membro(dia, "margem").is_number())
    s.pares.emplace_back("Margem", percentagem_texto(json_real(dia, "margem")) + " · lucro " +
                                       texto_kz(json_valor(dia, "lucro")));
  if (const Json& top = json_membro(dia, "top_artigo"); top.is_object())
    s.pares.emplace_back("Mais vendido", texto_resumo(top, "descricao") + " (" +
                                             quantidade_texto(json_real(top, "quantidade")) + ")");
  if (const Json& cliente = json_membro(dia, "melhor_cliente"); cliente.is_object())
    s.pares.emplace_back("Melhor cliente",
                         texto_resumo(cliente, "nome") + " · " + texto_kz(json_valor(cliente, "total")));
  return s;
}

// Gives at least three rows whatever the input: the month's close, the next 30 days and the
// articles about to run out. Only the overdue row is optional, so this section needs no paragraph
// for an empty case.
SeccaoResumo seccao_previsoes(const Json& previsoes) {
  SeccaoResumo s;
  s.titulo = "Previsões";
  const Json& fecho = json_membro(previsoes, "fecho_mes");
  // Without a forecast object the row stays and says when it will appear, instead of vanishing
  // from the summary.
  if (!fecho.is_object()) {
    s.pares.emplace_back("Fecho do mês", "aparece com 14 dias de vendas");
  } else {
    std::string clausula;
    // The variation is read only when there is a previous month to compare with. A positive one
    // needs its plus sign added, while a negative one already carries its minus: 5 gives ", +5%",
    // -5 gives ", -5%" and 0 gives ", 0%".
    if (const auto anterior = inteiro_resumo(fecho, "mes_anterior")) {
      clausula = " · mês anterior " + texto_kz(*anterior);
      if (const auto variacao = inteiro_resumo(fecho, "variacao"))
        clausula += ", " + std::string(*variacao > 0 ? "+" : "") + std::to_string(*variacao) + "%";
    }
    s.pares.emplace_back("Fecho do mês", "≈ " + texto_kz(json_valor(fecho, "previsto")) + " (" +
                                             texto_kz(json_valor(fecho, "vendas_ate_hoje")) + " até hoje" + clausula +
                                             ")");
  }
  const Json& tesouraria = json_membro(previsoes, "tesouraria");
  s.pares.emplace_back("Próximos 30 dias", "entram " + texto_kz(json_valor(tesouraria, "entra")) + ", saem " +
                                               texto_kz(json_valor(tesouraria, "sai")));
  const int64_t receber = json_valor(tesouraria, "entra_atraso");
  const int64_t pagar = json_valor(tesouraria, "sai_atraso");
  // The row appears if either side is positive and names only the sides that are. The comma is
  // added only when the receivable part was written before the payable one.
  if (receber > 0 || pagar > 0) {
    std::string atraso;
    if (receber > 0) atraso = texto_kz(receber) + " a receber";
    if (pagar > 0) atraso += (atraso.empty() ? "" : ", ") + texto_kz(pagar) + " a pagar";
    s.pares.emplace_back("Já em atraso", atraso);
  }
  const Json& ruptura = json_membro(previsoes, "ruptura");
  // `n` is the total, and the names come separately from `artigos`. At most 3 are written and the
  // ellipsis starts at 4, so n = 5 reads "5 artigos: A, B, C…" and n = 3 has no ellipsis. The
  // limit of 3 and the test for 4 must change together.
  const int64_t n = json_valor(ruptura, "n");
  const Json& artigos = json_lista(ruptura, "artigos");
  s.pares.emplace_back("Vão esgotar em 7 dias",
                       n == 0 ? std::string("nenhum artigo, ao ritmo actual")
                              : contagem(n, "artigo", "artigos") + ": " +
                                    juntar_itens_resumo(artigos, 3, ", ",
                                                        [](const Json& a) { return texto_resumo(a, "descricao"); }) +
                                    (n >= 4 ? "…" : ""));
  return s;
}

// The item title and the detail line of one alert.
std::pair<std::string, std::string> item_de_alerta(const Json& alerta) {
  // The members shared by the alert types are read once here; each branch then uses the ones its
  // type needs. `n` feeds the counted titles, `valor` is an amount, `extra` holds figures for
  // comparison and `itens` holds the named rows.
  const std::string tipo = texto_resumo(alerta, "tipo");
  const int64_t n = json_valor(alerta, "n");
  const int64_t valor = json_valor(alerta, "valor");
  const Json& extra = json_membro(alerta, "extra");
  const Json& itens = json_lista(alerta, "itens");
  if (tipo == "devedores") {
    std::string detalhe = texto_kz(valor) + " no total";
    // Only the first item is named, so the order of `itens` decides which debtor the reader sees.
    // The check is needed because indexing an empty constant array is undefined.
    if (!itens.empty())
      detalhe += " · " + texto_resumo(itens[0], "nome") + ": " + texto_kz(json_valor(itens[0], "valor")) + ", " +
                 contagem(json_valor(itens[0], "dias"), "dia", "dias");
    return {contagem(n, "cliente", "clientes") + " em atraso há mais de 30 dias", detalhe};
  }
  // All items are listed here, as in the cash difference alert, whereas other branches stop at 2
  // or 3.
  if (tipo == "anulacoes")
    return {contagem(n, "venda anulada", "vendas anuladas") + " esta semana",
            "O habitual é " + quantidade_texto(json_real(extra, "habitual")) + " por semana · " +
                juntar_itens_resumo(itens, itens.size(), ", ", [](const Json& i) {
                  return texto_resumo(i, "nome") + ": " + std::to_string(json_valor(i, "n"));
                })};
  if (tipo == "margem_queda")
    return {"Margem a cair para " + percentagem_texto(json_real(extra, "actual")),
            "Últimos 30 dias · nos 3 meses anteriores era " + percentagem_texto(json_real(extra, "anterior"))};
  if (tipo == "stock_parado")
    return {contagem(n, "artigo parado", "artigos parados") + " há 90 dias",
            texto_kz(valor) + " ao custo · " + nomes_resumo(itens, 3)};
  if (tipo == "abaixo_custo")
    return {contagem(n, "venda", "vendas") + " abaixo do custo",
            "Últimos 7 dias · perda de " + texto_kz(valor) + " · " + nomes_resumo(itens, 3)};
  // The title already says "abaixo", so the sign is removed: a variation of -20 reads "20% abaixo
  // do habitual".
  if (tipo == "vendas_quebra")
    return {"Vendas da semana " + std::to_string(std::llabs(json_valor(extra, "variacao"))) + "% abaixo do habitual",
            texto_kz(valor) + " face a " + texto_kz(json_valor(extra, "habitual")) + " por semana"};
  if (tipo == "caixa_diferenca")
    return {contagem(n, "fecho de caixa", "fechos de caixa") + " com diferença",
            "Últimos 7 dias · " + juntar_itens_resumo(itens, itens.size(), " · ", [](const Json& i) {
              const int64_t v = json_valor(i, "valor");
              // The sign picks the word and the amount is printed positive: -500 becomes "falta"
              // and 500 becomes "sobra", each followed by the same amount. Zero would read
              // "sobra".
              return texto_resumo(i, "nome") + ": " + (v < 0 ? "falta " : "sobra ") + texto_kz(v < 0 ? -v : v);
            })};
  if (tipo == "clientes_parados")
    return {(n == 1 ? std::string("1 bom cliente deixou") : std::to_string(n) + " bons clientes deixaram") +
                " de comprar",
            juntar_itens_resumo(itens, 2, " · ", [](const Json& i) {
              // The interval is written twice to form the Portuguese idiom: `dias` 45 with
              // `intervalo` 15 reads "há 45 dias (comprava de 15 em 15)".
              const std::string intervalo = std::to_string(json_valor(i, "intervalo"));
              return texto_resumo(i, "nome") + ": há " + std::to_string(json_valor(i, "dias")) +
                     " dias (comprava de " + intervalo + " em " + intervalo + ")";
            })};
  if (tipo == "preco_abaixo_custo")
    return {contagem(n, "preço", "preços") + " de venda abaixo do custo",
            juntar_itens_resumo(itens, 2, " · ", [](const Json& i) {
              return texto_resumo(i, "nome") + ": " + texto_kz(json_valor(i, "valor")) + " (custo " +
                     texto_kz(json_valor(i, "custo")) + ")";
            })};
  // A type with no branch above still gives a row, with its raw code as title and an empty detail.
  // This keeps the number of rows equal to the count in the section title; a new alert type needs
  // a branch here to read well.
  return {tipo, ""};
}

SeccaoResumo seccao_alertas(const Json& alertas) {
  SeccaoResumo s;
  // A missing or mistyped list reads the same as an empty one: the section stays, with a
  // reassuring paragraph and no rows.
  if (!alertas.is_array() || alertas.empty()) {
    s.titulo = "Alertas";
    s.paragrafo =
        "Nada fora do habitual: vendas, margens, fechos de caixa, preços e clientes dentro do normal.";
    return s;
  }
  s.titulo = "Alertas (" + std::to_string(alertas.size()) + ")";
  s.detalhado = true;
  // The alerts keep the order in which they arrive; nothing is sorted or left out.
  for (const Json& a : alertas) s.pares.push_back(item_de_alerta(a));
  return s;
}

constexpr std::string_view kRodapeResumo1 =
    "Calculado pelo Mercalo a partir dos dados da empresa; nada sai para fora além deste email.";
constexpr std::string_view kRodapeResumo2 = "Para deixar de o receber: Painel › Resumo de ontem › Por email.";

// Values go in as they are, because plain text needs no escaping. A detailed pair takes two lines,
// "- title" and the detail indented by two spaces; an ordinary pair takes one, "- label: value".
// Each section starts after a blank line.
std::string texto_do_resumo(std::string_view empresa, const std::vector<SeccaoResumo>& seccoes) {
  std::string t = std::string(empresa) + ": resumo diário do Mercalo\n";
  for (const auto& s : seccoes) {
    t += "\n" + s.titulo + "\n";
    if (s.paragrafo) t += *s.paragrafo + "\n";
    for (const auto& [a, b] : s.pares) t += s.detalhado ? "- " + a + "\n  " + b + "\n" : "- " + a + ": " + b + "\n";
  }
  t += "\n" + std::string(kRodapeResumo1) + "\n" + std::string(kRodapeResumo2) + "\n";
  return t;
}

// `conteudo` is inserted unescaped so that divs can be nested. Callers must escape data before
// passing it.
std::string div_resumo(std::string_view estilo, std::string_view conteudo) {
  return "<div style=\"" + std::string(estilo) + "\">" + std::string(conteudo) + "</div>";
}

// Section texts and the company name pass through `escapar_html_resumo`, since names and
// descriptions may hold "<" or "&". The fixed header and footer texts contain no markup characters
// and go in directly. Styles are written inline on the elements, so the message depends on no
// style sheet.
std::string html_do_resumo(std::string_view empresa, const std::vector<SeccaoResumo>& seccoes) {
  // Ends without a semicolon, so whatever is appended to it below must begin with one.
  const std::string celula = "padding:7px 0;border-bottom:1px solid #f0ede6;vertical-align:top";
  std::string h =
      "<!doctype html><html lang=\"pt\"><body style=\"margin:0;padding:24px;background:#f5f4ef;"
      "font-family:Arial,Helvetica,sans-serif;color:#1d2422;font-size:14px\"><div style=\"max-width:600px;"
      "margin:0 auto;background:#ffffff;border:1px solid #e6e2d8;border-radius:12px;overflow:hidden\">";
  h += div_resumo("background:#146b63;color:#ffffff;padding:18px 24px",
                  div_resumo("font-size:12px;opacity:.85", "Mercalo · resumo diário") +
                      div_resumo("font-size:18px;font-weight:bold;margin-top:2px", escapar_html_resumo(empresa)));
  // Opened by hand and not through `div_resumo`, because its content is added piece by piece in
  // the loop; the closing tag is in the last line appended.
  h += "<div style=\"padding:4px 24px 24px\">";
  for (const auto& s : seccoes) {
    h += div_resumo("font-size:15px;font-weight:bold;margin:22px 0 8px", escapar_html_resumo(s.titulo));
    if (s.paragrafo)
      h += div_resumo("font-size:15px;line-height:1.5;margin-bottom:8px", escapar_html_resumo(*s.paragrafo));
    // Leaves out the table when there are no rows, as on a day without sales or without alerts.
    if (s.pares.empty()) continue;
    h += "<table style=\"width:100%;border-collapse:collapse;font-size:13px\">";
    for (const auto& [a, b] : s.pares) {
      // A detailed pair is one cell with the detail under the title, which leaves long alert texts
      // the full width. An ordinary pair is two cells, with the value aligned to the right.
      if (s.detalhado)
        h += "<tr><td style=\"" + celula + "\"><div>" + escapar_html_resumo(a) + "</div>" +
             div_resumo("color:#6b7370;font-size:12px;margin-top:2px", escapar_html_resumo(b)) + "</td></tr>";
      else
        h += "<tr><td style=\"" + celula + ";color:#6b7370\">" + escapar_html_resumo(a) + "</td><td style=\"" +
             celula + ";text-align:right\">" + escapar_html_resumo(b) + "</td></tr>";
    }
    h += "</table>";
  }
  h += div_resumo("margin-top:24px;font-size:11px;color:#8a908d;line-height:1.5",
                  std::string(kRodapeResumo1) + " " + std::string(kRodapeResumo2));
  // The first closing div ends the padded content and the second ends the card.
  h += "</div></div></body></html>";
  return h;
}

}  // namespace

ResumoEmail escrever_resumo(const Json& dados, std::string_view empresa, Data ontem) {
  const std::string nome_dia = nome_dia_semana(ontem);
  const Json& dia = json_membro(dados, "resumo");
  bool houve_vendas = false;
  std::vector<SeccaoResumo> seccoes;
  // Must run before the subject is built, because it sets `houve_vendas`. The order of these three
  // calls is also the order of the sections in both versions of the message.
  seccoes.push_back(seccao_do_dia(dia, nome_dia, ontem, houve_vendas));
  seccoes.push_back(seccao_previsoes(json_membro(dados, "previsoes")));
  seccoes.push_back(seccao_alertas(json_membro(dados, "alertas")));
  ResumoEmail r;
  // Carries the day's sales so that the main figure shows without opening the message. `vendas` is
  // read from the same member as in the first section, so the two amounts match.
  r.assunto = "Mercalo: resumo de ontem (" + nome_dia + "), " +
              (houve_vendas ? texto_kz(json_valor(dia, "vendas")) : std::string("sem vendas"));
  r.texto = texto_do_resumo(empresa, seccoes);
  r.html = html_do_resumo(empresa, seccoes);
  return r;
}

ResumoEmail compor_resumo(const EstadoApp& estado) {
  // The day is read once and used for both the figures and the heading, so they still refer to the
  // same yesterday if midnight passes while the figures are gathered. The second clock reading
  // serves only if the text does not parse.
  const Data hoje = ler_data_iso(hoje_iso()).value_or(agora_local());
  const Json dados = dados_painel(estado, std::nullopt, hoje);
  // An empty trade name is turned into NULL so that COALESCE falls through to `nome`; the fixed
  // text is used when the query gives no value.
  const std::string empresa =
      estado.pool.obter()
          .texto("SELECT COALESCE(NULLIF(designacao_comercial, ''), nome) FROM empresa WHERE id = 1")
          .value_or("A sua empresa");
  return escrever_resumo(dados, empresa, somar_dias(hoje, -1));
}

}  // namespace mercalo::servicos

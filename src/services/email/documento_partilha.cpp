/*
 * Turns one document view, held as JSON, into the two bodies sent to a customer. The text version
 * collects lines and joins them at the end; the HTML version appends to a single string from top
 * to bottom. Both take the company name, the loyalty line, the shown payments and the tax
 * authority link from the same helpers, so the two agree. The small HTML builders insert what they
 * are given unchanged, so texts from the view go through escapar_html before reaching them. No
 * state is kept between calls.
 */
#include "services/email/documento_partilha.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "agt/verificacao.h"
#include "services/impressao/formatos.h"

namespace mercalo::servicos {

namespace {

// Each style piece ends with a semicolon so that pieces can be chained in one style attribute; a
// piece without it would merge with the next declaration.
constexpr std::string_view kCelulaEmail = "padding:6px 8px;border-bottom:1px solid #e5e7eb;";
constexpr std::string_view kDireitaEmail = "text-align:right;";
constexpr std::string_view kEsquerdaEmail = "text-align:left;";
constexpr std::string_view kDiscretoEmail = "color:#57534e;";
constexpr std::string_view kForteEmail = "font-weight:bold;font-size:16px;";

// The VAT exemption reasons the e-mail spells out, in the order searched.
constexpr std::pair<std::string_view, std::string_view> kIsencoesEmail[] = {
    {"M00", "Regime Transitório"},
    {"M02", "Transmissão de bens e serviço não sujeita"},
    {"M04", "IVA – Regime de Não Sujeição"},
};

// Writes the separator only between parts: no parts give an empty text and one part stands alone.
// Empty parts are kept, which is how the text body gets its blank lines.
std::string juntar_partes(const std::vector<std::string>& partes, std::string_view separador) {
  std::string r;
  for (size_t i = 0; i < partes.size(); ++i) {
    if (i > 0) r += separador;
    r += partes[i];
  }
  return r;
}

// What a payment shows: cash includes the change handed back.
int64_t valor_mostrado_pagamento(const Json& pagamento, int64_t troco) {
  const int64_t valor = json_valor(pagamento, "valor");
  // With 4500 stored and 500 of change, mode "NU" shows 5000, and the separate change line
  // accounts for the other 500. Any other mode shows 4500.
  return json_texto(pagamento, "modo_codigo") == "NU" ? valor + troco : valor;
}

// The leading space parts the result from the rate it is appended to. "M04" gives " M04 – IVA –
// Regime de Não Sujeição", a code outside the table gives just the code, and an empty code adds
// nothing.
std::string texto_isencao_email(const std::string& codigo) {
  if (codigo.empty()) return "";
  for (const auto& [c, descricao] : kIsencoesEmail)
    if (c == codigo) return " " + codigo + " – " + std::string(descricao);
  return " " + codigo;
}

// <tag style="...">conteúdo</tag>
std::string elemento_html(std::string_view tag, std::string_view estilo, std::string_view conteudo) {
  // Nothing is escaped here, because the content may itself hold elements, such as the bold
  // customer name. Escaping inside would show that markup as text, so callers escape the view's
  // texts first.
  std::string r = "<";
  r += tag;
  r += " style=\"";
  r += estilo;
  r += "\">";
  r += conteudo;
  r += "</";
  r += tag;
  r += ">";
  return r;
}

std::string celula_cabecalho_email(std::string_view texto, std::string_view alinhamento) {
  return elemento_html("th", std::string(kCelulaEmail) + std::string(alinhamento) + "font-weight:600", texto);
}

std::string celula_numero_email(std::string_view texto) {
  return elemento_html("td", std::string(kCelulaEmail) + std::string(kDireitaEmail), texto);
}

// Builds a row of two cells, label and amount. The label goes in as given, so one taken from the
// view must come escaped; the amount is formatted here and gets its "Kz".
std::string linha_total_email(std::string_view rotulo, int64_t valor, std::string_view estilo_rotulo,
                              std::string_view estilo_valor) {
  return "<tr>" + elemento_html("td", "padding:3px 8px;" + std::string(estilo_rotulo), rotulo) +
         elemento_html("td", "padding:3px 8px;" + std::string(kDireitaEmail) + std::string(estilo_valor),
                       valor_kz(valor) + " Kz") +
         "</tr>";
}

}  // namespace

std::string codificar_url(std::string_view texto) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(texto.size());
  // The byte is read as unsigned because the shift below indexes a table: a negative char would
  // point before its start.
  for (unsigned char c : texto) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      r += char(c);
    } else {
      r += '%';
      // The high half of the byte comes first: for "é", bytes C3 and A9, the result is "%C3%A9",
      // and a space becomes "%20".
      r += kHex[c >> 4];
      r += kHex[c & 0x0F];
    }
  }
  return r;
}

std::string escapar_html(std::string_view texto, bool apostrofo) {
  std::string r;
  r.reserve(texto.size());
  // One pass over the input, so the ampersand of an entity just written is not escaped again. A
  // second call on the result would do so, hence each text must go through once.
  for (char c : texto) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      // With apostrofo false the apostrophe stays as it is, so that result does not suit an
      // attribute delimited by single quotes.
      case '\'': r += apostrofo ? "&#39;" : "'"; break;
      default: r += c;
    }
  }
  return r;
}

std::string nome_empresa_documento(const Json& vista) {
  const Json& empresa = json_membro(vista, "empresa");
  std::string nome = json_texto(empresa, "designacao_comercial");
  return nome.empty() ? json_texto(empresa, "nome") : nome;
}

// Yields nothing when the view has no loyalty object or both movements are zero. Otherwise the
// balance closes the line: 12 earned with a balance of 112 reads "ganhos +12 · saldo 112" after
// the heading.
std::optional<std::string> bloco_fidelizacao(const Json& vista) {
  const Json& f = json_membro(vista, "fidelizacao");
  if (!f.is_object()) return std::nullopt;
  const int64_t ganhos = json_valor(f, "ganhos"), gastos = json_valor(f, "gastos");
  if (ganhos == 0 && gastos == 0) return std::nullopt;
  // On a credit document the same two amounts change their wording: "ganhos" becomes "devolvidos"
  // and "usados" becomes "retirados".
  const bool credito = json_valor(json_membro(vista, "documento"), "credito") == 1;
  std::vector<std::string> partes;
  if (ganhos > 0) partes.push_back(std::string(credito ? "devolvidos" : "ganhos") + " +" + std::to_string(ganhos));
  if (gastos > 0) partes.push_back(std::string(credito ? "retirados" : "usados") + " " + std::to_string(gastos));
  partes.push_back("saldo " + std::to_string(json_valor(f, "saldo")));
  return "Pontos de fidelização: " + juntar_partes(partes, " · ");
}

// The tax number comes from the fe object itself, not from the company block, while the document
// number comes from the document.
std::optional<std::string> link_verificacao_agt(const Json& vista) {
  const Json& fe = json_membro(vista, "fe");
  if (!fe.is_object()) return std::nullopt;
  return agt::ligacao_verificacao_agt(codificar_url(json_texto(fe, "nif")),
                                      json_texto(json_membro(vista, "documento"), "numero_doc"));
}

std::string texto_documento_partilha(const Json& vista, bool negrito) {
  constexpr size_t kLinhasNaMensagem = 15;
  const Json& d = json_membro(vista, "documento");
  const auto enfatizar = [negrito](std::string t) { return negrito ? "*" + t + "*" : t; };
  std::vector<std::string> l;
  l.push_back(enfatizar(nome_empresa_documento(vista)));
  l.push_back(json_texto(d, "tipo_desc") + " " + json_texto(d, "numero_doc") + " · " +
              data_dmy(json_texto(d, "data_emissao")));
  // Entity 1 gets no customer line here, whereas the HTML body prints the customer for every
  // document. A missing id reads as 0 and so prints the line.
  if (json_valor(d, "entidade_id") != 1)
    l.push_back("Cliente: " + json_texto(d, "entidade_nome") + " · NIF " + json_texto(d, "entidade_nif"));
  // An empty entry becomes a blank line once the list is joined.
  l.emplace_back();

  const Json& linhas = json_lista(vista, "linhas");
  // The limit applies only to the emphasised version: 18 lines give 15 and then "… e mais 3
  // linha(s)". The plain version lists them all.
  const size_t escritas = negrito ? std::min(linhas.size(), kLinhasNaMensagem) : linhas.size();
  for (size_t i = 0; i < escritas; ++i)
    l.push_back(quantidade_texto(json_real(linhas[i], "quantidade")) + " × " + json_texto(linhas[i], "descricao") +
                " · " + valor_kz(json_valor(linhas[i], "total")) + " Kz");
  if (escritas < linhas.size()) l.push_back("… e mais " + std::to_string(linhas.size() - escritas) + " linha(s)");
  l.emplace_back();

  const int64_t total = json_valor(d, "total"), troco = json_valor(d, "troco");
  l.push_back(enfatizar("Total: " + valor_kz(total) + " Kz") + " (IVA " + valor_kz(json_valor(d, "total_iva")) +
              " Kz)");
  // The total above is the one before withholding, so the amount left to pay is worked out here: a
  // total of 114000 with 6500 withheld leaves 107500.
  if (const int64_t retencao = json_valor(d, "total_retencao"); retencao > 0)
    l.push_back("Retenção na fonte: " + valor_kz(retencao) + " Kz · a pagar " + valor_kz(total - retencao) + " Kz");
  if (const Json& pagamentos = json_lista(vista, "pagamentos"); !pagamentos.empty()) {
    std::vector<std::string> pagos;
    for (const Json& p : pagamentos)
      pagos.push_back(json_texto(p, "descricao") + " " + valor_kz(valor_mostrado_pagamento(p, troco)) + " Kz");
    l.push_back("Pago: " + juntar_partes(pagos, " · "));
  }
  if (troco > 0) l.push_back("Troco: " + valor_kz(troco) + " Kz");
  if (auto f = bloco_fidelizacao(vista)) l.push_back(*f);
  l.emplace_back();
  if (auto c = linha_certificacao(vista)) l.push_back(*c);
  if (auto link = link_verificacao_agt(vista)) l.push_back("Consultar na AGT: " + *link);
  l.push_back("Obrigado pela preferência!");
  // Line breaks go between entries only, so the text ends without one.
  return juntar_partes(l, "\n");
}

// Appends the page in reading order: company, document, customer, lines, totals, loyalty, VAT
// summary and footer. Optional parts are left out whole when their data is empty, so no heading
// stands without content.
std::string html_email_documento(const Json& vista) {
  const Json& d = json_membro(vista, "documento");
  const Json& empresa = json_membro(vista, "empresa");
  // Reads a field of the document and escapes it in one step; its results are ready for the
  // builders and must not be escaped again.
  const auto campo = [&d](std::string_view chave) { return escapar_html(json_texto(d, chave)); };
  const std::string celula_direita = std::string(kCelulaEmail) + std::string(kDireitaEmail);

  std::string h =
      "<!doctype html><html><body style=\"margin:0;padding:24px;background:#f5f5f4;font-family:Arial,Helvetica,"
      "sans-serif;color:#1c1917;font-size:14px\"><div style=\"max-width:640px;margin:0 auto;background:#fff;border:"
      "1px solid #e7e5e4;border-radius:12px;padding:24px\">";
  h += elemento_html("div", "font-size:18px;font-weight:bold", escapar_html(nome_empresa_documento(vista)));
  // The tax number opens the list even when empty, while the other details join only when filled.
  // The parts stay raw until they are joined, and the whole is escaped once below.
  std::vector<std::string> dados_empresa{"NIF " + json_texto(empresa, "nif")};
  for (std::string_view chave : {"endereco", "localidade", "telefone", "email"})
    if (std::string v = json_texto(empresa, chave); !v.empty()) dados_empresa.push_back(std::move(v));
  h += elemento_html("div", "color:#57534e;font-size:12px;margin-top:2px",
                     escapar_html(juntar_partes(dados_empresa, " · ")));
  h += elemento_html("div", "margin-top:20px;font-size:16px;font-weight:bold",
                     campo("tipo_desc") + " " + campo("numero_doc"));
  h += elemento_html("div", "color:#57534e", "Data: " + escapar_html(data_dmy(json_texto(d, "data_emissao"))));
  h += elemento_html("div", "margin-top:8px",
                     "Cliente: <b>" + campo("entidade_nome") + "</b> · NIF " + campo("entidade_nif"));
  if (const std::string origem = json_texto(d, "doc_origem"); !origem.empty())
    h += elemento_html("div", "color:#57534e", "Documento de origem: " + escapar_html(origem));

  h += "<table style=\"width:100%;border-collapse:collapse;margin-top:16px;font-size:13px\"><thead><tr "
       "style=\"background:#f5f5f4\">";
  h += celula_cabecalho_email("Descrição", kEsquerdaEmail);
  // These headings and the cells written for each line below share one order: description,
  // quantity, price, discount, VAT, total. A column added to one needs its match in the other.
  for (std::string_view t : {"Qtd", "Preço", "Desc.", "IVA", "Total"}) h += celula_cabecalho_email(t, kDireitaEmail);
  h += "</tr></thead><tbody>";
  for (const Json& linha : json_lista(vista, "linhas")) {
    const double desconto = json_real(linha, "desconto_pct");
    h += "<tr>";
    h += elemento_html("td", kCelulaEmail, escapar_html(json_texto(linha, "descricao")));
    h += celula_numero_email(quantidade_texto(json_real(linha, "quantidade")));
    h += celula_numero_email(valor_kz(json_valor(linha, "preco_unitario")));
    // Without a discount the cell is still written, but empty; leaving it out would shift VAT and
    // total one column to the left.
    h += celula_numero_email(desconto > 0 ? percentagem_texto(desconto) : "");
    h += celula_numero_email(percentagem_texto(json_real(linha, "taxa_iva_pct")));
    h += celula_numero_email(valor_kz(json_valor(linha, "total")));
    h += "</tr>";
  }
  h += "</tbody></table>";

  const int64_t troco = json_valor(d, "troco");
  const std::string moeda = json_texto(d, "moeda");
  h += "<table style=\"margin:12px 0 0 auto;border-collapse:collapse;min-width:280px\">";
  h += linha_total_email("Total sem imposto", json_valor(d, "total_bruto"), kDiscretoEmail, "");
  if (const int64_t desconto = json_valor(d, "total_desconto"); desconto > 0)
    h += linha_total_email("Descontos", desconto, kDiscretoEmail, "");
  h += linha_total_email("IVA", json_valor(d, "total_iva"), kDiscretoEmail, "");
  // Only the label depends on the currency, with "AOA" standing in when the view has none.
  h += linha_total_email("Total (" + (moeda.empty() ? std::string("AOA") : escapar_html(moeda)) + ")",
                         json_valor(d, "total"), kForteEmail, kForteEmail);
  // Withholdings are listed below the total and are not taken from it, so the total here equals
  // the one in the text body.
  for (const Json& r : json_lista(vista, "retencoes"))
    h += linha_total_email("Retenção " + escapar_html(json_texto(r, "descricao")), json_valor(r, "valor"),
                           kDiscretoEmail, "");
  for (const Json& p : json_lista(vista, "pagamentos"))
    h += linha_total_email(escapar_html(json_texto(p, "descricao")), valor_mostrado_pagamento(p, troco),
                           kDiscretoEmail, "");
  if (troco > 0) h += linha_total_email("Troco", troco, kDiscretoEmail, "");
  h += "</table>";

  if (auto f = bloco_fidelizacao(vista))
    h += elemento_html("div", "margin-top:12px;padding:8px 12px;background:#fffbeb;border-radius:8px;color:#92400e",
                       "★ " + escapar_html(*f));

  // One row for each group of the VAT summary; with no groups the table is left out, headings
  // included.
  if (const Json& resumo = json_lista(vista, "resumo_iva"); !resumo.empty()) {
    h += "<table style=\"width:100%;border-collapse:collapse;margin-top:16px;font-size:12px;color:#57534e\"><tr>";
    h += celula_cabecalho_email("Taxa", kEsquerdaEmail);
    h += celula_cabecalho_email("Incidência", kDireitaEmail);
    h += celula_cabecalho_email("Imposto", kDireitaEmail);
    h += "</tr>";
    for (const Json& g : resumo) {
      h += "<tr>";
      // Rate and exemption text are joined first and escaped together, as the reason code comes
      // from the view.
      h += elemento_html("td", kCelulaEmail,
                         escapar_html(percentagem_texto(json_real(g, "taxa")) +
                                      texto_isencao_email(json_texto(g, "motivo_isencao"))));
      h += elemento_html("td", celula_direita, valor_kz(json_valor(g, "base")));
      h += elemento_html("td", celula_direita, valor_kz(json_valor(g, "iva")));
      h += "</tr>";
    }
    h += "</table>";
  }

  // This block stays open through the footer: the two closing div tags at the end belong to it and
  // to the outer card. Whatever is added between must close its own elements.
  h += "<div style=\"margin-top:20px;font-size:11px;color:#78716c\">";
  if (auto c = linha_certificacao(vista)) h += "<div>" + escapar_html(*c) + "</div>";
  // The link is escaped because it sits in an attribute: an ampersand in its query becomes an
  // entity, which the mail reader turns back when the link is opened.
  if (auto link = link_verificacao_agt(vista))
    h += "<div style=\"margin-top:4px\"><a href=\"" + escapar_html(*link) +
         "\" style=\"color:#0f766e\">Consultar este documento na AGT (facturação electrónica)</a></div>";
  h += "<div style=\"margin-top:4px\">Cópia digital do documento. O original foi emitido e assinado pelo programa de "
       "facturação.</div>";
  if (const std::string rodape = json_texto(empresa, "rodape"); !rodape.empty())
    h += elemento_html("div", "margin-top:4px", escapar_html(rodape));
  h += "</div></div></body></html>";
  return h;
}

}  // namespace mercalo::servicos

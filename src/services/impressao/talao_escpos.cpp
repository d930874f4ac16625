/*
 * Turns a document object into the ESC/POS bytes of one receipt copy. The stream runs from the
 * logo and company heading through identification, body, totals, payments, points and tax summary
 * to the closing texts and the cut. Helpers append to one shared Talao, whose alignment, bold and
 * size modes stay on until switched off, so each block has to leave them as the next expects. The
 * class of the document decides which blocks and notices appear. Missing fields read as empty text
 * or zero, and most optional lines are then left out.
 */
#include "services/impressao/talao_escpos.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "agt/verificacao.h"
#include "core/dinheiro.h"
#include "core/unicode.h"
#include "services/impressao/formatos.h"
#include "services/impressao/talao_blocos.h"

namespace mercalo::servicos {

namespace {

// The lengths are given because the "off" sequences end in a NUL, which a plain C string would
// lose.
constexpr std::string_view kCentrar("\x1B\x61\x01", 3), kEsquerda("\x1B\x61\x00", 3);
constexpr std::string_view kNegrito("\x1B\x45\x01", 3), kSemNegrito("\x1B\x45\x00", 3);

// The bytes of a short constant that may hold a NUL.
template <size_t N>
std::string_view bytes_fixos(const char (&b)[N]) {
  // N counts the closing NUL of the literal, so N - 1 drops that one and keeps those inside.
  return std::string_view(b, N - 1);
}

// Needs `c.logo` to be set. The raster goes out in bands of at most 128 rows, each with its own GS
// v 0 header: 300 rows give bands of 128, 128 and 44.
void acrescentar_logo(Talao& t, const ConfigImpressora& c) {
  const std::string& dados = *c.logo;
  // Bounds the reads by the data really held, whatever the two sizes say.
  const size_t total = std::min<size_t>(size_t(c.bytes_linha) * c.altura, dados.size());
  t.bytes += kCentrar;
  for (size_t linha = 0; linha < c.altura; linha += 128) {
    const size_t linhas = std::min<size_t>(128, c.altura - linha);
    // Byte offset of the band: at 48 bytes per row the second band starts at 6144.
    const size_t de = linha * c.bytes_linha;
    if (de >= total) break;
    t.bytes += bytes_fixos("\x1D\x76\x30\x00");
    // The header takes the row width in bytes and then the row count, each with the low byte
    // first.
    t.bytes += char(c.bytes_linha & 0xFF);
    t.bytes += char(c.bytes_linha >> 8);
    t.bytes += char(linhas & 0xFF);
    t.bytes += char(linhas >> 8);
    t.bytes.append(dados, de, std::min(linhas * c.bytes_linha, total - de));
  }
  t.bytes += kEsquerda;
}

// The GS ( k commands set up the symbol, store the link in the printer and then print it. The
// print command draws what is stored, so it must come last.
void acrescentar_qr(Talao& t, std::string_view ligacao) {
  t.bytes += bytes_fixos("\x1D\x28\x6B\x04\x00\x31\x41\x32\x00");
  t.bytes += bytes_fixos("\x1D\x28\x6B\x03\x00\x31\x43\x06");
  t.bytes += bytes_fixos("\x1D\x28\x6B\x03\x00\x31\x45\x31");
  // The length also counts the three bytes sent before the link. A link of 300 characters gives
  // 303, sent as 2F 01, low byte first.
  const size_t n = ligacao.size() + 3;
  t.bytes += bytes_fixos("\x1D\x28\x6B");
  t.bytes += char(n & 0xFF);
  t.bytes += char((n >> 8) & 0xFF);
  t.bytes += bytes_fixos("\x31\x50\x30");
  t.bytes += ligacao;
  t.bytes += bytes_fixos("\x1D\x28\x6B\x03\x00\x31\x51\x30");
}

std::string descricao_isencao(const std::string& codigo) {
  if (codigo == "M00") return "Regime Transitório";
  if (codigo == "M02") return "Transmissão de bens e serviço não sujeita";
  if (codigo == "M04") return "IVA – Regime de Não Sujeição";
  return "Isento";
}

// The three cells of a VAT summary line: left, centred (the odd space to the
// right) and right, none cut.
std::string linha_resumo_iva(unsigned colunas, std::string_view taxa, std::string_view base, std::string_view iva) {
  // The last cell takes the remainder of the division: 32 columns give 10, 10 and 12.
  const size_t w = colunas / 3, r = colunas - 2 * w;
  auto falta = [](size_t largura, std::string_view s) { return largura - std::min(largura, contar_caracteres(s)); };
  std::string linha(taxa);
  linha.append(falta(w, taxa), ' ');
  // In a cell of 14, a text of 9 characters leaves 5 spaces: 2 before it and 3 after.
  const size_t meio = falta(w, base);
  linha.append(meio / 2, ' ');
  linha += base;
  linha.append(meio - meio / 2, ' ');
  linha.append(falta(r, iva), ' ');
  linha += iva;
  return linha;
}

// `doc` is the whole object with its lists, and `d` is the inner "documento" with the totals.
void acrescentar_linhas(Talao& t, const Json& doc, const Json& d) {
  t.bytes += '\n';
  t.bytes += kNegrito;
  texto_talao(t, "Descrição");
  linha_cortada(t, linha_tabela(t.colunas, "Qtd", "Un", "P. Unit", "Desc%", "Taxa%", "Valor"));
  t.bytes += kSemNegrito;
  separador(t);
  for (const Json& l : json_lista(doc, "linhas")) {
    // The description wraps over as many lines as it needs; the figures follow on a row of their
    // own.
    texto_talao(t, json_texto(l, "descricao"));
    const std::string unidade = json_texto(l, "unidade");
    // A line without a discount shows a bare "0", with no percent sign.
    const double desconto = json_real(l, "desconto_pct");
    linha_cortada(t, linha_tabela(t.colunas, quantidade_texto(json_real(l, "quantidade")),
                                  unidade.empty() ? "un" : unidade, valor_kz(json_valor(l, "preco_unitario")),
                                  desconto > 0 ? percentagem_texto(desconto) : "0",
                                  percentagem_texto(json_real(l, "taxa_iva_pct")), valor_kz(json_valor(l, "total"))));
    // An exempt line gets its code and the wording under it, such as "M02 Transmissão de bens e
    // serviço não sujeita".
    if (const std::string motivo = json_texto(l, "motivo_isencao"); !motivo.empty())
      texto_talao(t, motivo + " " + descricao_isencao(motivo));
  }
  separador(t);
  duas_colunas(t, "Total sem Imposto", valor_kz(json_valor(d, "total_bruto")));
  duas_colunas(t, "Descontos", valor_kz(json_valor(d, "total_desconto")));
  duas_colunas(t, "Total Imposto", valor_kz(json_valor(d, "total_iva")));
}

// The body of a receipt for settled documents: one row for each document with its issue date and
// the amount settled, in place of goods and tax totals.
void acrescentar_liquidacoes(Talao& t, const Json& doc) {
  separador(t);
  t.bytes += kNegrito;
  duas_colunas(t, "Documento", "Valor");
  t.bytes += kSemNegrito;
  for (const Json& l : json_lista(doc, "liquidacoes"))
    duas_colunas(t, json_texto(l, "numero_doc") + " " + data_dmy(json_texto(l, "data_emissao")),
                 valor_kz(json_valor(l, "valor")));
  separador(t);
}

void titulo_de_bloco(Talao& t, std::string_view titulo) {
  separador(t);
  t.bytes += kCentrar;
  texto_talao(t, titulo);
  // Back to the left, since the rows that follow pad themselves to the full width.
  t.bytes += kEsquerda;
  separador(t);
}

void acrescentar_pagamentos(Talao& t, const Json& doc, const Json& d) {
  const Json& pagamentos = json_lista(doc, "pagamentos");
  if (pagamentos.empty()) return;
  titulo_de_bloco(t, "Modo de Pagamento");
  // A payment counts as foreign when its "moeda" is a text; null or absent means kwanzas.
  auto estrangeiro = [](const Json& p) { return json_membro(p, "moeda").is_string(); };
  // The foreign amount times the rate, rounded: 1000 at a rate of 912.5 gives 912500.
  auto em_kwanzas = [](const Json& p) {
    return arredondar_centimos(double(json_valor(p, "valor_moeda")) * json_real(p, "cambio"));
  };
  // A first pass adds up the other payments, because the cash row may come before them and needs
  // both sums.
  int64_t outros = 0, fora = 0;
  bool algum_estrangeiro = false;
  for (const Json& p : pagamentos) {
    if (estrangeiro(p)) {
      algum_estrangeiro = true;
      // On overflow the sum stays at INT64_MAX. A wrapped negative sum would raise the cash figure
      // below.
      fora = __builtin_add_overflow(fora, em_kwanzas(p), &fora) ? INT64_MAX : fora;
    } else if (json_texto(p, "modo_codigo") != "NU") {
      outros += json_valor(p, "valor");
    }
  }
  // Kwanza cash is what remains of the amount handed over: 10000 with 3000 by card and 5000 in
  // foreign notes leaves 2000. It does not go below 0.
  const int64_t numerario = std::max<int64_t>(json_valor(d, "valor_entregue") - outros - fora, 0);
  for (const Json& p : pagamentos) {
    if (estrangeiro(p)) {
      const std::string moeda = json_texto(p, "moeda");
      duas_colunas(t, "Numerario " + moeda + " " + valor_kz(json_valor(p, "valor_moeda")), valor_kz(em_kwanzas(p)));
      char cambio[64];
      std::snprintf(cambio, sizeof cambio, "%.2f", json_real(p, "cambio"));
      texto_talao(t, std::string("  cambio ") + cambio + " Kz/" + moeda);
    } else if (json_texto(p, "modo_codigo") == "NU") {
      // Without foreign notes the row shows the cash handed over, which is the payment plus the
      // change: 4500 and 500 give 5000. With foreign notes the remainder from the first pass is
      // used.
      duas_colunas(t, json_texto(p, "descricao"),
                   valor_kz(algum_estrangeiro ? numerario : json_valor(d, "troco") + json_valor(p, "valor")));
    } else {
      duas_colunas(t, json_texto(p, "descricao"), valor_kz(json_valor(p, "valor")));
    }
  }
}

void acrescentar_pontos(Talao& t, const Json& doc, const Json& d) {
  const Json& f = json_membro(doc, "fidelizacao");
  // These reads give 0 when "fidelizacao" is absent or no object, so they may come before the
  // check.
  const int64_t ganhos = json_valor(f, "ganhos"), gastos = json_valor(f, "gastos");
  if (!f.is_object() || (ganhos <= 0 && gastos <= 0)) return;
  titulo_de_bloco(t, "Pontos de Fidelização");
  // A "credito" of 1 marks a reversal: the same figures print as points given back and points
  // withdrawn.
  const Json& credito = json_membro(d, "credito");
  const bool de_credito = credito.is_number_integer() && credito.get<int64_t>() == 1;
  if (ganhos > 0) duas_colunas(t, de_credito ? "Pontos devolvidos" : "Pontos ganhos", "+" + std::to_string(ganhos));
  if (gastos > 0) duas_colunas(t, de_credito ? "Pontos retirados" : "Pontos usados", "-" + std::to_string(gastos));
  // The balance closes the block even when only one of the two rows above was printed.
  duas_colunas(t, "Saldo de pontos", std::to_string(json_valor(f, "saldo")));
}

void acrescentar_resumo_iva(Talao& t, const Json& doc) {
  const Json& resumo = json_lista(doc, "resumo_iva");
  // Checked before the title, so an empty summary leaves no heading behind.
  if (resumo.empty()) return;
  titulo_de_bloco(t, "Resumo de Imposto");
  linha_cortada(t, linha_resumo_iva(t.colunas, "Taxa", "Incidência", "Total Imposto"));
  for (const Json& r : resumo) {
    std::string taxa = percentagem_texto(json_real(r, "taxa"));
    if (const std::string motivo = json_texto(r, "motivo_isencao"); !motivo.empty()) taxa += " " + motivo;
    // linha_resumo_iva does not shorten its cells, so the finished row is cut to the width here.
    linha_cortada(t,
                  linha_resumo_iva(t.colunas, taxa, valor_kz(json_valor(r, "base")), valor_kz(json_valor(r, "iva"))));
  }
}

}  // namespace

std::string talao_escpos(const ConfigImpressora& c, const Json& documento, std::string_view via) {
  const Json& d = json_membro(documento, "documento");
  const Json& e = json_membro(documento, "empresa");
  const std::string classe = json_texto(d, "classe");
  // Settlements print the list of settled documents, and they carry no due date and no tax
  // summary.
  const bool liquidacao = classe == "RECIBO" || classe == "PAGAMENTO";
  const bool segunda_via = via.starts_with("2.");

  Talao t = inicio_talao(c.colunas, c.acentos);
  // The logo is present only when it was switched on and passed the checks of the settings reader.
  if (c.logo) acrescentar_logo(t, c);

  // The company.
  t.bytes += kCentrar;
  t.bytes += kNegrito;
  const std::string nome = json_texto(e, "nome");
  texto_talao(t, nome);
  t.bytes += kSemNegrito;
  // The trade name is skipped when it only repeats the name above.
  if (const std::string s = json_texto(e, "designacao_comercial"); !s.empty() && s != nome) texto_talao(t, s);
  if (const std::string s = json_texto(e, "endereco"); !s.empty()) texto_talao(t, s);
  if (const std::string s = json_texto(e, "telefone"); !s.empty()) texto_talao(t, "Tel.: " + s);
  texto_talao(t, "NIF: " + json_texto(e, "nif"));
  // Falls back from the town to the province and then to "Luanda".
  std::string localidade = json_texto(e, "localidade");
  if (localidade.empty()) localidade = json_texto(e, "provincia");
  texto_talao(t, (localidade.empty() ? std::string("Luanda") : localidade) + " - Angola");
  if (segunda_via) {
    t.bytes += '\n';
    t.bytes += kNegrito;
    texto_talao(t, "2.ª via em conformidade com o original");
    t.bytes += kSemNegrito;
  }

  // The document's identification.
  t.bytes += kEsquerda;
  t.bytes += '\n';
  t.bytes += kNegrito;
  duas_colunas(t, json_texto(d, "numero_doc"), json_texto(d, "tipo_desc"));
  t.bytes += kSemNegrito;
  // "Original" is not labelled, and a second copy already has its notice, so this prints names
  // such as "Duplicado".
  if (via != "Original" && !segunda_via) duas_colunas(t, "", via);
  const std::string data_emissao = json_texto(d, "data_emissao"), data_hora = json_texto(d, "data_hora");
  // From "2026-03-07T10:15:00" the five characters at 11 give "10:15". A text under 16 characters
  // leaves the hour blank, and the check also keeps substr from throwing.
  duas_colunas(t, "Data: " + data_dmy(data_emissao),
               "Hora: " + (contar_caracteres(data_hora) >= 16 ? data_hora.substr(11, 5) : std::string()));
  texto_talao(t, "Cliente : " + json_texto(d, "entidade_nome"));
  const std::string nif = json_texto(d, "entidade_nif");
  texto_talao(t, "NIF : " + (nif == "999999999" ? std::string("Consumidor Final") : nif));
  if (const std::string s = json_texto(d, "doc_origem"); !s.empty()) texto_talao(t, "Ref.: " + s);
  if (const std::string s = json_texto(d, "motivo"); !s.empty()) texto_talao(t, "Motivo: " + s);
  const std::string vencimento = json_texto(d, "data_vencimento");
  // Compares the day only, so a time part in one of the dates does not count as a different due
  // date.
  auto dia = [](const std::string& s) { return s.size() >= 10 ? s.substr(0, 10) : std::string(); };
  if (!vencimento.empty() && dia(vencimento) != dia(data_emissao) && !liquidacao)
    texto_talao(t, std::string(classe == "PROFORMA" ? "Válido até" : "Vencimento") + ": " + data_dmy(vencimento));
  // Settlements, proformas and transport documents state that they do not serve as an invoice.
  if (liquidacao || classe == "PROFORMA" || classe == "TRANSPORTE") {
    t.bytes += kCentrar;
    texto_talao(t, "Este documento não serve de factura");
    t.bytes += kEsquerda;
  }
  if (json_texto(d, "estado") == "A") {
    t.bytes += kCentrar;
    t.bytes += kNegrito;
    texto_talao(t, "*** DOCUMENTO ANULADO ***");
    t.bytes += kSemNegrito;
    t.bytes += kEsquerda;
  }

  // Body and totals.
  if (liquidacao)
    acrescentar_liquidacoes(t, documento);
  else
    acrescentar_linhas(t, documento, d);
  // `total` is always in kwanzas: a document in another currency shows its
  // amount in that currency under the currency's name, with the kwanza total
  // beside it.
  const std::string moeda = json_texto(d, "moeda");
  // Without an integer "total_moeda" a document in another currency shows its kwanza total alone.
  const bool estrangeira = !moeda.empty() && moeda != "AOA" && json_membro(d, "total_moeda").is_number_integer();
  t.bytes += kNegrito;
  // Double width and height from here, so the line holds half the characters: 21 of 42. Width and
  // size are both restored after the large total.
  t.bytes += "\x1D\x21\x11";
  t.colunas = c.colunas / 2;
  if (estrangeira)
    duas_colunas(t, "Total (" + moeda + ")", valor_kz(json_valor(d, "total_moeda")));
  else
    duas_colunas(t, "Total (AOA)", valor_kz(json_valor(d, "total")));
  t.colunas = c.colunas;
  t.bytes += bytes_fixos("\x1D\x21\x00");
  // Printed at normal size, still in bold.
  if (estrangeira) duas_colunas(t, "Total (AOA)", valor_kz(json_valor(d, "total")));
  t.bytes += kSemNegrito;
  if (json_valor(d, "valor_entregue") > 0) duas_colunas(t, "Valor Entregue", valor_kz(json_valor(d, "valor_entregue")));
  if (json_valor(d, "troco") > 0) duas_colunas(t, "Troco", valor_kz(json_valor(d, "troco")));
  acrescentar_pagamentos(t, documento, d);
  acrescentar_pontos(t, documento, d);
  // The payment and points blocks decide for themselves whether they print; the tax summary is
  // withheld here for settlements.
  if (!liquidacao) acrescentar_resumo_iva(t, documento);

  // Closing.
  t.bytes += '\n';
  t.bytes += kCentrar;
  if (classe == "VENDA")
    texto_talao(t, "Os bens e/ou serviços foram colocados à disposição do adquirente na data e local do documento.");
  // The QR code and its caption appear only when the document has an "fe" object. Any state but
  // "VALIDO" is worded as communicated, not validated.
  if (const Json& fe = json_membro(documento, "fe"); fe.is_object()) {
    acrescentar_qr(t, agt::ligacao_verificacao_agt(json_texto(fe, "nif"), json_texto(d, "numero_doc")));
    t.bytes += '\n';
    texto_talao(t, json_texto(fe, "estado") == "VALIDO" ? "Documento validado pela AGT" : "Documento comunicado à AGT");
  }
  if (const auto certificacao = linha_certificacao(documento)) texto_talao(t, *certificacao);
  // The operator line is set to the left, and the centring is then restored for the footer.
  t.bytes += kEsquerda;
  texto_talao(t, "Operador: " + json_texto(d, "utilizador"));
  t.bytes += kCentrar;
  // Bank accounts are printed on proformas only, one line for each account.
  if (classe == "PROFORMA")
    for (const Json& b : json_lista(e, "bancos")) texto_talao(t, json_texto(b, "banco") + ": " + json_texto(b, "iban"));
  // The document's own footer comes before the company's.
  if (const std::string s = json_texto(d, "texto_rodape"); !s.empty()) texto_talao(t, s);
  if (const std::string s = json_texto(e, "rodape"); !s.empty()) texto_talao(t, s);
  texto_talao(t, "* OBRIGADO VOLTE SEMPRE *");
  // Every copy ends with its own feed and cut, so copies joined into one job come out as separate
  // slips.
  fim_talao(t, c.cortar);
  // A member of a local is not moved implicitly, so std::move saves copying the whole stream.
  return std::move(t.bytes);
}

}  // namespace mercalo::servicos

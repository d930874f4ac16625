/*
 * Turns one stored document into the JSON object sent to the tax authority. documento_fe reads the
 * header row, builds and signs a short text from it, then adds either the settled documents (for a
 * receipt) or the lines, followed by totals and withholdings. Rows are read through LinhaFe, so a
 * NULL or wrongly typed required column ends the build with an error that names the document.
 * Money stays in integer cêntimos until decimal_centimos writes it; the signed text and the JSON
 * numbers both come from that text, so they agree.
 */
#include "services/fe/documento_fe.h"

#include <cmath>
#include <cstdio>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kSqlDocumentoFe =
    "SELECT d.*, COALESCE(e.pais, 'AO') AS pais, o.numero_doc AS origem_no\n"
    "         FROM documentos d LEFT JOIN entidades e ON e.id = d.entidade_id LEFT JOIN documentos o ON o.id = "
    "d.doc_origem_id\n"
    "         WHERE d.id = ?";
// Lines are numbered by their position in this result, so l.id breaks ties in l.linha and keeps
// lineNumber the same from one build to the next.
constexpr std::string_view kSqlLinhasFe =
    "SELECT l.*, COALESCE(a.tipo, 'P') AS artigo_tipo, t.codigo AS taxa_codigo\n"
    "             FROM documento_linhas l LEFT JOIN artigos a ON a.id = l.artigo_id LEFT JOIN taxas_iva t ON t.id = "
    "l.taxa_iva_id\n"
    "             WHERE l.documento_id = ? ORDER BY l.linha, l.id";
constexpr std::string_view kSqlLiquidadosFe =
    "SELECT o.numero_doc, o.data_emissao, r.valor FROM recibo_documentos r JOIN documentos o ON o.id = r.documento_id "
    "WHERE r.recibo_id = ? ORDER BY r.id";
constexpr std::string_view kSqlRetencoesFe =
    "SELECT codigo, descricao, valor FROM documento_retencoes WHERE documento_id = ?";

// Typed reads of a row read as JSON: a value of another storage type than
// the schema gives (written by hand) stops the document with a sentence.
struct LinhaFe {
  // Both members are references: the row and the number must outlive the reader.
  const Json& linha;
  const std::string& documento;

  [[noreturn]] void invalido(const char* coluna) const {
    throw erro_msg("O documento " + documento + " tem um valor inválido em " + coluna + ".");
  }
  // The column's value, none when NULL; `do_tipo` tells whether it has the schema's type.
  template <class T>
  std::optional<T> valor(const char* coluna, bool (Json::*do_tipo)() const noexcept) const {
    const Json& v = membro_ou_nulo(linha, coluna);
    if (v.is_null()) return std::nullopt;
    // Checked before get, because the JSON library would convert a real to int64_t silently,
    // turning 12.7 into 12.
    if (!(v.*do_tipo)()) invalido(coluna);
    return v.get<T>();
  }
  template <class T>
  T obrigatorio(std::optional<T> v, const char* coluna) const {
    if (!v) invalido(coluna);
    return *v;
  }
  std::optional<std::string> texto_opt(const char* c) const { return valor<std::string>(c, &Json::is_string); }
  std::optional<int64_t> inteiro_opt(const char* c) const { return valor<int64_t>(c, &Json::is_number_integer); }
  std::string texto(const char* c) const { return obrigatorio(texto_opt(c), c); }
  int64_t inteiro(const char* c) const { return obrigatorio(inteiro_opt(c), c); }
  // is_number also accepts integers, so a quantity stored as 2 reads as 2.0; inteiro is strict and
  // refuses 2.5 and 2.0 alike.
  double real(const char* c) const { return obrigatorio(valor<double>(c, &Json::is_number), c); }
};

std::string primeiros_caracteres(const std::string& texto, size_t n) { return texto.substr(0, bytes_dos_primeiros(texto, n)); }

bool tem_nao_espaco(const std::string& t) { return !aparar_unicode(t).empty(); }

// The match is exact and case-sensitive: IPU becomes IP, the listed codes pass unchanged, and
// anything else, such as irt, becomes OU.
std::string tipo_retencao_fe(const std::string& codigo) {
  if (codigo == "IPU") return "IP";
  for (const char* t : {"IRT", "II", "IS", "IP", "IVA", "IAC"})
    if (codigo == t) return codigo;
  return "OU";
}

Json imposto_fe(const LinhaFe& l) {
  const double taxa = l.real("taxa_iva_pct");
  const bool isenta = taxa == 0;  // NaN counts as a non-zero rate
  Json imposto = {{"taxContribution", numero_centimos(l.inteiro("valor_iva"))},
                  {"taxCountryRegion", "AO"},
                  {"taxPercentage", numero_real(taxa)},
                  {"taxType", "IVA"}};
  // A non-zero rate keeps NOR unless the joined rate code is one of the four accepted below; a
  // zero rate gives ISE whatever that code says, with M00 when no exemption reason is stored.
  std::string codigo = "NOR";
  if (isenta) {
    codigo = "ISE";
    imposto["taxExemptionCode"] = l.texto_opt("motivo_isencao").value_or("M00");
  } else if (auto c = l.texto_opt("taxa_codigo"); c && (*c == "NOR" || *c == "INT" || *c == "RED" || *c == "OUT")) {
    codigo = *c;
  }
  imposto["taxCode"] = codigo;
  return imposto;
}

Json linha_fe(const LinhaFe& l, int64_t n, const std::string& tipo, const LinhaFe& doc) {
  const double quantidade = l.real("quantidade");
  const int64_t liquido = l.inteiro("valor_liquido");
  const int64_t preco = l.inteiro("preco_unitario");
  // The price after discount, recovered from the line's net value: 2700 cêntimos over a quantity
  // of 3 gives 900, even if preco_unitario is 1000. A quantity of practically zero cannot be
  // divided by, so the listed price is used.
  const int64_t unitario = std::fabs(quantidade) > 1e-9 ? arredondar_centimos(double(liquido) / quantidade) : preco;
  std::string unidade = l.texto_opt("unidade").value_or("");
  Json r = {{"lineNumber", n},
            {"operationType", l.texto_opt("artigo_tipo") == "S" ? "SG" : "TB"},
            {"productCode", l.texto("referencia")},
            {"productDescription", primeiros_caracteres(l.texto("descricao"), 200)},
            {"quantity", numero_real(quantidade)},
            {"settlementAmount", numero_centimos(l.inteiro("valor_desconto"))},
            {"taxes", Json::array({imposto_fe(l)})},
            {"unitOfMeasure", unidade.empty() ? "UN" : unidade},
            {"unitPrice", numero_centimos(unitario)},
            {"unitPriceBase", numero_centimos(preco)}};
  // A credit note puts its net value in debitAmount and refers back to its origin; the reason and
  // the origin's number come from the header row, empty when NULL.
  if (tipo == "NC") {
    r["debitAmount"] = numero_centimos(liquido);
    r["referenceInfo"] = {{"reason", primeiros_caracteres(doc.texto_opt("motivo").value_or(""), 60)},
                          {"reference", doc.texto_opt("origem_no").value_or("")}};
  } else {
    r["creditAmount"] = numero_centimos(liquido);
  }
  return r;
}

}  // namespace

std::string decimal_centimos(int64_t centimos) {
  // 1000 comes as 10.00 and loses its zeros down to "10.", then the point, leaving 10. The decimal
  // point is what stops the loop from eating the zeros of the whole part.
  std::string t = formatar_centimos(centimos);
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t;
}

Json numero_centimos(int64_t centimos) {
  try {
    // Parsed from the text instead of divided by 100, so the number matches the digits in the
    // signed text.
    return ler_json(decimal_centimos(centimos));
  } catch (const Erro&) {
    return 0;
  }
}

Json numero_real(double valor) {
  if (!std::isfinite(valor)) return 0;
  // Room for the longest result: the largest double has 309 digits before the point, plus the
  // sign, the point, six decimals and the terminator, 318 in all.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.6f", valor);
  std::string t = buf;
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  try {
    return ler_json(t);
  } catch (const Erro&) {
    return 0;
  }
}

DocumentoFe documento_fe(const db::Pool& pool, const agt::ConfigFe& config, const agt::ChavesFe& chaves,
                         int64_t documento_id, const std::optional<std::string>& corrige) {
  auto linha_doc = pool.obter().linha(kSqlDocumentoFe, {documento_id});
  if (!linha_doc) throw Erro::nao_encontrado();
  // The fallback, #42 for document 42, gives the error messages below a name for the document when
  // it has no number.
  const std::string numero_doc = texto_do_membro(*linha_doc, "numero_doc").value_or("#" + std::to_string(documento_id));
  const LinhaFe d{*linha_doc, numero_doc};

  const std::string tipo = d.texto("tipo_codigo");
  const std::string data = d.texto("data_emissao");
  // A blank tax number or name gets the final-consumer value, but NULL stops the document, because
  // texto requires a value.
  const std::string nif_cliente = tem_nao_espaco(d.texto("entidade_nif")) ? d.texto("entidade_nif") : "999999999";
  const std::string nome_cliente =
      tem_nao_espaco(d.texto("entidade_nome")) ? d.texto("entidade_nome") : "Consumidor Final";
  const std::string pais_guardado = d.texto_opt("pais").value_or("");
  // pt becomes PT; a stored value that is not two bytes long, such as a country's full name, gives
  // AO.
  const std::string pais = pais_guardado.size() == 2 ? maiusculas_ascii(pais_guardado) : "AO";
  const int64_t total = d.inteiro("total");
  const bool recibo = tipo == "RC";
  // A receipt carries no tax and its net equals its total; total_iva and total_liquido are not
  // read for it, so NULL there does not stop it.
  const int64_t imposto = recibo ? 0 : d.inteiro("total_iva");
  const int64_t liquido = recibo ? total : d.inteiro("total_liquido");

  // Assembled by hand because a signature covers exact bytes: key order and number format are
  // fixed here. It uses the same variables as the object below, so a field changed in one must
  // change in the other.
  std::string assinado = R"({"documentNo":)" + agt::texto_json(numero_doc) +
                         R"(,"taxRegistrationNumber":)" + agt::texto_json(config.nif) +
                         R"(,"documentType":)" + agt::texto_json(tipo) + R"(,"documentDate":)" +
                         agt::texto_json(data) + R"(,"customerTaxID":)" + agt::texto_json(nif_cliente) +
                         R"(,"customerCountry":)" + agt::texto_json(pais) + R"(,"companyName":)" +
                         agt::texto_json(nome_cliente) + R"(,"documentTotals":{"taxPayable":)" +
                         decimal_centimos(imposto) + R"(,"netTotal":)" + decimal_centimos(liquido) +
                         R"(,"grossTotal":)" + decimal_centimos(total) + "}}";

  // A space between date and time becomes T; the cut at 19 characters in systemEntryDate then
  // keeps YYYY-MM-DDThh:mm:ss and drops whatever follows the seconds.
  std::string data_hora = d.texto("data_hora");
  for (char& c : data_hora)
    if (c == ' ') c = 'T';

  Json doc = {{"documentNo", numero_doc},
              {"documentStatus", corrige ? "C" : "N"},
              {"jwsDocumentSignature", agt::assinar_jws(chaves.contribuinte, assinado)},
              {"documentDate", data},
              {"documentType", tipo},
              {"systemEntryDate", primeiros_caracteres(data_hora, 19)},
              {"customerCountry", pais},
              {"customerTaxID", nif_cliente},
              {"companyName", nome_cliente}};
  if (corrige) doc["rejectedDocumentNo"] = *corrige;

  if (recibo) {
    Json origens = Json::array();
    Json liquidados = pool.obter().linhas(kSqlLiquidadosFe, {documento_id});
    int64_t n = 0;
    for (const Json& r : liquidados) {
      // Carries the receipt's number, so a bad value in a settled document is reported under the
      // receipt being built.
      const LinhaFe l{r, numero_doc};
      origens.push_back({{"creditAmount", numero_centimos(l.inteiro("valor"))},
                         {"lineNo", ++n},
                         {"sourceDocumentID",
                          {{"OriginatingON", l.texto("numero_doc")}, {"documentDate", l.texto("data_emissao")}}}});
    }
    doc["paymentReceipt"] = {{"sourceDocuments", origens}};
  } else {
    Json linhas = Json::array();
    int64_t n = 0;
    for (const Json& r : pool.obter().linhas(kSqlLinhasFe, {documento_id}))
      linhas.push_back(linha_fe(LinhaFe{r, numero_doc}, ++n, tipo, d));
    doc["lines"] = std::move(linhas);
  }

  Json totais = {{"grossTotal", numero_centimos(total)},
                 {"netTotal", numero_centimos(liquido)},
                 {"taxPayable", numero_centimos(imposto)}};
  const std::string moeda = d.texto_opt("moeda").value_or("");
  if (!moeda.empty() && moeda != "AOA") {
    // The currency block needs both a currency other than AOA and a stored total_moeda; without
    // that total it is left out. A cambio that is not a number gives a rate of 1 instead of
    // stopping the document.
    if (auto em_moeda = d.inteiro_opt("total_moeda")) {
      const Json& cambio = membro_ou_nulo(*linha_doc, "cambio");
      totais["currency"] = {{"currencyAmount", numero_centimos(*em_moeda)},
                            {"currencyCode", moeda},
                            {"exchangeRate", cambio.is_number() ? numero_real(cambio.get<double>()) : Json(1)}};
    }
  }
  doc["documentTotals"] = std::move(totais);

  Json retencoes = pool.obter().linhas(kSqlRetencoesFe, {documento_id});
  if (!retencoes.empty()) {
    Json lista = Json::array();
    for (const Json& r : retencoes) {
      const LinhaFe l{r, numero_doc};
      lista.push_back({{"withholdingTaxAmount", numero_centimos(l.inteiro("valor"))},
                       {"withholdingTaxDescription", primeiros_caracteres(l.texto("descricao"), 120)},
                       {"withholdingTaxType", tipo_retencao_fe(l.texto("codigo"))}});
    }
    doc["withholdingTaxList"] = std::move(lista);
  }
  return {numero_doc, std::move(doc)};
}

}  // namespace mercalo::servicos

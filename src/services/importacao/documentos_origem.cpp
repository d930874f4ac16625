// The document type names, document numbers and document lines of the
// earlier product, read the same way by every history importer.
#include "services/importacao/documentos_origem.h"

#include <charconv>
#include <limits>

#include "core/texto.h"
#include "core/unicode.h"

namespace mercalo::importacao {

namespace {

// A plain byte search with no case folding: the caller must pass the description in lower case,
// and accented and unaccented spellings have to be listed separately.
bool descricao_tem(std::string_view descricao, std::initializer_list<std::string_view> palavras) {
  for (std::string_view p : palavras)
    if (descricao.find(p) != std::string_view::npos) return true;
  return false;
}

// A two-letter abbreviation that names the type by itself; `so_vendas` when a
// purchase with the same letters is decided by its description instead.
struct SiglaDeTipo {
  std::string_view sigla;
  std::string_view codigo;
  bool so_vendas;
};

// Several abbreviations share a code, as FA with FT or VD with FR. Entries marked false hold for
// purchases too: PP stays PP, whereas FT described as "v/ factura" is passed over here and ends as
// FC.
constexpr SiglaDeTipo kSiglasDeTipoDocumento[] = {
    {"FT", "FT", true}, {"FA", "FT", true}, {"FR", "FR", true}, {"VD", "FR", true}, {"TV", "FR", true},
    {"NC", "NC", true}, {"ND", "ND", true}, {"PP", "PP", false}, {"FP", "PP", false}, {"OR", "OR", true},
    {"NE", "NE", true}, {"GT", "GT", true}, {"GR", "GT", true}, {"RC", "RC", true}, {"RE", "RC", true},
    {"RG", "RC", true}, {"AF", "AF", false},
};

// A signed decimal integer: an optional sign and digits only; none on
// anything else or beyond the 64-bit range.
std::optional<int64_t> inteiro_do_numero_doc(std::string_view t) {
  std::string_view digitos = t;
  if (!digitos.empty() && (digitos.front() == '+' || digitos.front() == '-')) digitos.remove_prefix(1);
  if (!so_digitos(digitos)) return std::nullopt;
  int64_t v = 0;
  // from_chars accepts a minus sign but not a plus, so a leading plus is stepped over: "+7" gives
  // 7 and "-7" gives -7.
  const char* inicio = t.data() + (t.front() == '+' ? 1 : 0);
  const auto [fim, ec] = std::from_chars(inicio, t.data() + t.size(), v);
  // A value beyond 64 bits is reported through ec, and the end check makes sure the whole text was
  // used.
  if (ec != std::errc() || fim != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

// Subtracts and, on overflow, stops at the nearest limit instead of wrapping. Subtracting a
// negative can only overflow upwards and subtracting a positive only downwards, so the sign of b
// picks the limit.
int64_t diferenca_centimos_origem(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The same clamping for a sum, with the opposite test: a positive b can only overflow upwards.
int64_t soma_centimos_origem(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Tries the abbreviation first, then the stock movements, then the purchase or sales words. The
// first match wins, so the order of the tests is part of the rule. The result points to fixed text
// and outlives the arguments.
std::optional<std::string_view> tipo_documento_por_nome(std::optional<std::string_view> abreviatura,
                                                        std::optional<std::string_view> descricao,
                                                        std::optional<int64_t> id) {
  const std::string sigla = maiusculas_unicode(aparar_unicode(abreviatura.value_or("")));
  const std::string d = minusculas_unicode(descricao.value_or(""));
  // Any one of three signs marks a purchase: the "v/" prefix, the word "fornecedor", or an id from
  // 12 to 20.
  const bool compra = d.starts_with("v/") || descricao_tem(d, {"fornecedor"}) || (id && *id >= 12 && *id <= 20);

  if (sigla.size() == 2)
    for (const SiglaDeTipo& s : kSiglasDeTipoDocumento)
      if (s.sigla == sigla && (!s.so_vendas || !compra)) return s.codigo;

  // Stock movements are tested before purchases, so "v/ guia de entrada" is ES and not VGT. An
  // absent id equals none of these numbers, which leaves the decision to the words.
  if (id == 23 || descricao_tem(d, {"entrada"})) return "ES";
  // Own consumption shares the id and the branch of stock exits; the word "consumo" alone
  // separates CI from SS.
  if (id == 24 || descricao_tem(d, {"saída", "saida", "consumo"})) return descricao_tem(d, {"consumo"}) ? "CI" : "SS";
  if (id == 25 || descricao_tem(d, {"transfer"})) return "TS";
  if (compra) {
    // Needs both words and must precede the test for "recibo" alone, which would otherwise make an
    // invoice-receipt a VRC.
    if (descricao_tem(d, {"recibo"}) && descricao_tem(d, {"fact", "fat"})) return "VFR";
    if (descricao_tem(d, {"crédito", "credito"})) return "VNC";
    if (descricao_tem(d, {"débito", "debito"})) return "VND";
    if (descricao_tem(d, {"encomenda"})) return "VNE";
    if (descricao_tem(d, {"orçamento", "orcamento"})) return "VOR";
    if (descricao_tem(d, {"guia"})) return "VGT";
    if (descricao_tem(d, {"pagamento", "recibo"})) return "VRC";
    // A purchase that no word identifies counts as a supplier invoice, so this branch does not
    // yield an empty result.
    return "FC";
  }
  // From here the narrower names come before the wider ones they contain: "autofactura" also
  // contains "factura", and "factura proforma" must reach PP before the final test would call it
  // FT.
  if (descricao_tem(d, {"autofact", "autofat"})) return "AF";
  if ((descricao_tem(d, {"factura", "fatura"}) && descricao_tem(d, {"recibo"})) ||
      descricao_tem(d, {"venda a dinheiro"}))
    return "FR";
  if (descricao_tem(d, {"crédito", "credito"})) return "NC";
  if (descricao_tem(d, {"débito", "debito"})) return "ND";
  if (descricao_tem(d, {"proforma", "pró-forma"})) return "PP";
  if (descricao_tem(d, {"orçamento", "orcamento"})) return "OR";
  if (descricao_tem(d, {"encomenda"})) return "NE";
  if (descricao_tem(d, {"guia"})) return "GT";
  if (descricao_tem(d, {"recibo"})) return "RC";
  if (descricao_tem(d, {"factura", "fatura"})) return "FT";
  return std::nullopt;
}

// "FT 2023/15" splits at the space and the slash into series "DFT2023" and number 15. Text with
// neither, such as "123", gives series "D123" and leaves numero at its default.
NumeroDocumentoPartido partir_numero_doc(std::string_view numero_doc) {
  std::string_view prefixo;
  std::string_view resto = numero_doc;
  if (const size_t espaco = numero_doc.find(' '); espaco != std::string_view::npos) {
    prefixo = numero_doc.substr(0, espaco);
    resto = numero_doc.substr(espaco + 1);
  }
  NumeroDocumentoPartido r;
  std::string_view parte_serie = resto;
  // The last slash counts, so "FT A/B/7" gives number 7 and the series "DFTAB"; the earlier slash
  // is dropped with the other punctuation.
  if (const size_t barra = resto.rfind('/'); barra != std::string_view::npos) {
    parte_serie = resto.substr(0, barra);
    r.numero = inteiro_do_numero_doc(aparar_unicode(resto.substr(barra + 1)));
  }
  // The leading "D" keeps the series from being empty even when no letter or digit precedes the
  // number.
  r.serie = "D";
  for (std::string_view parte : {prefixo, aparar_unicode(parte_serie)})
    for (char c : parte)
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) r.serie += c;
  return r;
}

// Inserts one row for each source line, numbered from 1 in the order given, so the caller decides
// the order. The article and tax maps must be filled beforehand, since a line whose ids are not
// found is still inserted, without the link.
void importar_linhas_documento(db::Executor& tx, const MapasOrigem& mapas, const std::vector<const LinhaOrigem*>& linhas,
                               int64_t documento_id) {
  int64_t posicao = 0;
  for (const LinhaOrigem* l : linhas) {
    ++posicao;
    const auto referencia = texto_origem(*l, {"Referencia"});
    std::optional<int64_t> artigo_id;
    if (auto id = inteiro_origem(*l, {"IdArtigo"})) {
      if (auto a = mapas.artigos.find(*id); a != mapas.artigos.end()) artigo_id = a->second;
    }
    // Falls back to the reference when the source id is absent or unmapped. The reference is
    // lowered before the lookup, so the map's keys must be in lower case.
    if (!artigo_id && referencia) {
      if (auto a = mapas.artigos_por_referencia.find(minusculas_unicode(*referencia));
          a != mapas.artigos_por_referencia.end())
        artigo_id = a->second;
    }
    std::optional<int64_t> taxa_id;
    // The percentage written on the line takes precedence; the mapped rate only fills a gap, so a
    // historic line keeps the rate it was issued with.
    std::optional<double> taxa_pct = numero_origem(*l, {"Taxaporcento", "Taxa", "TaxaPercentagem"});
    if (auto id = inteiro_origem(*l, {"IdTaxa"})) {
      if (auto t = mapas.taxas.find(*id); t != mapas.taxas.end()) {
        taxa_id = t->second.first;
        if (!taxa_pct) taxa_pct = t->second.second;
      }
    }
    const int64_t valor_iva = centimos_origem(*l, {"ValorTaxa"});
    const int64_t total = centimos_origem(*l, {"ValorTotal", "Total"});
    // centimos_origem returns a plain integer, so presence is tested with numero_origem first.
    // Without a net value it is derived: a total of 11400 with tax of 1400 gives 10000.
    const int64_t valor_liquido =
        numero_origem(*l, {"ValorLiquido"}) ? centimos_origem(*l, {"ValorLiquido"}) : diferenca_centimos_origem(total, valor_iva);
    // The values follow the column list by position, so a new column needs its place in both. A
    // missing quantity becomes 1 and a missing discount or tax rate 0, while unit and exemption
    // reason are passed on as absent.
    tx.executar(
        "INSERT INTO documento_linhas (documento_id, linha, artigo_id, referencia, descricao, quantidade, unidade,\n"
        "    preco_unitario, desconto_pct, valor_desconto, taxa_iva_id, taxa_iva_pct, motivo_isencao, valor_liquido,\n"
        "    valor_iva, total, custo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {documento_id, posicao, artigo_id, referencia.value_or(""),
         texto_origem(*l, {"ArtigoDescricao", "Descricao"}).value_or(""),
         numero_origem(*l, {"Qtd", "Quantidade"}).value_or(1.0), texto_origem(*l, {"Unidade"}),
         centimos_origem(*l, {"ValorUnit", "PrecoUnitario", "Preco"}),
         numero_origem(*l, {"DescontoPercento", "Desconto"}).value_or(0.0),
         centimos_origem(*l, {"DescontoTotal", "ValDesconto"}), taxa_id, taxa_pct.value_or(0.0),
         texto_origem(*l, {"CodigoIsencao"}), valor_liquido, valor_iva, total, centimos_origem(*l, {"CustoMedio", "Custo"})});
  }
}

}  // namespace mercalo::importacao

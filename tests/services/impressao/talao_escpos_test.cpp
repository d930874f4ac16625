// The ESC/POS receipt, byte for byte, as a network printer on 127.0.0.1
// receives it. The expected bytes are written out line by line.
#include <gtest/gtest.h>

#include <algorithm>

#include "apoio/impressora_falsa.h"
#include "core/erro.h"
#include "services/impressao/talao_escpos.h"

namespace mercalo {
namespace {

namespace bytes_do_talao {

using namespace std::string_literals;

// The pieces stand above the receipts that join them because strings at namespace scope in one
// file are built in order of definition; a receipt placed higher up would join pieces not yet
// constructed.
const std::string INI42 = "\x1B\x40\x1B\x4D\x00\x1B\x74\x02"s;       // font A, code page 850
const std::string INI_SEM_ACENTOS = "\x1B\x40\x1B\x4D\x00"s;         // font A, no code page
const std::string INI_FONTE_B = "\x1B\x40\x1B\x4D\x01\x1B\x74\x02"s;  // 48 columns
// ESC a (alignment) and ESC E (bold) stay in force until changed, so the place of these switches
// among the text is part of what the receipts check.
const std::string CEN = "\x1B\x61\x01"s, ESQ = "\x1B\x61\x00"s;
const std::string NEG = "\x1B\x45\x01"s, SNEG = "\x1B\x45\x00"s;
// GS ! \x11 doubles width and height, so a line in this mode holds half the characters: 21 of 42,
// 16 of 32, 24 of 48.
const std::string DUPLO = "\x1D\x21\x11"s, NORMAL = "\x1D\x21\x00"s;
// The cut is kept apart from the feed because the pro-forma, sent with cortar off, ends at FIM.
const std::string FIM = "\x1B\x61\x00\x1B\x64\x04"s, CORTE = "\x1D\x56\x01"s;
// QR model 2, module size 6, error correction M; then print.
const std::string QR_INICIO =
    "\x1D\x28\x6B\x04\x00\x31\x41\x32\x00\x1D\x28\x6B\x03\x00\x31\x43\x06\x1D\x28\x6B\x03\x00\x31\x45\x31"s;
// This prints the symbol stored before it, so the address has to come between QR_INICIO and
// QR_FIM.
const std::string QR_FIM = "\x1D\x28\x6B\x03\x00\x31\x51\x30"s;

std::string sep(size_t n) { return std::string(n, '-') + "\n"; }

// The last line appears although empresa_do_talao has an empty localidade and a null provincia.
// The block leaves the printer centred, which is why ESQ has to come before left-aligned text.
const std::string EMPRESA = CEN + NEG + "LOJA\n" + SNEG + "Loja do Bairro\n" + "Rua 1, Luanda\n" +
                            "Tel.: 923000000\n" + "NIF: 5000000000\n" + "Luanda - Angola\n";
// Wrapped for 42 columns: the first line has 39 characters, and the next word, 10 long, would make
// it 50. The two sales carry this text; the pro-forma and the receipt do not.
const std::string BENS_A_DISPOSICAO = "Os bens e/ou servi\x87os foram colocados \x85\n"s +
                                      "disposi\x87\xC6o do adquirente na data e local\n" + "do documento.\n";
const std::string OPERADORA_E_RODAPE =
    ESQ + "Operador: Ana\n" + CEN + "Volte sempre\n" + "* OBRIGADO VOLTE SEMPRE *\n";
const std::string RESUMO_IVA_42 =
    sep(42) + CEN + "Resumo de Imposto\n" + ESQ + sep(42) + "Taxa            Incid\x88ncia   Total Imposto\n";

// The sums agree: 2 x 2.192,98 + 0,01 = 4.385,97, and 614,03 of tax makes 5.000,00. The payment in
// the document is 5.000,00, but the cash line shows 10.000,00 because the change is added back to
// it. The QR store command carries its length low byte first: \x79\x00 is 121, the 118 bytes of
// the address plus the 3 bytes 31 50 30, so a document number of another length changes it. The
// "Original" copy prints no label.
const std::string kTalaoVenda =
    INI42 + EMPRESA
    + ESQ + "\n"
    + NEG + "FR A2026/1                  Factura/Recibo\n"
    + SNEG + "Data: 05/01/2026               Hora: 10:15\n"
    + "Cliente : Consumidor final\n"
    + "NIF : Consumidor Final\n"
    + "\n"
    + NEG + "Descri\x87\xC6o\n"
    + "Qtd  Un      P. Unit Desc% Taxa%     Valor\n"
    + SNEG + sep(42)
    + "Arroz agulha\n"
    + "2    kg     2.192,98     0   14%  4.385,96\n"
    + "\xB5gua\n"
    + "1    un         0,01     0    0%      0,01\n"
    + "M00 Regime Transit\xA2rio\n"
    + sep(42)
    + "Total sem Imposto                 4.385,97\n"
    + "Descontos                             0,00\n"
    + "Total Imposto                       614,03\n"
    + NEG + DUPLO + "Total (AOA)  5.000,00\n"
    + NORMAL + SNEG + "Valor Entregue                   10.000,00\n"
    + "Troco                             5.000,00\n"
    + sep(42)
    + CEN + "Modo de Pagamento\n"
    + ESQ + sep(42)
    + "Numer\xA0rio                        10.000,00\n"
    + RESUMO_IVA_42
    + "14%              4.385,96           614,03\n"
    + "0% M00             0,01               0,00\n"
    + "\n"
    + CEN + BENS_A_DISPOSICAO
    + QR_INICIO + std::string("\x1D\x28\x6B\x79\x00\x31\x50\x30", 8)
    + "https://portaldocontribuinte.minfin.gov.ao/facturacao-eletronica/consultar-fe"
      "?emissor=5000000000&document=FR%20A2026/1"
    + QR_FIM + "\n"
    + "Documento validado pela AGT\n"
    + "AbCd-Processado por programa v\xA0lido n.\xA7\n"
    + "999/AGT/2025\n"
    + OPERADORA_E_RODAPE
    + FIM + CORTE;

// At 32 columns the labels give way to the amounts: the double-width total has 16 characters, 8
// for "1.026,00", one blank, and 7 left for "Total (". The sum is 1.000,00 - 100,00 + 126,00. With
// accents off, no code page is selected and letters lose their accents, "n.º" becoming "n.o". The
// bank line wraps because a further group would take it from 29 to 34 characters. The document's
// own footer comes before the company's.
const std::string kTalaoProforma =
    INI_SEM_ACENTOS + EMPRESA
    + ESQ + "\n"
    + NEG + "PP A2026/3      Factura Proforma\n"
    + SNEG + "                       Duplicado\n"
    + "Data: 05/01/2026     Hora: 09:00\n"
    + "Cliente : Cliente Bom\n"
    + "NIF : 5000000001\n"
    + "Valido ate: 04/02/2026\n"
    + CEN + "Este documento nao serve de\n"
    + "factura\n"
    + ESQ + "\n"
    + NEG + "Descricao\n"
    + "Qtd Un  P. Unit Des Tax    Valor\n"
    + SNEG + sep(32)
    + "Servico de instalacao\n"
    + "1,5 h    666,67 10% 14%   900,00\n"
    + sep(32)
    + "Total sem Imposto       1.000,00\n"
    + "Descontos                 100,00\n"
    + "Total Imposto             126,00\n"
    + NEG + DUPLO + "Total ( 1.026,00\n"
    + NORMAL + SNEG + sep(32)
    + CEN + "Resumo de Imposto\n"
    + ESQ + sep(32)
    + "Taxa      IncidenciaTotal Impost\n"
    + "14%         900,00        126,00\n"
    + "\n"
    + CEN + "XyZw-Processado por programa\n"
    + "valido n.o (por certificar)\n"
    + ESQ + "Operador: Ana\n"
    + CEN + "BAI: AO06 0040 0000 1234 5678\n"
    + "1012 3\n"
    + "Proposta valida 30 dias\n"
    + "Volte sempre\n"
    + "* OBRIGADO VOLTE SEMPRE *\n"
    + FIM;

// A label starting with "2.ª via" brings the conformity notice instead of a right-aligned copy
// name. The settled invoices take the place of the article table, and 2.000,00 + 1.000,00 gives
// the total, which has 24 double-width characters. The QR length is again 121, since this document
// number is as long as the one in kTalaoVenda. The state ENVIADO reads "comunicado", where VALIDO
// reads "validado".
const std::string kTalaoRecibo =
    INI_FONTE_B + EMPRESA
    + "\n"
    + NEG + "2.\xA6 via em conformidade com o original\n"
    + SNEG + ESQ + "\n"
    + NEG + "RC A2026/2                                Recibo\n"
    + SNEG + "Data: 06/01/2026                     Hora: 11:30\n"
    + "Cliente : Cliente Bom\n"
    + "NIF : 5000000001\n"
    + CEN + "Este documento n\xC6o serve de factura\n"
    + ESQ + sep(48)
    + NEG + "Documento                                  Valor\n"
    + SNEG + "FT A2026/7 20/12/2025                   2.000,00\n"
    + "FT A2026/9 28/12/2025                   1.000,00\n"
    + sep(48)
    + NEG + DUPLO + "Total (AOA)     3.000,00\n"
    + NORMAL + SNEG + sep(48)
    + CEN + "Modo de Pagamento\n"
    + ESQ + sep(48)
    + "Transfer\x88ncia                           3.000,00\n"
    + "\n"
    + CEN + QR_INICIO + std::string("\x1D\x28\x6B\x79\x00\x31\x50\x30", 8)
    + "https://portaldocontribuinte.minfin.gov.ao/facturacao-eletronica/consultar-fe"
      "?emissor=5000000000&document=RC%20A2026/2"
    + QR_FIM + "\n"
    + "Documento comunicado \x85 AGT\n"
    + "QwEr-Processado por programa v\xA0lido n.\xA7 (DORUNA)\n"
    + ESQ + "Operador: Rui\n"
    + CEN + "Volte sempre\n"
    + "* OBRIGADO VOLTE SEMPRE *\n"
    + FIM + CORTE;

// State "A" brings the cancellation banner, and doc_origem and motivo the two lines above it. The
// time stays blank because data_hora holds a date alone. The empty hash_controlo leaves out the
// program line, and without "fe" there is no QR code. The line total is the document's own
// 8.771,93, not the 8.771,90 that 10 x 877,19 would give.
const std::string kTalaoDolares =
    INI42 + EMPRESA
    + ESQ + "\n"
    + NEG + "FR A2026/4                  Factura/Recibo\n"
    + SNEG + "                                Triplicado\n"
    + "Data: 07/01/2026                    Hora: \n"
    + "Cliente : Cliente Bom\n"
    + "NIF : 5000000001\n"
    + "Ref.: PP A2026/3\n"
    + "Motivo: Erro de pre\x87o\n"
    + CEN + NEG + "*** DOCUMENTO ANULADO ***\n"
    + SNEG + ESQ + "\n"
    + NEG + "Descri\x87\xC6o\n"
    + "Qtd  Un      P. Unit Desc% Taxa%     Valor\n"
    + SNEG + sep(42)
    + "Arroz\n"
    + "10   un       877,19     0   14%  8.771,93\n"
    + sep(42)
    + "Total sem Imposto                 8.771,93\n"
    + "Descontos                             0,00\n"
    + "Total Imposto                     1.228,07\n"
    + NEG + DUPLO + "Total (AOA) 10.000,00\n"
    + NORMAL + SNEG + "Valor Entregue                   11.000,00\n"
    + "Troco                             1.000,00\n"
    + sep(42)
    + CEN + "Modo de Pagamento\n"
    + ESQ + sep(42)
    + "Numer\xA0rio                         5.747,50\n"
    + "Numerario USD 5,00                4.252,50\n"
    + "cambio 850.50 Kz/USD\n"
    + "Cart\xC6o                            1.000,00\n"
    + sep(42)
    + CEN + "Pontos de Fideliza\x87\xC6o\n"
    + ESQ + sep(42)
    + "Pontos ganhos                          +10\n"
    + "Pontos usados                           -5\n"
    + "Saldo de pontos                        120\n"
    + RESUMO_IVA_42
    + "14%              8.771,93         1.228,07\n"
    + "\n"
    + CEN + BENS_A_DISPOSICAO
    + OPERADORA_E_RODAPE
    + FIM + CORTE;

}  // namespace bytes_do_talao

// The fields left empty or null are deliberate inputs: they exercise the city shown by default and
// the absence of an earlier certificate. The bank is in the data of each document, but of the four
// expected receipts just the pro-forma prints it. Callers get their own value and may change it
// freely.
Json empresa_do_talao() {
  return {{"nome", "LOJA"},
          {"designacao_comercial", "Loja do Bairro"},
          {"endereco", "Rua 1, Luanda"},
          {"telefone", "923000000"},
          {"nif", "5000000000"},
          {"localidade", ""},
          {"provincia", nullptr},
          {"rodape", "Volte sempre"},
          {"bancos", {{{"banco", "BAI"}, {"iban", "AO06 0040 0000 1234 5678 1012 3"}}}},
          {"certificado", "999/AGT/2025"},
          {"certificado_anterior", nullptr}};
}

// valor is in cents, so 500000 is 5.000,00. The three currency fields are null for a payment in
// kwanzas; venda_em_dolares fills them in for its dollar payment.
Json pagamento_do_talao(const char* modo, const char* descricao, int64_t valor) {
  return {{"modo_codigo", modo}, {"descricao", descricao}, {"valor", valor},
          {"moeda", nullptr},    {"valor_moeda", nullptr},  {"cambio", nullptr}};
}

// A cash sale of 5.000,00 paid with 10.000,00, validated by the tax authority.
Json venda_com_troco() {
  // Amounts are whole cents, while quantities and tax rates are plain numbers. The NIF 999999999
  // is printed as "Consumidor Final", the empty unit of the second line as "un", and the code M00
  // adds the exemption text under that line and in the tax summary.
  return {{"documento",
           {{"numero_doc", "FR A2026/1"}, {"tipo_desc", "Factura/Recibo"}, {"classe", "VENDA"}, {"estado", "N"},
            {"data_emissao", "2026-01-05"}, {"data_hora", "2026-01-05T10:15:00"},
            {"data_vencimento", "2026-01-05T00:00:00"}, {"entidade_nome", "Consumidor final"},
            {"entidade_nif", "999999999"}, {"doc_origem", nullptr}, {"motivo", nullptr}, {"total_bruto", 438597},
            {"total_desconto", 0}, {"total_iva", 61403}, {"total", 500000}, {"moeda", "AOA"},
            {"valor_entregue", 1000000}, {"troco", 500000}, {"credito", 0}, {"utilizador", "Ana"},
            {"texto_rodape", ""}, {"hash_controlo", "AbCd"}, {"importado", 0}}},
          {"empresa", empresa_do_talao()},
          {"linhas",
           {{{"descricao", "Arroz agulha"}, {"quantidade", 2}, {"unidade", "kg"}, {"preco_unitario", 219298},
             {"desconto_pct", 0}, {"taxa_iva_pct", 14}, {"total", 438596}, {"motivo_isencao", nullptr}},
            {{"descricao", "Água"}, {"quantidade", 1}, {"unidade", ""}, {"preco_unitario", 1}, {"desconto_pct", 0},
             {"taxa_iva_pct", 0}, {"total", 1}, {"motivo_isencao", "M00"}}}},
          {"liquidacoes", Json::array()},
          {"pagamentos", {pagamento_do_talao("NU", "Numerário", 500000)}},
          {"resumo_iva",
           {{{"taxa", 14}, {"motivo_isencao", nullptr}, {"base", 438596}, {"iva", 61403}},
            {{"taxa", 0}, {"motivo_isencao", "M00"}, {"base", 1}, {"iva", 0}}}},
          {"fidelizacao", nullptr},
          {"fe", {{"estado", "VALIDO"}, {"nif", "5000000000"}}}};
}

// A pro-forma with a validity date, a discount and the company's banks; no
// certification number yet.
Json proforma() {
  Json empresa = empresa_do_talao();
  // Without a certificate the program line ends in "(por certificar)" instead of the number.
  empresa["certificado"] = nullptr;
  // "liquidacoes", "fidelizacao" and "fe" are left out altogether, so this case also covers
  // missing keys, where venda_com_troco has an empty array, a null and a filled object. The
  // discount fits the line: 1,5 x 666,67 is 1.000,00 after rounding, less 10% is 900,00.
  return {{"documento",
           {{"numero_doc", "PP A2026/3"}, {"tipo_desc", "Factura Proforma"}, {"classe", "PROFORMA"}, {"estado", "N"},
            {"data_emissao", "2026-01-05"}, {"data_hora", "2026-01-05T09:00:00"}, {"data_vencimento", "2026-02-04"},
            {"entidade_nome", "Cliente Bom"}, {"entidade_nif", "5000000001"}, {"doc_origem", ""}, {"motivo", ""},
            {"total_bruto", 100000}, {"total_desconto", 10000}, {"total_iva", 12600}, {"total", 102600},
            {"moeda", ""}, {"valor_entregue", 0}, {"troco", 0}, {"utilizador", "Ana"},
            {"texto_rodape", "Proposta válida 30 dias"}, {"hash_controlo", "XyZw"}, {"importado", 0}}},
          {"empresa", std::move(empresa)},
          {"linhas",
           {{{"descricao", "Serviço de instalação"}, {"quantidade", 1.5}, {"unidade", "h"}, {"preco_unitario", 66667},
             {"desconto_pct", 10}, {"taxa_iva_pct", 14}, {"total", 90000}}}},
          {"pagamentos", Json::array()},
          {"resumo_iva", {{{"taxa", 14}, {"base", 90000}, {"iva", 12600}}}}};
}

// A receipt settling two invoices, imported, sent to the tax authority; its
// lines and VAT summary must not print.
Json recibo_importado() {
  Json empresa = empresa_do_talao();
  // With importado set to 1 and this field empty, the expected program line carries a name in
  // brackets where the sale carries 999/AGT/2025.
  empresa["certificado_anterior"] = "";
  // The second settled invoice has a time after its date, and the expected line shows the date
  // alone.
  return {{"documento",
           {{"numero_doc", "RC A2026/2"}, {"tipo_desc", "Recibo"}, {"classe", "RECIBO"}, {"estado", "N"},
            {"data_emissao", "2026-01-06"}, {"data_hora", "2026-01-06T11:30:00"}, {"data_vencimento", "2026-01-31"},
            {"entidade_nome", "Cliente Bom"}, {"entidade_nif", "5000000001"}, {"total", 300000}, {"moeda", "AOA"},
            {"utilizador", "Rui"}, {"hash_controlo", "QwEr"}, {"importado", 1}}},
          {"empresa", std::move(empresa)},
          {"linhas", {{{"descricao", "Não aparece"}, {"quantidade", 1}, {"total", 1}}}},
          {"liquidacoes",
           {{{"numero_doc", "FT A2026/7"}, {"data_emissao", "2025-12-20"}, {"valor", 200000}},
            {{"numero_doc", "FT A2026/9"}, {"data_emissao", "2025-12-28T00:00:00"}, {"valor", 100000}}}},
          {"pagamentos", {pagamento_do_talao("TB", "Transferência", 300000)}},
          {"resumo_iva", {{{"taxa", 14}, {"base", 1}, {"iva", 1}}}},
          {"fe", {{"estado", "ENVIADO"}, {"nif", "5000000000"}}}};
}

// A cancelled sale paid in kwanzas, dollars and by card, with loyalty points.
Json venda_em_dolares() {
  // The dollar payment is recorded as 5.000,00 but prints as 5 x 850,50 = 4.252,50. The missing
  // 747,50 moves to the kwanza cash line together with the change: 4.000,00 + 1.000,00 + 747,50 =
  // 5.747,50. With the card's 1.000,00 the lines add up to the 11.000,00 handed over.
  Json dolares = pagamento_do_talao("NU", "Numerário", 500000);
  dolares["moeda"] = "USD";
  dolares["valor_moeda"] = 500;
  dolares["cambio"] = 850.5;
  return {{"documento",
           {{"numero_doc", "FR A2026/4"}, {"tipo_desc", "Factura/Recibo"}, {"classe", "VENDA"}, {"estado", "A"},
            {"data_emissao", "2026-01-07"}, {"data_hora", "2026-01-07"}, {"data_vencimento", ""},
            {"entidade_nome", "Cliente Bom"}, {"entidade_nif", "5000000001"}, {"doc_origem", "PP A2026/3"},
            {"motivo", "Erro de preço"}, {"total_bruto", 877193}, {"total_desconto", 0}, {"total_iva", 122807},
            {"total", 1000000}, {"moeda", "AOA"}, {"valor_entregue", 1100000}, {"troco", 100000}, {"credito", 0},
            {"utilizador", "Ana"}, {"hash_controlo", ""}, {"importado", 0}}},
          {"empresa", empresa_do_talao()},
          {"linhas",
           {{{"descricao", "Arroz"}, {"quantidade", 10}, {"unidade", ""}, {"preco_unitario", 87719},
             {"desconto_pct", 0}, {"taxa_iva_pct", 14}, {"total", 877193}}}},
          {"pagamentos",
           {pagamento_do_talao("NU", "Numerário", 400000), dolares, pagamento_do_talao("CC", "Cartão", 100000)}},
          {"resumo_iva", {{{"taxa", 14}, {"base", 877193}, {"iva", 122807}}}},
          {"fidelizacao", {{"ganhos", 10}, {"gastos", 5}, {"saldo", 120}}}};
}

struct CasoDeTalao {
  const char* nome;
  Json documento;
  unsigned colunas;
  bool acentos;
  bool cortar;
  const char* via;
  // A reference, so the long string is not copied. It must name an object that outlives the case,
  // as the constants in bytes_do_talao do; a temporary string would not be a sound choice here.
  const std::string& esperado;
};

TEST(TalaoEscpos, ImpressoraDeRedeRecebeOsBytesExactos) {
  // Widths, accents, cut and copy label vary together with the document, so each expected string
  // belongs to one row of settings and cannot be reused with another.
  const CasoDeTalao casos[] = {
      {"venda com troco", venda_com_troco(), 42, true, true, "Original", bytes_do_talao::kTalaoVenda},
      {"pro-forma sem acentos", proforma(), 32, false, false, "Duplicado", bytes_do_talao::kTalaoProforma},
      {"recibo em 2.ª via", recibo_importado(), 48, true, true, "2.ª via (Original)", bytes_do_talao::kTalaoRecibo},
      {"venda em dólares", venda_em_dolares(), 42, true, true, "Triplicado", bytes_do_talao::kTalaoDolares},
  };
  // One fake printer serves all the cases. Each job is taken before the next is sent, which keeps
  // a receipt paired with its own expected bytes.
  teste::ImpressoraFalsa impressora;
  for (const auto& caso : casos) {
    servicos::ConfigImpressora c;
    c.ativo = true;
    c.ligacao = "rede";
    c.destino = impressora.destino();
    c.colunas = caso.colunas;
    c.acentos = caso.acentos;
    c.cortar = caso.cortar;
    servicos::enviar_impressora(c, servicos::talao_escpos(c, caso.documento, caso.via));
    const std::string recebido = impressora.proximo_trabalho();
    // EXPECT rather than ASSERT, so a mismatch in one receipt still lets the later ones be sent
    // and compared.
    EXPECT_EQ(recebido, caso.esperado) << caso.nome;
    // On a mismatch, the first differing line is easier to read than the dump.
    const auto [a, b] = std::mismatch(recebido.begin(), recebido.end(), caso.esperado.begin(), caso.esperado.end());
    // Both ends are tested because one string may be a prefix of the other: a receipt cut short
    // stops at recebido.end() with expected bytes still left over.
    if (a != recebido.end() || b != caso.esperado.end()) {
      const size_t i = size_t(a - recebido.begin());
      const size_t desde = recebido.rfind('\n', i) == std::string::npos ? 0 : recebido.rfind('\n', i) + 1;
      ADD_FAILURE() << caso.nome << ": first difference at byte " << i << " in the line «"
                    << recebido.substr(desde, recebido.find('\n', i) - desde) << "»";
    }
  }
}

// `total` is in kwanzas whatever the document's currency: an invoice of
// USD 1,070.00 at 920 prints its dollars under "USD" and its 984.400,00 Kz
// under "AOA"; a currency without its own total prints the kwanzas as such.
TEST(TalaoEscpos, TotalNaMoedaEEmKwanzas) {
  using namespace bytes_do_talao;
  Json doc = venda_com_troco();
  // A reference into doc, so the changes made through d, here and in the loop, reach the document
  // passed to talao_escpos.
  auto& d = doc["documento"];
  d["total"] = 98440000;
  // With nothing handed over and no change, the "Valor Entregue" and "Troco" lines drop out and
  // the separator follows the totals directly, as the search below requires.
  d["valor_entregue"] = 0;
  d["troco"] = 0;
  // The bytes are only built here and never sent, so neither a destination nor an active printer
  // is needed.
  servicos::ConfigImpressora c;
  c.colunas = 42;
  // The big total has 21 characters. "984.400,00" takes 10 and a blank 1, which leaves 10 for
  // "Total (AOA" without its bracket; "1.070,00" is shorter and the whole label fits. The kwanza
  // line below it is back at normal size, with all 42 columns, but still bold, since SNEG comes
  // after it.
  const struct {
    Json moeda, total_moeda;
    std::string totais;
  } casos[] = {
      {"USD", 107000, NEG + DUPLO + "Total (USD)  1.070,00\n" + NORMAL + "Total (AOA)                     984.400,00\n" + SNEG},
      {"USD", nullptr, NEG + DUPLO + "Total (AOA 984.400,00\n" + NORMAL + SNEG},
      {"AOA", 98440000, NEG + DUPLO + "Total (AOA 984.400,00\n" + NORMAL + SNEG},
  };
  for (const auto& caso : casos) {
    d["moeda"] = caso.moeda;
    d["total_moeda"] = caso.total_moeda;
    const std::string t = servicos::talao_escpos(c, doc, "Original");
    // The search runs from the tax line to the separator, so an extra or missing line among the
    // totals makes it fail. The tax stays at 614,03 because total_iva is not changed.
    EXPECT_NE(t.find("Total Imposto                       614,03\n" + caso.totais + sep(42)), std::string::npos)
        << caso.moeda << " " << caso.total_moeda << "\n" << t;
  }
}

// A null document must still give a complete receipt, from the start bytes to the cut, without
// throwing.
TEST(TalaoEscpos, DocumentoVazioNaoFalha) {
  using namespace std::string_literals;
  servicos::ConfigImpressora c;
  const std::string t = servicos::talao_escpos(c, nullptr, "Original");
  // The newline straight after the bold switch is the company name, which is empty here. The
  // default configuration selects font A and code page 850.
  EXPECT_TRUE(t.starts_with("\x1B\x40\x1B\x4D\x00\x1B\x74\x02\x1B\x61\x01\x1B\x45\x01\n"s));
  EXPECT_NE(t.find("Luanda - Angola\n"), std::string::npos);
  EXPECT_TRUE(t.ends_with("* OBRIGADO VOLTE SEMPRE *\n\x1B\x61\x00\x1B\x64\x04\x1D\x56\x01"s));
}

TEST(TalaoEscpos, LogoEmFaixasDe128Linhas) {
  using namespace std::string_literals;
  servicos::ConfigImpressora c;
  c.bytes_linha = 1;
  // At one byte per row the picture has 130 bytes, two rows more than a strip of 128 takes, so a
  // second, shorter strip is needed.
  c.altura = 130;
  c.logo = std::string(128, '\xAA') + "\x0F\xF0";
  Json d = venda_com_troco();
  const std::string t = servicos::talao_escpos(c, d, "Original");
  // Each GS v 0 header gives the width in bytes and then the height in rows, low byte first:
  // \x01\x00 with \x80\x00 for 128 rows, then \x01\x00 with \x02\x00 for the last 2. Alignment
  // goes back to the left after the picture and is centred again for the name.
  const std::string esperado = "\x1B\x40\x1B\x4D\x00\x1B\x74\x02\x1B\x61\x01"s + "\x1D\x76\x30\x00\x01\x00\x80\x00"s +
                               std::string(128, '\xAA') + "\x1D\x76\x30\x00\x01\x00\x02\x00\x0F\xF0"s +
                               "\x1B\x61\x00\x1B\x61\x01\x1B\x45\x01LOJA\n"s;
  EXPECT_EQ(t.substr(0, esperado.size()), esperado);
  c.logo.reset();
  // The logo may not disturb what follows it. Without one, the part up to the company name is 8
  // start bytes, 3 for centring, 3 for bold and 5 for "LOJA\n", which makes the 19 skipped here.
  EXPECT_EQ(t.substr(esperado.size()), servicos::talao_escpos(c, d, "Original").substr(19));
}

}  // namespace
}  // namespace mercalo

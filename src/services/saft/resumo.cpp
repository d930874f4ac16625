/*
 * Builds a short text that fingerprints one printed document, and compares two such texts to say
 * which elements differ. The writer feeds every tag and value, in printing order, to estrutura and
 * elemento, which gather one running text of the whole and one string per element code; texto then
 * digests both. diferencas_do_resumo reads two kept texts back through ler and matches them code
 * by code. Writing and reading share kElementos, kAlfabeto and the two lengths, so changing any of
 * these alters how texts already kept are read.
 */
#include "services/saft/resumo.h"

#include <zlib.h>

#include <optional>
#include <unordered_map>

#include "core/base64.h"
#include "core/cripto.h"

namespace mercalo::saft {

namespace {

// The one-character codes, by position: base64url, then printable ASCII that
// JSON keeps as it is.
constexpr std::string_view kAlfabeto =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_!#$%&()*+,./:;<=>?@[]^`{|}~";

struct ElementoSaft {
  // tag is what codigo_de looks up; nome goes only into the sentences, so rewording it leaves the
  // kept texts as they are.
  std::string_view tag, nome;
};

// Every element a sales document prints, with its name in the sentences of
// the check. Append only: a position is the code audit rows already keep.
// The last is for an element outside the table (its tag goes in with its
// value).
constexpr ElementoSaft kElementos[] = {
    {"InvoiceNo", "o número do documento"},
    {"DocumentNumber", "o número do documento"},
    {"PaymentRefNo", "o número do recibo"},
    {"SourceID", "o utilizador que o emitiu"},
    {"SourceBilling", "a origem do documento"},
    {"SourcePayment", "a origem do recibo"},
    {"Reason", "o motivo da rectificação"},
    {"Hash", "a assinatura"},
    {"HashControl", "a versão da chave de assinatura"},
    {"Period", "o mês"},
    {"InvoiceDate", "a data do documento ou dos documentos liquidados"},
    {"MovementDate", "a data da guia"},
    {"WorkDate", "a data do documento"},
    {"TransactionDate", "a data do recibo"},
    {"InvoiceType", "o tipo de factura"},
    {"MovementType", "o tipo de guia"},
    {"WorkType", "o tipo de documento"},
    {"PaymentType", "o tipo de recibo"},
    {"SelfBillingIndicator", "a indicação de autofacturação"},
    {"CashVATSchemeIndicator", "a indicação de IVA de caixa"},
    {"ThirdPartiesBillingIndicator", "a indicação de facturação por terceiros"},
    {"SystemEntryDate", "a data e hora de emissão"},
    {"CustomerID", "o cliente"},
    {"LineNumber", "a numeração das linhas"},
    {"OriginatingON", "o documento de origem ou os documentos liquidados"},
    {"OrderDate", "a data do documento de origem"},
    {"ProductCode", "o artigo das linhas"},
    {"ProductDescription", "a descrição do artigo das linhas"},
    {"Quantity", "a quantidade das linhas"},
    {"UnitOfMeasure", "a unidade das linhas"},
    {"UnitPrice", "o preço unitário das linhas"},
    {"TaxPointDate", "a data do imposto das linhas"},
    {"Reference", "o documento rectificado"},
    {"Description", "a descrição das linhas"},
    {"DebitAmount", "o valor das linhas"},
    {"CreditAmount", "o valor das linhas ou dos documentos liquidados"},
    {"TaxType", "o imposto das linhas"},
    {"TaxCountryRegion", "a região fiscal das linhas"},
    {"TaxCode", "o código do IVA das linhas"},
    {"TaxPercentage", "a taxa de IVA das linhas"},
    {"TaxExemptionReason", "o motivo de isenção das linhas"},
    {"TaxExemptionCode", "o código de isenção das linhas"},
    {"SettlementAmount", "o desconto das linhas"},
    {"TaxPayable", "o IVA do documento"},
    {"NetTotal", "o total sem IVA"},
    {"GrossTotal", "o total"},
    {"CurrencyCode", "a moeda"},
    {"CurrencyAmount", "o total na moeda"},
    {"ExchangeRate", "o câmbio"},
    {"PaymentMechanism", "os modos de pagamento"},
    {"PaymentAmount", "os valores pagos"},
    {"PaymentDate", "as datas dos pagamentos"},
    {"WithholdingTaxType", "o tipo das retenções"},
    {"WithholdingTaxDescription", "a descrição das retenções"},
    {"WithholdingTaxAmount", "o valor das retenções"},
    {"AddressDetail", "a morada de carga ou de descarga"},
    {"City", "a localidade de carga ou de descarga"},
    {"Country", "o país de carga ou de descarga"},
    {"MovementStartTime", "a hora de início do transporte"},
    {"*", "um elemento sem código"},
};
constexpr size_t kElementosConhecidos = std::size(kElementos);
constexpr size_t kOutro = kElementosConhecidos - 1;
// A position indexes both the arrays of ResumoSaft and kAlfabeto, so it must fit the two: now 60
// entries, 64 slots and 91 characters.
static_assert(kElementosConhecidos <= ResumoSaft::kCodigos && ResumoSaft::kCodigos <= kAlfabeto.size());

constexpr size_t kTodo = 12;     // characters of the whole's digest
constexpr size_t kElemento = 3;  // of each element's
// Closes each value so that joined values keep their limits: "1" then "23" does not digest like
// "12" then "3".
constexpr char kFimDoValor = '\x1f';

// The map is built once, on the first call, and its keys are views of the table's literals, which
// live as long as the program. The last entry is left out of it: a tag that is not found gets that
// position.
size_t codigo_de(std::string_view tag) {
  static const std::unordered_map<std::string_view, size_t> codigos = [] {
    std::unordered_map<std::string_view, size_t> m;
    for (size_t i = 0; i < kOutro; ++i) m.emplace(kElementos[i].tag, i);
    return m;
  }();
  auto it = codigos.find(tag);
  return it == codigos.end() ? kOutro : it->second;
}

// The whole's digest: SHA-256, so no change goes unseen.
std::string resumo_do_todo(std::string_view texto) { return base64url_codificar(sha256(texto)).substr(0, kTodo); }

// An element's: it only names what changed (the whole's digest finds it), so
// a CRC-32 will do, at a fraction of a SHA-256's cost on each issue.
std::string resumo_do_elemento(std::string_view valores) {
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(valores.data()), uInt(valores.size()));
  // The top three octets of the CRC make four base64url characters; the first three are kept, so
  // 18 bits tell one element's values from another's.
  const std::string octetos = {char(crc >> 24), char(crc >> 16), char(crc >> 8)};
  return base64url_codificar(octetos).substr(0, kElemento);
}

// The kept text read back: the whole's digest and each element's, by code;
// none when it is not in that form.
struct Lido {
  // Views into the text given to ler, which must outlive this.
  std::string_view todo;
  std::array<std::optional<std::string_view>, ResumoSaft::kCodigos> elementos;
};

std::optional<Lido> ler(std::string_view t) {
  // The length must be 12 plus a multiple of 4: 20 characters hold two elements, while 18, or an
  // empty text, is refused.
  if (t.size() < kTodo || (t.size() - kTodo) % (1 + kElemento) != 0) return std::nullopt;
  Lido l;
  l.todo = t.substr(0, kTodo);
  for (size_t p = kTodo; p < t.size(); p += 1 + kElemento) {
    const size_t codigo = kAlfabeto.find(t[p]);
    // Also catches a character outside the alphabet, since npos is greater than any position.
    if (codigo >= kElementosConhecidos) return std::nullopt;
    l.elementos[codigo] = t.substr(p + 1, kElemento);
  }
  return l;
}

}  // namespace

ResumoSaft::ResumoSaft() { todo_.reserve(2048); }

ResumoSaft::~ResumoSaft() = default;

void ResumoSaft::estrutura(std::string_view literal) {
  todo_ += literal;
  todo_ += '\n';
}

void ResumoSaft::elemento(std::string_view tag, std::string_view valor) {
  const size_t codigo = codigo_de(tag);
  std::string& v = valores_[codigo];
  // Unlisted tags share one slot, so the tag goes in with the value to tell them apart.
  if (codigo == kOutro) {
    v += tag;
    v += '=';
  }
  v += valor;
  v += kFimDoValor;
  // Set even for an empty value: an element printed empty differs from one not printed.
  impressos_[codigo] = true;
  todo_ += tag;
  todo_ += '=';
  todo_ += valor;
  todo_ += kFimDoValor;
}

std::string ResumoSaft::texto() const {
  std::string t = resumo_do_todo(todo_);
  // Entries follow the table and not the printing order, which only the whole's digest and the
  // joined values of a repeated element reflect. A document that printed InvoiceNo alone gives 16
  // characters: 12, then "A" and 3 more.
  for (size_t i = 0; i < kElementosConhecidos; ++i) {
    if (!impressos_[i]) continue;
    t += kAlfabeto[i];
    t += resumo_do_elemento(valores_[i]);
  }
  return t;
}

std::vector<std::string> diferencas_do_resumo(std::string_view emitido, std::string_view atual) {
  // Equal texts return here without being read, so their form is not checked.
  if (emitido == atual) return {};
  const std::optional<Lido> e = ler(emitido), a = ler(atual);
  if (!e || !a)
    return {"O resumo do SAF-T que o registo de auditoria guarda não se lê: o registo foi alterado fora do Mercalo."};
  std::vector<std::string> r;
  for (size_t i = 0; i < kElementosConhecidos; ++i) {
    // Compares optionals: absent from both is equal, present in only one is a difference.
    if (e->elementos[i] == a->elementos[i]) continue;
    const std::string elemento =
        std::string(kElementos[i].nome) + " (" + std::string(kElementos[i].tag) + ")";
    // Only an element new since the issue gets this sentence; one that vanished and one whose
    // value changed share the other.
    if (!e->elementos[i])
      r.push_back("O SAF-T imprime " + elemento +
                  ", que não constava da emissão: houve uma alteração fora do Mercalo.");
    else
      r.push_back("O SAF-T já não imprime " + elemento + " como foi emitido: houve uma alteração fora do Mercalo.");
  }
  // Reached, for example, when two different elements swap places: each keeps its own digest and
  // only the whole's changes.
  if (r.empty() && e->todo != a->todo)
    r.push_back(
        "O SAF-T já não imprime o documento como foi emitido (a ordem ou a estrutura dos seus elementos mudou): "
        "houve uma alteração fora do Mercalo.");
  return r;
}

}  // namespace mercalo::saft

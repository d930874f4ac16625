/*
 * Writes the purchases of a period as one XML document and gathers the sums reported back to the
 * caller. The purchases are loaded into memory first, because the suppliers and the number of
 * entries come before the invoices in the output. One pass over that list collects suppliers and
 * sums; a second writes each invoice, querying its deductions and withholdings as it goes. The
 * exported method settles permission, period and company first, then hands the writing to the
 * shared storing routine as a callback.
 */
#include "services/saft/compras.h"

#include <map>
#include <set>
#include <vector>

#include "core/unicode.h"
#include "rpc/tabela.h"
#include "services/saft/escrita.h"

namespace mercalo::saft {

namespace {

// The optional fields keep NULL apart from a value, since the choice of number, hash, date and
// currency block depends on that difference.
struct CompraSaft {
  int64_t id = 0;
  std::string tipo_codigo, numero_doc;
  std::optional<std::string> doc_externo, doc_externo_hash, doc_externo_data, deducao_tipo, hash_controlo;
  std::string data_emissao;
  int64_t ent = 1;
  std::string login;
  int64_t total_liquido = 0, total_iva = 0, total = 0;
  std::string moeda;
  double cambio = 1;
  std::optional<int64_t> total_moeda;
  std::optional<std::string> origem, origem_data;
};

// PurchaseType of a purchase document type.
std::string tipo_compra_saft(const std::string& tipo) {
  if (tipo == "VFR") return "FR";
  if (tipo == "VNC") return "NC";
  if (tipo == "AF") return "AF";
  return "FT";  // FC, and VND (the schema has no debit note here)
}

// Text made only of white space counts as absent. The same test decides what is counted in
// `sem_assinatura` and what is written with the hash "0", so the two agree.
bool sem_texto_saft(const std::optional<std::string>& t) { return !t || aparar_unicode(*t).empty(); }

// Selects by `data_emissao`, both ends included, without documents in state 'A' or imported ones.
// A document with no entity is put under entity 1. The left join keeps documents that have no
// origin, and the id breaks ties within a day, so the order is stable from one export to the next.
std::vector<CompraSaft> compras_do_periodo(db::Executor& c, const PeriodoSaft& p) {
  std::vector<CompraSaft> r;
  auto st = c.consultar(
      "SELECT d.id, d.tipo_codigo, d.numero_doc, d.doc_externo, d.doc_externo_hash, d.doc_externo_data, "
      "d.deducao_tipo, d.hash_controlo, d.data_emissao, COALESCE(d.entidade_id, 1) AS ent, u.login, "
      "d.total_liquido, d.total_iva, d.total, d.moeda, d.cambio, d.total_moeda, "
      "COALESCE(o.doc_externo, o.numero_doc) AS origem, COALESCE(o.doc_externo_data, o.data_emissao) AS origem_data "
      "FROM documentos d JOIN utilizadores u ON u.id = d.utilizador_id "
      "LEFT JOIN documentos o ON o.id = d.doc_origem_id "
      "WHERE d.tipo_codigo IN ('FC','VFR','VNC','VND','AF') AND d.estado <> 'A' AND d.importado = 0 "
      "AND d.data_emissao BETWEEN ?1 AND ?2 ORDER BY d.data_emissao, d.id",
      {p.de, p.ate});
  while (st.passo()) {
    CompraSaft d;
    // The indexes follow the column order of the SELECT: a column inserted there shifts the
    // numbers after it.
    d.id = st.inteiro(0);
    d.tipo_codigo = st.texto(1);
    d.numero_doc = st.texto(2);
    d.doc_externo = st.texto_opt(3);
    d.doc_externo_hash = st.texto_opt(4);
    d.doc_externo_data = st.texto_opt(5);
    d.deducao_tipo = st.texto_opt(6);
    d.hash_controlo = st.texto_opt(7);
    d.data_emissao = st.texto(8);
    d.ent = st.inteiro(9);
    d.login = st.texto(10);
    d.total_liquido = st.inteiro(11);
    d.total_iva = st.inteiro(12);
    d.total = st.inteiro(13);
    d.moeda = st.texto(14);
    d.cambio = st.real(15);
    d.total_moeda = st.inteiro_opt(16);
    d.origem = st.texto_opt(17);
    d.origem_data = st.texto_opt(18);
    r.push_back(std::move(d));
  }
  return r;
}

// Adds up the lines by deduction type and writes one block per type. Two "INV" lines with bases
// 10000 and 5000 and VAT 1400 and 700 give a single block of 15000 and 2100. The query skips lines
// with zero VAT, so a document without VAT gets no block.
void deducoes_saft(EscritaSaft& x, db::Executor& c, const CompraSaft& d) {
  struct Soma {
    int64_t base = 0, iva = 0;
  };
  std::map<std::string, Soma> por_tipo;
  auto st = c.consultar(
      "SELECT l.valor_liquido, l.valor_iva, a.tipo, l.artigo_id FROM documento_linhas l "
      "LEFT JOIN artigos a ON a.id = l.artigo_id WHERE l.documento_id = ? AND l.valor_iva <> 0",
      {d.id});
  while (st.passo()) {
    // No article and an article without a type are different cases: the first passes no type, the
    // second an empty one, which falls through to "OBC" even in a foreign currency.
    auto tipo_artigo = st.nulo(3) ? std::nullopt : std::optional<std::string>(st.texto_opt(2).value_or(""));
    auto& s = por_tipo[tipo_deducao_saft(d.deducao_tipo, tipo_artigo, d.moeda != "AOA")];
    s.base += st.inteiro(0);
    s.iva += st.inteiro(1);
  }
  for (const auto& [tipo, s] : por_tipo) {
    x.linha(10, "<Deductible>");
    x.elemento(12, "TaxBase", montante_saft(s.base));
    x.elemento(12, "DeductibleAmount", montante_saft(s.iva));
    x.elemento(12, "DeductiblePercentage", "100.00");
    x.elemento(12, "DeductibleTaxType", tipo);
    x.linha(10, "</Deductible>");
  }
}

}  // namespace

// An "S" article gives "SERV" in AOA and "SCE" in another currency. The document's own type wins
// for all its lines, so they end up in a single deduction block.
std::string tipo_deducao_saft(const std::optional<std::string>& do_documento,
                              const std::optional<std::string>& tipo_artigo, bool estrangeira) {
  if (do_documento) return *do_documento;
  if (!tipo_artigo) return estrangeira ? "IMPT" : "OBC";
  if (*tipo_artigo == "P") return estrangeira ? "IMPT" : "INV";
  if (*tipo_artigo == "S") return estrangeira ? "SCE" : "SERV";
  return "OBC";
}

Json escrever_saft_compras(const db::Pool& pool, const PeriodoSaft& p, std::ostream& destino) {
  db::Leitura c(pool.obter());
  const auto compras = compras_do_periodo(c, p);
  std::set<int64_t> fornecedores, autofacturados;
  int64_t sem_assinatura = 0, liquido = 0, iva = 0;
  for (const auto& d : compras) {
    fornecedores.insert(d.ent);
    // An AF goes out with its own `hash_controlo`, so only the other types are checked for an
    // external hash.
    if (d.tipo_codigo == "AF") autofacturados.insert(d.ent);
    else if (sem_texto_saft(d.doc_externo_hash)) ++sem_assinatura;
    liquido += d.total_liquido;
    iva += d.total_iva;
  }

  EscritaSaft x(destino);
  iniciar_ficheiro_saft(x);
  cabecalho_saft(x, p, "A");
  x.linha(2, "<MasterFiles>");
  // The sets give each supplier once, in ascending id. A single AF in the period is enough to mark
  // its supplier as self-billed.
  for (int64_t id : fornecedores) entidade_saft(x, c, id, true, autofacturados.count(id) > 0);
  tabela_iva_saft(x, c);
  x.linha(2, "</MasterFiles>");
  x.linha(2, "<SourceDocuments>");
  x.linha(4, "<PurchaseInvoices>");
  x.elemento(6, "NumberOfEntries", std::to_string(compras.size()));
  for (const auto& d : compras) {
    const bool af = d.tipo_codigo == "AF";
    const std::string tipo = tipo_compra_saft(d.tipo_codigo);
    const std::string numero = !af && d.doc_externo ? *d.doc_externo : d.numero_doc;
    std::string hash = af ? d.hash_controlo.value_or("0") : (sem_texto_saft(d.doc_externo_hash) ? "0" : *d.doc_externo_hash);
    // `value_or` above replaces only NULL; an AF whose control hash is stored as empty text gets
    // its "0" here.
    if (hash.empty()) hash = "0";
    x.linha(6, "<Invoice>");
    x.elemento(8, "InvoiceNo", numero, 60);
    // Only credit notes name their origin, by its external number when there is one and by its
    // internal number otherwise.
    if (tipo == "NC" && d.origem) {
      x.linha(8, "<References>");
      x.elemento(10, "Reference", *d.origem, 60);
      if (d.origem_data) x.elemento(10, "InvoiceDate", *d.origem_data);
      x.linha(8, "</References>");
    }
    x.elemento(8, "Hash", hash, 172);
    x.elemento(8, "SourceID", d.login, 30);
    x.elemento(8, "Period", periodo_mes_saft(d.data_emissao));
    // The external date is preferred here, while Period and the selection use `data_emissao`, so
    // the two can fall in different months.
    x.elemento(8, "InvoiceDate", d.doc_externo_data.value_or(d.data_emissao));
    x.elemento(8, "PurchaseType", tipo);
    x.elemento(8, "SupplierID", std::to_string(d.ent));
    x.linha(8, "<DocumentTotals>");
    x.elemento(10, "TaxPayable", montante_saft(d.total_iva));
    x.elemento(10, "NetTotal", montante_saft(d.total_liquido));
    x.elemento(10, "GrossTotal", montante_saft(d.total));
    deducoes_saft(x, c, d);
    moeda_saft(x, d.moeda, d.total_moeda, d.cambio);
    x.linha(8, "</DocumentTotals>");
    retencoes_saft(x, c, d.id);
    x.linha(6, "</Invoice>");
  }
  x.linha(4, "</PurchaseInvoices>");
  x.linha(2, "</SourceDocuments>");
  x.linha(0, "</AuditFile>");
  // Must come before the summary is built: bytes are counted as blocks are written out, and the
  // last block is still in memory until this call.
  x.terminar();
  return {{"documentos", compras.size()},   {"fornecedores", fornecedores.size()}, {"sem_assinatura", sem_assinatura},
          {"total_liquido", liquido},        {"total_iva", iva},                     {"bytes", x.bytes()}};
}

Json saft_exportar_compras(EstadoApp& estado, const rpc::saft::SaftIn& in) {
  const PeriodoSaft p = periodo_saft(estado, in);
  return gravar_saft(estado.pasta_exportacao, nome_ficheiro_saft("AQUISICAO_", p.nif, p.de, p.ate),
                     [&](std::ostream& os) { return escrever_saft_compras(estado.pool, p, os); });
}

}  // namespace mercalo::saft

namespace mercalo::rpc {

void metodos_saft_compras(Tabela& t) {
  t.adicionar("saft.exportarCompras", com_registo(&::mercalo::saft::saft_exportar_compras));
}

}  // namespace mercalo::rpc

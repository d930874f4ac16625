// The sales file, written as it is read: each group of documents is read
// once (its count and totals come first in the file), then each document
// costs one query for its lines and, for invoices and receipts, one for its
// payments and one for its withholdings. The functions that write one
// document also make its digest for the audit log (resumo_saft_do_documento).
#include "services/saft/vendas.h"

#include <set>
#include <string>
#include <vector>

#include "core/erro.h"
#include "rpc/tabela.h"
#include "services/documentos/emissao/textos.h"
#include "services/saft/escrita.h"
#include "services/saft/resumo.h"

namespace mercalo::saft {

namespace {

struct DocSaft {
  int64_t id = 0;
  std::string tipo_codigo, numero_doc, estado, data_emissao, data_hora;
  int64_t ent = 1;
  std::string login;
  int64_t total_liquido = 0, total_iva = 0, total = 0;
  std::string hash;
  std::optional<std::string> origem, observacoes, motivo_anulacao, motivo, transporte;
  std::string fonte;
  std::optional<std::string> hash_versao;
  std::optional<int64_t> origem_id;
  std::optional<std::string> origem_tipo, origem_data;
  std::string moeda;
  double cambio = 1;
  std::optional<int64_t> total_moeda;
  int64_t utilizador_id = 0;
};

// The types of each group of the file.
constexpr std::string_view kTiposFacturas = "'FT','FR','NC','ND','AF'";
constexpr std::string_view kTiposGuias = "'GT'";
constexpr std::string_view kTiposTrabalho = "'PP','OR','NE'";
constexpr std::string_view kTiposRecibos = "'RC'";

// The one statement of every document read: only the condition changes.
std::string consulta_saft(std::string_view condicao) {
  return "SELECT d.id, d.tipo_codigo, d.numero_doc, d.estado, d.data_emissao, d.data_hora, "
         "COALESCE(d.entidade_id, 1) AS ent, u.login, d.total_liquido, d.total_iva, d.total, d.hash, "
         "o.numero_doc AS origem, d.observacoes, d.motivo_anulacao, d.motivo, d.transporte, d.origem AS fonte, "
         "d.hash_versao, o.id, o.tipo_codigo, o.data_emissao, d.moeda, d.cambio, d.total_moeda, d.utilizador_id "
         "FROM documentos d JOIN utilizadores u ON u.id = d.utilizador_id "
         "LEFT JOIN documentos o ON o.id = d.doc_origem_id LEFT JOIN entidades e ON e.id = d.entidade_id "
         "WHERE " +
         std::string(condicao);
}

std::string consulta_grupo_saft(std::string_view tipos) {
  return consulta_saft("d.tipo_codigo IN (" + std::string(tipos) +
                       ") AND d.data_emissao BETWEEN ?1 AND ?2 AND d.importado = 0 AND (?3 = 0 OR e.estado = 1) "
                       "ORDER BY d.tipo_codigo, d.serie, d.numero");
}

DocSaft ler_doc_saft(const db::Instrucao& st) {
  DocSaft d;
  d.id = st.inteiro(0);
  d.tipo_codigo = st.texto(1);
  d.numero_doc = st.texto(2);
  d.estado = st.texto(3);
  d.data_emissao = st.texto(4);
  d.data_hora = st.texto(5);
  d.ent = st.inteiro(6);
  d.login = st.texto(7);
  d.total_liquido = st.inteiro(8);
  d.total_iva = st.inteiro(9);
  d.total = st.inteiro(10);
  d.hash = st.texto(11);
  d.origem = st.texto_opt(12);
  d.observacoes = st.texto_opt(13);
  d.motivo_anulacao = st.texto_opt(14);
  d.motivo = st.texto_opt(15);
  d.transporte = st.texto_opt(16);
  d.fonte = st.texto_opt(17).value_or("");
  d.hash_versao = st.texto_opt(18);
  d.origem_id = st.inteiro_opt(19);
  d.origem_tipo = st.texto_opt(20);
  d.origem_data = st.texto_opt(21);
  d.moeda = st.texto(22);
  d.cambio = st.real(23);
  d.total_moeda = st.inteiro_opt(24);
  d.utilizador_id = st.inteiro(25);
  return d;
}

// Each document of a group in turn, in the file's order: only the one being
// written is in memory, whatever the month's size.
template <class F>
void percorrer_saft(db::Executor& c, std::string_view tipos, const PeriodoSaft& p, int variante, F&& f) {
  auto st = c.consultar(consulta_grupo_saft(tipos), {p.de, p.ate, variante});
  while (st.passo()) {
    const DocSaft d = ler_doc_saft(st);
    f(d);
  }
}

// "A" cancelled, "F" invoiced, "N" anything else.
std::string estado_saft(const DocSaft& d) {
  if (d.estado == "A" || d.estado == "F") return d.estado;
  return "N";
}

// A group of documents read twice from the export's one snapshot: first
// what the section's header needs (how many, the totals, the customers),
// then one document at a time as it is written.
struct GrupoSaft {
  std::string tipos;
  size_t quantos = 0;
  int64_t liquido_nc = 0;   // net of the notes in status N (debit)
  int64_t liquido = 0;      // net of the other documents in status N (credit)
  int64_t total = 0;        // gross of every document in status N

  GrupoSaft(db::Executor& c, std::string_view tipos_, const PeriodoSaft& p, int variante, std::set<int64_t>& clientes)
      : tipos(tipos_) {
    percorrer_saft(c, tipos, p, variante, [&](const DocSaft& d) {
      ++quantos;
      clientes.insert(d.ent);
      if (estado_saft(d) != "N") return;
      (d.tipo_codigo == "NC" ? liquido_nc : liquido) += d.total_liquido;
      total += d.total;
    });
  }
};

// The document signature; "0" for a document without one (the schema
// refuses an empty Hash).
std::string hash_saft(const DocSaft& d) { return d.hash.empty() ? "0" : d.hash; }

// The codes the schema takes for a payment mechanism; any other code of
// this installation is written as "OU" (others).
std::string mecanismo_saft(const std::string& modo) {
  static const std::set<std::string> validos = {"CC", "CD", "CH", "CI", "CO", "CS",
                                                "DE", "MB", "NU", "OU", "PR", "TB"};
  return validos.count(modo) ? modo : "OU";
}

// Whether a document carries OrderReferences to the document it was made
// from: an invoice made from a pro-forma, quotation or order, or a transport
// note made from an order. Credit and debit notes refer by References.
bool tem_referencia_encomenda(const DocSaft& d) {
  if (!d.origem_id || !d.origem_tipo || !d.origem) return false;
  const std::string& o = *d.origem_tipo;
  if (d.tipo_codigo == "GT") return o == "NE";
  if (d.tipo_codigo == "NC" || d.tipo_codigo == "ND") return false;
  return o == "PP" || o == "OR" || o == "NE";
}

struct OpcoesLinhaSaft {
  bool debito = false;         // DebitAmount instead of CreditAmount
  bool data_imposto = true;    // TaxPointDate
};

void linhas_saft(EscritaSaft& x, db::Executor& c, const DocSaft& d, OpcoesLinhaSaft o) {
  // What the origin's lines hold, so a line that came from it is known.
  std::set<int64_t> artigos_origem;
  std::set<std::string> referencias_origem;
  const bool encomenda = tem_referencia_encomenda(d);
  if (encomenda) {
    auto so = c.consultar("SELECT artigo_id, referencia FROM documento_linhas WHERE documento_id = ?", {*d.origem_id});
    while (so.passo()) {
      if (auto a = so.inteiro_opt(0)) artigos_origem.insert(*a);
      referencias_origem.insert(so.texto(1));
    }
  }
  auto st = c.consultar(
      "SELECT l.linha, COALESCE(a.referencia, l.referencia), l.descricao, l.quantidade, l.unidade, l.valor_liquido, "
      "l.valor_desconto, COALESCE(t.codigo, 'NOR'), l.taxa_iva_pct, l.motivo_isencao, m.descricao, l.artigo_id, "
      "l.referencia FROM documento_linhas l LEFT JOIN artigos a ON a.id = l.artigo_id "
      "LEFT JOIN taxas_iva t ON t.id = l.taxa_iva_id LEFT JOIN motivos_isencao m ON m.codigo = l.motivo_isencao "
      "WHERE l.documento_id = ? ORDER BY l.linha",
      {d.id});
  while (st.passo()) {
    const double quantidade = st.real(3);
    const int64_t liquido = st.inteiro(5);
    const double preco = quantidade > 0 ? double(liquido) / 100.0 / quantidade : 0.0;
    const std::string descricao = ou_desconhecido(st.texto(2), "Artigo");
    const auto artigo = st.inteiro_opt(11);
    x.linha(8, "<Line>");
    x.elemento(10, "LineNumber", std::to_string(st.inteiro(0)));
    if (encomenda) {
      if (artigo ? artigos_origem.count(*artigo) > 0 : referencias_origem.count(st.texto(12)) > 0) {
        x.linha(10, "<OrderReferences>");
        x.elemento(12, "OriginatingON", *d.origem, 60);
        x.elemento(12, "OrderDate", d.origem_data.value_or(d.data_emissao));
        x.linha(10, "</OrderReferences>");
      }
    }
    // The article's code can be changed in the catalogue: the digest keeps
    // the article the line names (or the line's own code without one).
    x.elemento_mutavel(10, "ProductCode", st.texto(1), 60, artigo ? "#" + std::to_string(*artigo) : st.texto(12));
    x.elemento(10, "ProductDescription", descricao, 200);
    x.elemento(10, "Quantity", emissao::decimal_texto(quantidade));
    x.elemento(10, "UnitOfMeasure", ou_desconhecido(st.texto_opt(4), "UN"), 20);
    x.elemento(10, "UnitPrice", seis_casas_saft(preco));
    if (o.data_imposto) x.elemento(10, "TaxPointDate", d.data_emissao);
    if (d.tipo_codigo == "NC" && d.origem) {
      std::string razao = d.motivo && !d.motivo->empty()             ? *d.motivo
                          : d.observacoes && !d.observacoes->empty() ? *d.observacoes
                                                                     : "Devolução / rectificação";
      x.linha(10, "<References>");
      x.elemento(12, "Reference", *d.origem, 60);
      x.elemento(12, "Reason", razao, 50);
      x.linha(10, "</References>");
    }
    x.elemento(10, "Description", descricao, 200);
    x.elemento(10, o.debito ? "DebitAmount" : "CreditAmount", montante_saft(liquido));
    const double pct = st.real(8);
    x.linha(10, "<Tax>");
    x.elemento(12, "TaxType", "IVA");
    x.elemento(12, "TaxCountryRegion", "AO");
    x.elemento(12, "TaxCode", st.texto(7), 10);
    x.elemento(12, "TaxPercentage", percentagem_saft(pct));
    x.linha(10, "</Tax>");
    if (pct == 0) {
      x.elemento(10, "TaxExemptionReason", ou_desconhecido(st.texto_opt(10), "Isento"), 60);
      x.elemento(10, "TaxExemptionCode", ou_desconhecido(st.texto_opt(9), "M00"));
    }
    x.elemento(10, "SettlementAmount", montante_saft(st.inteiro(6)));
    x.linha(8, "</Line>");
  }
}

// The user's login can be changed: the digest keeps the user's id.
void utilizador_saft(EscritaSaft& x, int indent, const DocSaft& d) {
  x.elemento_mutavel(indent, "SourceID", d.login, 30, std::to_string(d.utilizador_id));
}

// The status, its date and a cancellation's reason change when the document
// is cancelled or invoiced (the ANULAR audit row answers for that): the
// digest keeps none of them.
void estado_documento_saft(EscritaSaft& x, std::string_view elemento, const DocSaft& d, std::string_view fonte) {
  const std::string estado = estado_saft(d);
  x.linha(8, "<DocumentStatus>");
  x.elemento_mutavel(10, elemento, estado, 0, std::nullopt);
  x.elemento_mutavel(10, std::string(elemento) + "Date", d.data_hora, 0, std::nullopt);
  if (estado == "A")
    x.elemento_mutavel(10, "Reason", ou_desconhecido(d.motivo_anulacao, "Anulado"), 50, std::nullopt);
  utilizador_saft(x, 10, d);
  x.elemento(10, fonte, d.fonte == "I" || d.fonte == "M" || d.fonte == "P" ? d.fonte : "P");
  x.linha(8, "</DocumentStatus>");
}

void totais_documento_saft(EscritaSaft& x, db::Executor& c, const DocSaft& d, bool com_pagamentos) {
  x.linha(8, "<DocumentTotals>");
  x.elemento(10, "TaxPayable", montante_saft(d.total_iva));
  x.elemento(10, "NetTotal", montante_saft(d.total_liquido));
  x.elemento(10, "GrossTotal", montante_saft(d.total));
  moeda_saft(x, d.moeda, d.total_moeda, d.cambio);
  if (com_pagamentos) {
    auto st = c.consultar(
        "SELECT modo_codigo, valor FROM documento_pagamentos WHERE documento_id = ? AND valor > 0 ORDER BY id", {d.id});
    while (st.passo()) {
      x.linha(10, "<Payment>");
      x.elemento(12, "PaymentMechanism", mecanismo_saft(st.texto(0)));
      x.elemento(12, "PaymentAmount", montante_saft(st.inteiro(1)));
      x.elemento(12, "PaymentDate", d.data_emissao);
      x.linha(10, "</Payment>");
    }
  }
  x.linha(8, "</DocumentTotals>");
}

// Hash, HashControl and Period, in this order in every document kind. The
// HashControl of a document without a key version depends on the export's
// certification number: the digest keeps the key version alone.
void assinatura_saft(EscritaSaft& x, const DocSaft& d, const std::string& controlo) {
  x.elemento(8, "Hash", hash_saft(d), 172);
  x.elemento_mutavel(8, "HashControl", d.hash_versao && !d.hash_versao->empty() ? *d.hash_versao : controlo, 70,
                     d.hash_versao.value_or(""));
  x.elemento(8, "Period", periodo_mes_saft(d.data_emissao));
}

// The products the period's documents name: their articles, and the codes
// of lines whose article no longer exists (so every line's ProductCode is
// in the list).
void produtos_saft(EscritaSaft& x, db::Executor& c, const PeriodoSaft& p, int variante) {
  auto st = c.consultar(
      "SELECT DISTINCT a.tipo, a.referencia, a.descricao, a.codigo_barras, f.descricao AS familia "
      "FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id JOIN artigos a ON a.id = l.artigo_id "
      "LEFT JOIN familias f ON f.id = a.familia_id LEFT JOIN entidades e ON e.id = d.entidade_id "
      "WHERE d.tipo_codigo IN ('FT','FR','NC','ND','AF','GT','PP','OR','NE') AND d.importado = 0 "
      "AND d.data_emissao BETWEEN ?1 AND ?2 AND (?3 = 0 OR e.estado = 1) "
      "UNION "
      "SELECT 'P', l.referencia, MIN(l.descricao), NULL, NULL "
      "FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id "
      "LEFT JOIN artigos a ON a.id = l.artigo_id LEFT JOIN entidades e ON e.id = d.entidade_id "
      "WHERE a.id IS NULL AND l.referencia NOT IN (SELECT referencia FROM artigos) "
      "AND d.tipo_codigo IN ('FT','FR','NC','ND','AF','GT','PP','OR','NE') AND d.importado = 0 "
      "AND d.data_emissao BETWEEN ?1 AND ?2 AND (?3 = 0 OR e.estado = 1) GROUP BY l.referencia "
      "ORDER BY 2",
      {p.de, p.ate, variante});
  while (st.passo()) {
    static const std::set<std::string> tipos = {"P", "S", "O", "E", "I"};
    const std::string tipo = st.texto(0);
    const std::string referencia = st.texto(1);
    x.linha(4, "<Product>");
    x.elemento(6, "ProductType", tipos.count(tipo) ? tipo : "P");
    x.elemento(6, "ProductCode", referencia, 60);
    if (auto familia = st.texto_opt(4); familia && !familia->empty()) x.elemento(6, "ProductGroup", *familia, 50);
    x.elemento(6, "ProductDescription", ou_desconhecido(st.texto_opt(2), "Artigo"), 200);
    auto barras = st.texto_opt(3);
    x.elemento(6, "ProductNumberCode", barras && !barras->empty() ? *barras : referencia, 60);
    x.linha(4, "</Product>");
  }
}

// A place of the transport text ("descarga_local", "carga_local"), or "".
std::string texto_transporte_saft(const std::optional<Json>& t, const char* chave) {
  if (!t || !t->is_object()) return "";
  auto it = t->find(chave);
  return it != t->end() && it->is_string() ? it->get<std::string>() : "";
}

void ponto_envio_saft(EscritaSaft& x, std::string_view tag, const std::string& lugar) {
  x.linha(8, "<" + std::string(tag) + ">");
  x.linha(10, "<Address>");
  x.elemento(12, "AddressDetail", lugar.empty() ? "Desconhecido" : lugar, 250);
  x.elemento(12, "City", "Desconhecido");
  x.elemento(12, "Country", "AO");
  x.linha(10, "</Address>");
  x.linha(8, "</" + std::string(tag) + ">");
}

void factura_saft(EscritaSaft& x, db::Executor& c, const DocSaft& d, const std::string& controlo) {
  x.linha(6, "<Invoice>");
  x.elemento(8, "InvoiceNo", d.numero_doc, 60);
  estado_documento_saft(x, "InvoiceStatus", d, "SourceBilling");
  assinatura_saft(x, d, controlo);
  x.elemento(8, "InvoiceDate", d.data_emissao);
  x.elemento(8, "InvoiceType", d.tipo_codigo);
  x.linha(8, "<SpecialRegimes>");
  x.elemento(10, "SelfBillingIndicator", d.tipo_codigo == "AF" ? "1" : "0");
  x.elemento(10, "CashVATSchemeIndicator", "0");
  x.elemento(10, "ThirdPartiesBillingIndicator", "0");
  x.linha(8, "</SpecialRegimes>");
  utilizador_saft(x, 8, d);
  x.elemento(8, "SystemEntryDate", d.data_hora);
  x.elemento(8, "CustomerID", std::to_string(d.ent));
  linhas_saft(x, c, d, {d.tipo_codigo == "NC", true});
  totais_documento_saft(x, c, d, true);
  retencoes_saft(x, c, d.id);
  x.linha(6, "</Invoice>");
}

void facturas_saft(EscritaSaft& x, db::Executor& c, const GrupoSaft& g, const PeriodoSaft& p, int variante,
                   const std::string& controlo) {
  x.linha(4, "<SalesInvoices>");
  totais_seccao_saft(x, g.quantos, g.liquido_nc, g.liquido);
  percorrer_saft(c, g.tipos, p, variante, [&](const DocSaft& d) { factura_saft(x, c, d, controlo); });
  x.linha(4, "</SalesInvoices>");
}

void guia_saft(EscritaSaft& x, db::Executor& c, const DocSaft& d, const std::string& controlo) {
  const auto transporte = emissao::json_de_texto(d.transporte);
  x.linha(6, "<StockMovement>");
  x.elemento(8, "DocumentNumber", d.numero_doc, 60);
  estado_documento_saft(x, "MovementStatus", d, "SourceBilling");
  assinatura_saft(x, d, controlo);
  x.elemento(8, "MovementDate", d.data_emissao);
  x.elemento(8, "MovementType", "GT");
  x.elemento(8, "SystemEntryDate", d.data_hora);
  x.elemento(8, "CustomerID", std::to_string(d.ent));
  utilizador_saft(x, 8, d);
  ponto_envio_saft(x, "ShipTo", texto_transporte_saft(transporte, "descarga_local"));
  ponto_envio_saft(x, "ShipFrom", texto_transporte_saft(transporte, "carga_local"));
  const std::string carga = texto_transporte_saft(transporte, "carga_data");
  x.elemento(8, "MovementStartTime", carga.size() >= 16 ? carga : d.data_hora);
  linhas_saft(x, c, d, {false, false});
  totais_documento_saft(x, c, d, false);
  x.linha(6, "</StockMovement>");
}

void guias_saft(EscritaSaft& x, db::Executor& c, const GrupoSaft& g, const PeriodoSaft& p, int variante,
                const std::string& controlo) {
  if (g.quantos == 0) return;
  auto st = c.consultar(
      "SELECT COUNT(*), COALESCE(SUM(l.quantidade), 0.0) FROM documento_linhas l "
      "JOIN documentos d ON d.id = l.documento_id LEFT JOIN entidades e ON e.id = d.entidade_id "
      "WHERE d.tipo_codigo = 'GT' AND d.estado <> 'A' AND d.importado = 0 AND d.data_emissao BETWEEN ?1 AND ?2 "
      "AND (?3 = 0 OR e.estado = 1)",
      {p.de, p.ate, variante});
  st.passo();
  x.linha(4, "<MovementOfGoods>");
  x.elemento(6, "NumberOfMovementLines", std::to_string(st.inteiro(0)));
  x.elemento(6, "TotalQuantityIssued", emissao::decimal_texto(st.real(1)));
  percorrer_saft(c, g.tipos, p, variante, [&](const DocSaft& d) { guia_saft(x, c, d, controlo); });
  x.linha(4, "</MovementOfGoods>");
}

void documento_trabalho_saft(EscritaSaft& x, db::Executor& c, const DocSaft& d, const std::string& controlo) {
  x.linha(6, "<WorkDocument>");
  x.elemento(8, "DocumentNumber", d.numero_doc, 60);
  estado_documento_saft(x, "WorkStatus", d, "SourceBilling");
  assinatura_saft(x, d, controlo);
  x.elemento(8, "WorkDate", d.data_emissao);
  x.elemento(8, "WorkType", d.tipo_codigo);
  utilizador_saft(x, 8, d);
  x.elemento(8, "SystemEntryDate", d.data_hora);
  x.elemento(8, "CustomerID", std::to_string(d.ent));
  linhas_saft(x, c, d, {false, true});
  totais_documento_saft(x, c, d, false);
  x.linha(6, "</WorkDocument>");
}

void trabalho_saft(EscritaSaft& x, db::Executor& c, const GrupoSaft& g, const PeriodoSaft& p, int variante,
                   const std::string& controlo) {
  // Only documents in status N count: an invoiced pro-forma (F) is in its
  // invoice already, a cancelled one (A) in nothing.
  x.linha(4, "<WorkingDocuments>");
  totais_seccao_saft(x, g.quantos, 0, g.liquido);
  percorrer_saft(c, g.tipos, p, variante, [&](const DocSaft& d) { documento_trabalho_saft(x, c, d, controlo); });
  x.linha(4, "</WorkingDocuments>");
}

void recibo_saft(EscritaSaft& x, db::Executor& c, const DocSaft& d, const std::string&) {
  x.linha(6, "<Payment>");
  x.elemento(8, "PaymentRefNo", d.numero_doc, 60);
  x.elemento(8, "Period", periodo_mes_saft(d.data_emissao));
  x.elemento(8, "TransactionDate", d.data_emissao);
  x.elemento(8, "PaymentType", "RC");
  estado_documento_saft(x, "PaymentStatus", d, "SourcePayment");
  auto pg = c.consultar("SELECT modo_codigo, valor FROM documento_pagamentos WHERE documento_id = ?", {d.id});
  while (pg.passo()) {
    x.linha(8, "<PaymentMethod>");
    x.elemento(10, "PaymentMechanism", mecanismo_saft(pg.texto(0)));
    x.elemento(10, "PaymentAmount", montante_saft(pg.inteiro(1)));
    x.elemento(10, "PaymentDate", d.data_emissao);
    x.linha(8, "</PaymentMethod>");
  }
  utilizador_saft(x, 8, d);
  x.elemento(8, "SystemEntryDate", d.data_hora);
  x.elemento(8, "CustomerID", std::to_string(d.ent));
  auto ln = c.consultar(
      "SELECT r.valor, o.numero_doc, o.data_emissao FROM recibo_documentos r JOIN documentos o "
      "ON o.id = r.documento_id WHERE r.recibo_id = ?",
      {d.id});
  for (int n = 1; ln.passo(); ++n) {
    x.linha(8, "<Line>");
    x.elemento(10, "LineNumber", std::to_string(n));
    x.linha(10, "<SourceDocumentID>");
    x.elemento(12, "OriginatingON", ln.texto(1), 60);
    x.elemento(12, "InvoiceDate", ln.texto(2));
    x.linha(10, "</SourceDocumentID>");
    x.elemento(10, "CreditAmount", montante_saft(ln.inteiro(0)));
    x.linha(8, "</Line>");
  }
  x.linha(8, "<DocumentTotals>");
  x.elemento(10, "TaxPayable", "0.00");
  x.elemento(10, "NetTotal", montante_saft(d.total));
  x.elemento(10, "GrossTotal", montante_saft(d.total));
  moeda_saft(x, d.moeda, d.total_moeda, d.cambio);
  x.linha(8, "</DocumentTotals>");
  retencoes_saft(x, c, d.id);
  x.linha(6, "</Payment>");
}

void recibos_saft(EscritaSaft& x, db::Executor& c, const GrupoSaft& g, const PeriodoSaft& p, int variante) {
  x.linha(4, "<Payments>");
  totais_seccao_saft(x, g.quantos, 0, g.total);
  percorrer_saft(c, g.tipos, p, variante, [&](const DocSaft& d) { recibo_saft(x, c, d, ""); });
  x.linha(4, "</Payments>");
}

using EscritaDocumento = void (*)(EscritaSaft&, db::Executor&, const DocSaft&, const std::string&);

// The function that writes a document of the type in the file; none for a
// type the file does not hold.
EscritaDocumento escrita_do_tipo(std::string_view tipo) {
  const std::string entre_aspas = "'" + std::string(tipo) + "'";
  for (const auto& [tipos, escrever] : {std::pair{kTiposFacturas, &factura_saft}, std::pair{kTiposGuias, &guia_saft},
                                        std::pair{kTiposTrabalho, &documento_trabalho_saft},
                                        std::pair{kTiposRecibos, &recibo_saft}})
    if (tipos.find(entre_aspas) != std::string_view::npos) return escrever;
  return nullptr;
}

}  // namespace

std::optional<std::string> resumo_saft_do_documento(db::Executor& c, int64_t id, std::string_view tipo) {
  const EscritaDocumento escrever = escrita_do_tipo(tipo);
  if (!escrever) return std::nullopt;
  static const std::string consulta = consulta_saft("d.id = ?1");
  std::optional<DocSaft> d;
  {
    auto st = c.consultar(consulta, {id});
    if (!st.passo()) return std::nullopt;
    d = ler_doc_saft(st);
  }
  if (d->tipo_codigo != tipo) return std::nullopt;
  ResumoSaft resumo;
  EscritaSaft x(resumo);
  escrever(x, c, *d, "");
  return resumo.texto();
}

Json escrever_saft_vendas(const db::Pool& pool, const PeriodoSaft& p, VarianteSaft variante, std::ostream& destino) {
  const int v = static_cast<int>(variante);
  db::Leitura c(pool.obter());  // one snapshot: counts and totals agree with the documents written
  db::SemMapaDeMemoria sem_mapa(c);  // the month is read twice, page by page
  const std::string controlo = controlo_hash_saft(p);
  std::set<int64_t> clientes;
  const GrupoSaft facturas(c, kTiposFacturas, p, v, clientes);
  const GrupoSaft guias(c, kTiposGuias, p, v, clientes);
  const GrupoSaft trabalho(c, kTiposTrabalho, p, v, clientes);
  const GrupoSaft recibos(c, kTiposRecibos, p, v, clientes);

  EscritaSaft x(destino);
  iniciar_ficheiro_saft(x);
  cabecalho_saft(x, p, variante == VarianteSaft::Estado ? "E" : "F");
  x.linha(2, "<MasterFiles>");
  for (int64_t id : clientes) entidade_saft(x, c, id, false, false);
  produtos_saft(x, c, p, v);
  tabela_iva_saft(x, c);
  x.linha(2, "</MasterFiles>");
  x.linha(2, "<SourceDocuments>");
  facturas_saft(x, c, facturas, p, v, controlo);
  guias_saft(x, c, guias, p, v, controlo);
  trabalho_saft(x, c, trabalho, p, v, controlo);
  recibos_saft(x, c, recibos, p, v);
  x.linha(2, "</SourceDocuments>");
  x.linha(0, "</AuditFile>");
  x.terminar();
  return {{"facturas", facturas.quantos},
          {"documentos_trabalho", trabalho.quantos},
          {"guias", guias.quantos},
          {"recibos", recibos.quantos},
          {"bytes", x.bytes()}};
}

namespace {

Json exportar_vendas_saft(EstadoApp& estado, const rpc::saft::SaftIn& in, VarianteSaft variante) {
  const PeriodoSaft p = periodo_saft(estado, in);
  const std::string nome =
      nome_ficheiro_saft(variante == VarianteSaft::Estado ? "ESTADO_" : "", p.nif, p.de, p.ate);
  return gravar_saft(estado.pasta_exportacao, nome,
                     [&](std::ostream& os) { return escrever_saft_vendas(estado.pool, p, variante, os); });
}

}  // namespace

Json saft_exportar(EstadoApp& estado, const rpc::saft::SaftIn& in) {
  return exportar_vendas_saft(estado, in, VarianteSaft::Normal);
}

Json saft_exportar_estado(EstadoApp& estado, const rpc::saft::SaftIn& in) {
  return exportar_vendas_saft(estado, in, VarianteSaft::Estado);
}

}  // namespace mercalo::saft

namespace mercalo::rpc {

void metodos_saft_vendas(Tabela& t) {
  t.adicionar("saft.exportar", com_registo(&::mercalo::saft::saft_exportar));
  t.adicionar("saft.exportarEstado", com_registo(&::mercalo::saft::saft_exportar_estado));
}

}  // namespace mercalo::rpc

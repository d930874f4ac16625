/*
 * Builds the accounting journal of a period from its documents, with a trial balance and totals.
 * Documents and payments are read in one snapshot and matched by document id;
 * movimentos_do_documento then turns each document into debit and credit entries according to its
 * group and class. Each entry is added to the totals and to its account's sums, and is written at
 * once to the answer's text. Entries point to account codes inside the account map, which must
 * therefore outlive them.
 */
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/erro.h"
#include "core/json_texto.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "rpc/tabela.h"
#include "services/contabilidade/contabilidade.h"
#include "services/documentos/emissao/pagamentos.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// The documents of a period that reach the journal: not cancelled, not
// imported history, of the four classes that move accounts. The payments of
// the same documents come from one query, each document's in row order; both
// walk the documents in the order of the date index, so neither sorts.
constexpr const char* kDocumentosDoDiario =
    "SELECT d.id, d.numero_doc, d.data_emissao, d.entidade_nome, d.entidade_nif, d.total, d.total_liquido, "
    "d.total_iva, d.total_retencao, t.grupo, t.classe, t.credito, t.pago_no_acto, "
    "COALESCE((SELECT SUM(l.valor_liquido) FROM documento_linhas l JOIN artigos a ON a.id = l.artigo_id "
    "WHERE l.documento_id = d.id AND a.tipo = 'S'), 0) AS servicos "
    "FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
    "WHERE d.data_emissao BETWEEN ?1 AND ?2 AND d.estado <> 'A' AND d.importado = 0 "
    "AND t.classe IN ('VENDA', 'RECIBO', 'COMPRA', 'PAGAMENTO') "
    "ORDER BY d.data_emissao, d.id";
// The period, state and class conditions must stay the same as in the query above: a payment left
// out here would drop its cash or bank entry and leave the document unbalanced.
constexpr const char* kPagamentosDoDiario =
    "SELECT p.documento_id, p.modo_codigo, p.valor FROM documentos d "
    "JOIN tipos_documento t ON t.codigo = d.tipo_codigo JOIN documento_pagamentos p ON p.documento_id = d.id "
    "WHERE d.data_emissao BETWEEN ?1 AND ?2 AND d.estado <> 'A' AND d.importado = 0 "
    "AND t.classe IN ('VENDA', 'RECIBO', 'COMPRA', 'PAGAMENTO') "
    "ORDER BY d.data_emissao, d.id, p.id";

// `servicos` is the net value of the lines whose article is of type 'S', a part of `total_liquido`
// and not an amount on top of it.
struct DocumentoDoDiario {
  int64_t id = 0;
  std::string numero_doc, data_emissao, entidade_nome, entidade_nif;
  int64_t total = 0, total_liquido = 0, total_iva = 0, total_retencao = 0, servicos = 0;
  std::string grupo, classe;
  bool credito = false, pago_no_acto = false;
};

// `conta` points to a code held by the account map, which saves a copy per entry. One of `debito`
// and `credito` is set and the other stays 0.
struct MovimentoDoDiario {
  const std::string* conta;
  int64_t debito = 0, credito = 0;
  std::string descricao;
};

// The entries of one document, in the order the journal shows them. `troca`
// swaps the sides (credit-note types of sales and purchases).
class LancamentosDoDocumento {
 public:
  // Only a reference to the map is kept, so the map must outlive this object and the entries it
  // makes.
  LancamentosDoDocumento(const MapaContas& contas, bool troca) : contas_(contas), troca_(troca) {}

  // The swap is settled here and in `credito`, so callers describe a normal sale or purchase and a
  // credit note comes out reversed: with `troca` set, a debit of 500 is stored as a credit of 500.
  void debito(const std::string& conta, int64_t valor, std::string descricao) {
    lancar(conta, valor, troca_, std::move(descricao));
  }
  void credito(const std::string& conta, int64_t valor, std::string descricao) {
    lancar(conta, valor, !troca_, std::move(descricao));
  }
  // The role must be in the map, since a miss is not tested.
  void debito_papel(const char* papel, int64_t valor, std::string descricao) {
    debito(contas_.find(papel)->second, valor, std::move(descricao));
  }
  void credito_papel(const char* papel, int64_t valor, std::string descricao) {
    credito(contas_.find(papel)->second, valor, std::move(descricao));
  }
  std::vector<MovimentoDoDiario>& movimentos() { return movimentos_; }

 private:
  void lancar(const std::string& conta, int64_t valor, bool a_credito, std::string descricao) {
    // Zero amounts leave no entry, so callers need not test for a document without tax or without
    // services. Negative amounts are kept on the side they were given.
    if (valor == 0) return;
    MovimentoDoDiario m{&conta, 0, 0, std::move(descricao)};
    (a_credito ? m.credito : m.debito) = valor;
    movimentos_.push_back(std::move(m));
  }
  const MapaContas& contas_;
  bool troca_;
  std::vector<MovimentoDoDiario> movimentos_;
};

// For a sale on credit of 114000 with 100000 net, 30000 of it services, 14000 tax and 6500
// withheld, the debits are 107500 to clients and 6500 to withholdings. The credits are 70000
// products, 30000 services and 14000 tax. Both sides add up to 114000.
std::vector<MovimentoDoDiario> movimentos_do_documento(const MapaContas& contas, const DocumentoDoDiario& d,
                                               const std::vector<emissao::LinhaPagamento>& pagamentos) {
  const std::string& nome = d.entidade_nome;
  if (d.grupo == "VENDAS" && d.classe == "VENDA") {
    LancamentosDoDocumento l(contas, d.credito);
    // A sale paid on the spot debits the accounts of its payments and never touches the client
    // account. A credit note goes through the client account even if its type is paid on the spot.
    if (!d.pago_no_acto || d.credito) {
      l.debito_papel("clientes", d.total - d.total_retencao, nome);
    } else {
      for (const auto& p : pagamentos) l.debito(conta_do_modo(contas, p.modo), p.valor, nome);
    }
    if (d.total_retencao > 0) l.debito_papel("retencoes_clientes", d.total_retencao, "Retenção na fonte");
    // Products are what remains after services, so lines without an article are counted here too.
    l.credito_papel("vendas_produtos", d.total_liquido - d.servicos, "Vendas");
    l.credito_papel("vendas_servicos", d.servicos, "Prestações de serviços");
    l.credito_papel("iva_liquidado", d.total_iva, "IVA liquidado");
    // `movimentos` returns a reference to a member, so without the move the whole list would be
    // copied.
    return std::move(l.movimentos());
  }
  if (d.grupo == "VENDAS" && d.classe == "RECIBO") {
    LancamentosDoDocumento l(contas, false);
    // "CS" payments get no cash or bank entry, and the amount from valor_compensado comes off the
    // client side below. Both must cover the same amount for the receipt to balance.
    for (const auto& p : pagamentos)
      if (p.modo != "CS") l.debito(conta_do_modo(contas, p.modo), p.valor, nome);
    l.credito_papel("clientes", d.total - emissao::valor_compensado(pagamentos), nome);
    return std::move(l.movimentos());
  }
  // The mirror of a sale: net and tax are debited, and the supplier is credited with the total
  // less what is withheld. With 114000 in total and 6500 withheld, the supplier gets 107500 and
  // withholdings 6500. The client side of a sale can be replaced by payments, but here the
  // supplier account is used in every case.
  if (d.grupo == "COMPRAS" && d.classe == "COMPRA") {
    LancamentosDoDocumento l(contas, d.credito);
    l.debito_papel("compras", d.total_liquido, "Compras");
    l.debito_papel("iva_dedutivel", d.total_iva, "IVA dedutível");
    if (d.total_retencao > 0) l.credito_papel("retencoes_fornecedores", d.total_retencao, "Retenção na fonte");
    l.credito_papel("fornecedores", d.total - d.total_retencao, nome);
    return std::move(l.movimentos());
  }
  // The mirror of a receipt: the supplier's debt is debited and the paying accounts are credited,
  // with "CS" left out of both sides in the same way.
  if (d.grupo == "COMPRAS" && d.classe == "PAGAMENTO") {
    LancamentosDoDocumento l(contas, false);
    l.debito_papel("fornecedores", d.total - emissao::valor_compensado(pagamentos), nome);
    for (const auto& p : pagamentos)
      if (p.modo != "CS") l.credito(conta_do_modo(contas, p.modo), p.valor, nome);
    return std::move(l.movimentos());
  }
  // The queries filter by class but not by group, so a pair matched by no branch, such as "VENDAS"
  // with "PAGAMENTO", adds no entries.
  return {};
}

struct TotaisDaContaDoDiario {
  int64_t debito = 0, credito = 0;
};

// One entry of the journal appended as the text of its JSON object (members
// in key order, as json_compacto writes them).
void escrever_movimento(std::string& saida, const DocumentoDoDiario& d, std::string_view diario,
                        const MovimentoDoDiario& m) {
  // The braces, commas and member names are written by hand, so a new member has to go in at its
  // alphabetical place to keep the order.
  saida += "{\"conta\":";
  escrever_texto_json(saida, *m.conta);
  saida += ",\"credito\":";
  escrever_inteiro_json(saida, m.credito);
  saida += ",\"data\":";
  escrever_texto_json(saida, d.data_emissao);
  saida += ",\"debito\":";
  escrever_inteiro_json(saida, m.debito);
  saida += ",\"descricao\":";
  escrever_texto_json(saida, m.descricao);
  saida += ",\"diario\":";
  escrever_texto_json(saida, diario);
  saida += ",\"documento\":";
  escrever_texto_json(saida, d.numero_doc);
  saida += ",\"nif\":";
  escrever_texto_json(saida, d.entidade_nif);
  saida += '}';
}

}  // namespace

RespostaJson contabilidade_lancamentos(EstadoApp& estado, const rpc::contabilidade::LancamentosIn& in) {
  exigir_permissao(estado, "relatorios.ver");
  // ISO dates sort as text in date order, so the strings can be compared directly once both have
  // parsed.
  if (!ler_data_iso(in.de) || !ler_data_iso(in.ate) || in.de > in.ate) throw erro_msg("Período inválido.");

  // One snapshot for the map, the documents and their payments.
  auto leitura = db::iniciar_leitura(estado.pool);
  const MapaContas contas = ler_contas_contabilidade(leitura);

  std::vector<DocumentoDoDiario> documentos;
  {
    auto q = leitura.consultar(kDocumentosDoDiario, {in.de, in.ate});
    while (q.passo()) {
      DocumentoDoDiario d;
      d.id = q.inteiro(0);
      d.numero_doc = q.texto(1);
      d.data_emissao = q.texto(2);
      d.entidade_nome = q.texto(3);
      d.entidade_nif = q.texto(4);
      d.total = q.inteiro(5);
      d.total_liquido = q.inteiro(6);
      d.total_iva = q.inteiro(7);
      d.total_retencao = q.inteiro(8);
      d.grupo = q.texto(9);
      d.classe = q.texto(10);
      d.credito = q.inteiro(11) == 1;
      d.pago_no_acto = q.inteiro(12) == 1;
      d.servicos = q.inteiro(13);
      documentos.push_back(std::move(d));
    }
  }
  // Rows arrive in payment order within a document and are appended, so each list keeps that
  // order. The map's own order does not matter, as it is only looked up by id.
  std::unordered_map<int64_t, std::vector<emissao::LinhaPagamento>> pagamentos;
  {
    auto q = leitura.consultar(kPagamentosDoDiario, {in.de, in.ate});
    while (q.passo()) pagamentos[q.inteiro(0)].push_back({q.texto(1), q.inteiro(2)});
  }

  // A named empty list lets the choice below yield a reference in both cases, so a document's
  // payments are not copied.
  static const std::vector<emissao::LinhaPagamento> kSemPagamentos;
  // Grouped by account code and not by role, so two roles bound to the same code share one line of
  // the trial balance. The order is that of the code's bytes.
  std::map<std::string, TotaisDaContaDoDiario, std::less<>> por_conta;
  int64_t debito = 0, credito = 0;
  // The entries, one a row, go straight to the answer's text: a long month
  // builds no tree of values.
  std::string linhas = "[";
  for (const auto& d : documentos) {
    auto p = pagamentos.find(d.id);
    const std::string_view diario = d.grupo == "VENDAS" ? "Vendas" : "Compras";
    for (const auto& m : movimentos_do_documento(contas, d, p == pagamentos.end() ? kSemPagamentos : p->second)) {
      debito += m.debito;
      credito += m.credito;
      auto& t = por_conta[*m.conta];
      t.debito += m.debito;
      t.credito += m.credito;
      // The text starts as "[", so a length above 1 means an entry is already there and needs a
      // comma after it.
      if (linhas.size() > 1) linhas += ',';
      escrever_movimento(linhas, d, diario, m);
    }
  }
  linhas += ']';
  Json balancete = Json::array();
  // The balance is debit less credit: 114000 debited and 14000 credited give 100000, and an
  // account with more credit comes out negative.
  for (const auto& [conta, t] : por_conta)
    balancete.push_back({{"conta", conta}, {"credito", t.credito}, {"debito", t.debito}, {"saldo", t.debito - t.credito}});
  const Json resto = {{"ate", in.ate},         {"balancete", std::move(balancete)},
                      {"credito", credito},    {"de", in.de},
                      {"debito", debito},      {"equilibrado", debito == credito},
                      {"gerado", agora_iso()}};
  // "linhas" is the last key in order: it closes the object.
  std::string texto = json_compacto(resto);
  // Removing the closing brace reopens the object so that the entries can be added as its last
  // member. The comma is valid because `resto` always has members before it.
  texto.pop_back();
  texto += ",\"linhas\":";
  texto += linhas;
  texto += '}';
  return RespostaJson::de_texto(std::move(texto));
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_contabilidade_lancamentos(Tabela& t) {
  t.adicionar("contabilidade.lancamentos", com_registo(&servicos::contabilidade_lancamentos));
}

}  // namespace mercalo::rpc

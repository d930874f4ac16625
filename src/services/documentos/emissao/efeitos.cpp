/*
 * Writes everything that follows from a document whose row, number and signature already exist, so
 * e.documento_id, e.numeracao and e.caixa_sessao_id must be set first. Each line is inserted, and
 * its new id lets the stock movement write back the batches it touched. A credit note's total is
 * then split over its origin's debt, points, till and remaining credit, and that split is handed
 * on to the audit record. The record comes last because part of it is read back from the rows
 * stored before it. A failure part way throws, leaving the caller's transaction to undo what was
 * written.
 */
#include "services/documentos/emissao/efeitos.h"

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/texto.h"
#include "services/catalogo/fidelizacao_pontos.h"
#include "services/documentos/emissao/efeitos_stock.h"
#include "services/documentos/emissao/registo_emissao.h"
#include "services/saft/vendas.h"

namespace mercalo::emissao {

namespace {

// The entry cost of a purchase or stock entry: net value and cost share per unit.
std::optional<int64_t> custo_de_entrada(const Emissao& e, const LinhaPrecificada& l) {
  // Other types give no cost, so an entry from a credit note reaches the stock writer without one.
  if (e.tipo.classe != "COMPRA" && e.tipo.codigo != "ES") return std::nullopt;
  // With valor_liquido 10000, parte_custos 500 and quantity 4 the unit cost is 10500 / 4 = 2625.
  // The sum is turned into a double first so that the division keeps its fraction until the
  // checked conversion to cents.
  if (l.quantidade > 0)
    return centimos_verificados(double(l.parte_custos + l.valor_liquido) / l.quantidade,
                                "Custo de entrada inválido de \"" + l.descricao + "\".");
  // A zero or negative quantity cannot be divided by, so the line's own unit price stands as the
  // cost.
  return l.preco_unitario;
}

// Puts the batches a line moved into the two text columns of its row. The row must already be
// stored, since it is found by linha_id.
void gravar_lotes_da_linha(db::Executor& tx, int64_t linha_id, const std::vector<servicos::PorcaoLote>& lotes) {
  // The line INSERT names neither lote nor validade, so a line that moved no batch keeps the
  // columns' defaults.
  if (lotes.empty()) return;
  std::string nome;
  std::optional<std::string> validade;
  if (lotes.size() == 1) {
    nome = lotes[0].lote;
    validade = lotes[0].validade;
  } else {
    // Several batches share one column: each name is followed by its quantity in brackets, with
    // commas between. Their expiry dates may differ, so validade stays null.
    for (const auto& p : lotes) {
      if (!nome.empty()) nome += ", ";
      nome += p.lote + " (" + decimal_texto(p.quantidade) + ")";
    }
  }
  tx.executar("UPDATE documento_linhas SET lote = ?, validade = ? WHERE id = ?", {nome, validade, linha_id});
}

// Moves the stock of one stored line: a kit through its components, any other article by itself.
// linha_id is needed only for the second case, where batches may come back to be recorded.
void movimentar_linha(db::Executor& tx, const Emissao& e, const LinhaPrecificada& l, int64_t linha_id) {
  if (e.tipo.stock == 0) return;
  // The values fill DocumentoStock by position, so their order must follow the order of its
  // fields.
  DocumentoStock d{e.documento_id,        e.data_hora, e.tipo.stock, e.armazem_id, e.pedido.armazem_destino_id,
                   e.pedido.doc_origem_id};
  const std::string texto = e.numeracao.numero_doc + " — " + l.descricao;
  // A composite without components falls through and is treated as a plain article below.
  if (l.composto && !l.componentes.empty()) {
    // A count replaces the stock with the line's quantity, so counting kits would overwrite each
    // component's stock with a figure that ignores the pieces kept outside kits.
    if (e.tipo.stock == 3) return;
    for (const auto& c : l.componentes) {
      if (!c.controla_stock) continue;
      // Three kits holding 2 of a component move 6 of it. Components go in with controla_lote
      // false and no cost, so the returned batch list is empty and nothing is recorded on the
      // line.
      aplicar_efeito_stock(tx, d,
                           {c.artigo_id, texto, l.quantidade * c.quantidade, c.permite_negativo, false, std::nullopt,
                            std::nullopt, std::nullopt});
    }
    return;
  }
  if (!l.move_stock) return;
  auto lotes = aplicar_efeito_stock(tx, d,
                                    {l.artigo_id, texto, l.quantidade, l.permite_negativo, l.controla_lote, l.lote,
                                     l.validade, custo_de_entrada(e, l)});
  gravar_lotes_da_linha(tx, linha_id, lotes);
}

// Lines are numbered from 1 in the order of e.linhas. registo_do_emitido counts them again in the
// same way for its digest, so both loops must keep that order.
void gravar_linhas_do_documento(db::Executor& tx, const Emissao& e) {
  int64_t n = 0;
  for (const auto& l : e.linhas) {
    int64_t id = tx.inserir(
        "INSERT INTO documento_linhas (documento_id, linha, artigo_id, referencia, descricao, quantidade, unidade, "
        "preco_unitario, desconto_pct, valor_desconto, taxa_iva_id, taxa_iva_pct, motivo_isencao, valor_liquido, "
        "valor_iva, total, custo, pvp_unitario) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {e.documento_id, ++n, l.artigo_id, l.referencia, l.descricao, l.quantidade, l.unidade, l.preco_unitario,
         l.desconto_pct, l.valor_desconto, l.taxa_iva_id, l.taxa_iva_pct, l.motivo_isencao, l.valor_liquido,
         l.valor_iva, l.total, l.custo, l.pvp_unitario});
    // The movement comes after the INSERT because the batches are written back to the row by its
    // id.
    movimentar_linha(tx, e, l, id);
  }
}

// Builds the small document view that the loyalty functions take. Without an entity id it falls
// back to entity 1.
servicos::DocumentoPontos documento_pontos(const Emissao& e) {
  return {e.documento_id,  e.numeracao.numero_doc, e.data_hora, e.entidade.id.value_or(1),
          e.utilizador_id, e.totais.total};
}

// What a credit note did to its origin: the settlement it wrote, if any,
// what it refunded from the till and the money value of the loyalty points
// it gave back.
struct OrigemCreditada {
  std::optional<Liquidacao> liquidada;
  int64_t devolvido_em_caixa = 0, pontos_devolvidos = 0;
};

// A credit note settles what its origin still owes, takes back loyalty
// points, refunds an origin paid on the spot from the open till, and leaves
// the rest as credit.
OrigemCreditada creditar_origem(db::Executor& tx, const Emissao& e) {
  // The caller must have checked that e.origem is set. The parts s, p, c and resto add up to the
  // total: for a note of 10000 on an origin owing 3000, with no points and no refund, s is 3000
  // and resto 7000. If the origin was paid on the spot, owes nothing, and 500 comes back as
  // points, c is 9500 with an open till; without one, those 9500 become credit.
  const OrigemDoc& o = *e.origem;
  const int64_t total = e.totais.total;
  OrigemCreditada r;
  // Capping at the amount still owed keeps the subtraction below from taking that debt under zero.
  // Anything above it goes to the later steps.
  const int64_t s = std::min(o.valor_pendente, total);
  if (s >= 1) {
    tx.executar("INSERT INTO recibo_documentos (recibo_id, documento_id, valor) VALUES (?, ?, ?)",
                {e.documento_id, o.id, s});
    tx.executar("UPDATE documentos SET valor_pendente = valor_pendente - ? WHERE id = ?", {s, o.id});
    r.liquidada = Liquidacao{o.id, s};
  }
  // p and c are references into r, so assigning them also fills the result that goes to the audit
  // row.
  int64_t& p = r.pontos_devolvidos;
  if (e.entidade.id && e.tipo.grupo == "VENDAS")
    p = servicos::pontos_nota_credito(tx, documento_pontos(e), o.id, o.total);
  int64_t& c = r.devolvido_em_caixa;
  // Debt and points come off first, so the till does not pay out again what was already settled.
  // Without a session c stays 0 and the money is left as credit.
  if (o.pago_no_acto && e.tipo.grupo == "VENDAS" && total - p - s >= 1 && e.caixa_sessao_id) {
    c = total - p - s;
    // The movement's id is kept because the next row ties the credit note to the cash that left
    // the till.
    int64_t movimento = tx.inserir(
        "INSERT INTO caixa_movimentos (sessao_id, data_hora, tipo, valor, descricao) VALUES (?, ?, 'SAIDA', ?, ?)",
        {*e.caixa_sessao_id, e.data_hora, c, "Devolução " + e.numeracao.numero_doc});
    tx.executar("INSERT INTO credito_devolucoes (credito_id, caixa_movimento_id, valor, data) VALUES (?, ?, ?, ?)",
                {e.documento_id, movimento, c, e.data_emissao});
  }
  // This sets the credit instead of adding to it. When nothing is left over, the value inserted
  // with the document row stands.
  if (const int64_t resto = total - c - p - s; resto >= 1)
    tx.executar("UPDATE documentos SET credito_disponivel = ? WHERE id = ?", {resto, e.documento_id});
  return r;
}

// Whether the issue may write loyalty points: a sale, receipt or credit
// note of an identified customer.
bool move_pontos(const Emissao& e) { return e.entidade_identificada() && e.tipo.grupo == "VENDAS"; }

// Points used as payment are written before points earned. Only a document of class VENDA that is
// not a credit note earns; the points side of a credit note's origin is handled in
// creditar_origem.
void movimentar_pontos(db::Executor& tx, const Emissao& e) {
  if (!move_pontos(e)) return;
  const auto cfg = servicos::ler_config_fidelizacao(tx);
  const auto doc = documento_pontos(e);
  servicos::pagar_com_pontos(tx, cfg, doc, e.pontos_valor);
  if (e.tipo.classe == "VENDA" && !e.tipo.credito)
    servicos::ganhar_pontos(tx, cfg, doc, e.total_retencao, e.pontos_valor);
}

// The document as the EMITIR row keeps it, from what this issue wrote (the
// payments as inserir_pagamento writes them, the credits used, what a credit
// note did to its origin) and, for the SAF-T digest, from the rows just
// stored, read by the writer of the SAF-T file.
RegistoDocumento registo_do_emitido(db::Executor& tx, const Emissao& e, const std::vector<Liquidacao>& liquidadas,
                                    const OrigemCreditada& creditada) {
  RegistoDocumento r;
  r.id = e.documento_id;
  r.data_emissao = e.data_emissao;
  r.data_hora = e.data_hora;
  r.total = e.totais.total;
  r.total_liquido = e.totais.liquido;
  r.total_iva = e.totais.iva;
  r.total_retencao = e.total_retencao;
  r.total_bruto = e.totais.bruto;
  r.total_desconto = e.totais.desconto;
  for (const auto& x : e.retencoes) r.retencoes.push_back({{"codigo", x.codigo}, {"valor", x.valor}});
  // This list, unlike e.liquidacoes, also holds what a credit note settled on its origin.
  for (const auto& q : liquidadas) r.liquidacoes.push_back({{"documento_id", q.documento_id}, {"valor", q.valor}});
  ResumoLinhas linhas;
  int64_t n = 0;
  for (const auto& l : e.linhas)
    linhas.juntar(++n, l.artigo_id, l.descricao, l.quantidade, l.preco_unitario, l.desconto_pct, l.taxa_iva_pct,
                  l.valor_liquido, l.valor_iva, l.total);
  r.linhas = linhas.hex();
  r.entidade_nif = e.entidade.nif;
  r.entidade_nome = e.entidade.nome;
  r.entidade_endereco = e.entidade.endereco;
  r.entidade_localidade = e.entidade.localidade;
  r.moeda = e.moeda;
  r.cambio = e.cambio;
  const auto& pagamentos = e.pagamentos;
  for (size_t i = 0; i < pagamentos.linhas.size(); ++i) {
    // A null pointer means the payment has no foreign currency entry, and the record then gets no
    // currency and zeros for amount and rate.
    const PagamentoMoeda* m = moeda_estrangeira(pagamentos, i);
    r.pagamentos.push_back(pagamento_do_registo(pagamentos.linhas[i].modo, pagamentos.linhas[i].valor,
                                                m ? std::optional<std::string>(m->moeda) : std::nullopt,
                                                m ? m->valor_moeda : 0, m ? m->cambio : 0));
  }
  if (e.origem) r.doc_origem = e.origem->numero_doc;
  r.caixa_sessao_id = e.caixa_sessao_id;
  for (const auto& c : e.creditos) r.creditos.push_back({{"credito_id", c.credito_id}, {"valor", c.valor}});
  r.devolvido_em_caixa = creditada.devolvido_em_caixa;
  r.pontos_devolvidos = creditada.pontos_devolvidos;
  // Read from the database, so it gives the full list only after creditar_origem and
  // movimentar_pontos have run.
  if (move_pontos(e)) r.pontos = servicos::movimentos_registados_do_documento(tx, e.documento_id);
  r.saft = saft::resumo_saft_do_documento(tx, e.documento_id, e.tipo.codigo);
  return r;
}

}  // namespace

// Runs once per document: the relative updates on coupons, credits and pending amounts would count
// twice if it were repeated.
void aplicar_efeitos(db::Executor& tx, Emissao& e) {
  // gravacao.cpp stores an upper-case copy of the coupon but leaves e.cupao as it was, so the
  // match here has to ignore case.
  if (e.cupao)
    tx.executar("UPDATE cupoes SET utilizacoes = utilizacoes + 1 WHERE codigo = ? COLLATE NOCASE", {*e.cupao});
  for (const auto& c : e.creditos) {
    tx.executar("INSERT INTO credito_utilizacoes (documento_id, credito_id, valor) VALUES (?, ?, ?)",
                {e.documento_id, c.credito_id, c.valor});
    tx.executar("UPDATE documentos SET credito_disponivel = credito_disponivel - ? WHERE id = ?",
                {c.valor, c.credito_id});
  }
  const auto& p = e.pedido;
  // The extra UPDATE is skipped when a purchase brings none of the three values.
  if (e.tipo.grupo == "COMPRAS" && (p.doc_externo_hash || p.doc_externo_data || e.deducao_tipo))
    tx.executar(
        "UPDATE documentos SET doc_externo_hash = ?, doc_externo_data = ?, deducao_tipo = ? WHERE id = ?",
        {texto_opcional(p.doc_externo_hash), texto_opcional(p.doc_externo_data), e.deducao_tipo, e.documento_id});

  gravar_linhas_do_documento(tx, e);
  inserir_pagamento(tx, e.documento_id, e.pagamentos);
  for (const auto& r : e.retencoes)
    tx.executar(
        "INSERT INTO documento_retencoes (documento_id, codigo, descricao, percentagem, base, valor) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {e.documento_id, r.codigo, r.descricao, r.percentagem, r.base, r.valor});
  for (const auto& c : e.custos) {
    // Lines, stock and payments are already written when an unknown cost type is found, so this
    // exception relies on a rollback.
    if (!tx.inteiro("SELECT 1 FROM tipos_custo WHERE codigo = ?", {c.tipo}))
      throw erro_msg("O tipo de custo adicional «" + c.tipo + "» não existe.");
    tx.executar("INSERT INTO documento_custos (documento_id, tipo, descricao, valor) VALUES (?, ?, ?, ?)",
                {e.documento_id, c.tipo, c.descricao, c.valor});
  }
  // A copy, so that a credit note's settlement can be added for the audit record without changing
  // e.liquidacoes, which the loop below writes out.
  std::vector<Liquidacao> liquidadas = e.liquidacoes;
  OrigemCreditada creditada;
  for (const auto& q : e.liquidacoes) {
    tx.executar("INSERT INTO recibo_documentos (recibo_id, documento_id, valor) VALUES (?, ?, ?)",
                {e.documento_id, q.documento_id, q.valor});
    tx.executar("UPDATE documentos SET valor_pendente = valor_pendente - ? WHERE id = ?", {q.valor, q.documento_id});
  }
  if (e.origem) {
    // A credit note works on its origin's balance. For other documents, an origin of one of the
    // three classes named below goes to state 'F', and an origin of another class is left as it
    // is.
    if (e.tipo.credito) {
      creditada = creditar_origem(tx, e);
      if (creditada.liquidada) liquidadas.push_back(*creditada.liquidada);
    } else if (e.origem->classe == "PROFORMA" || e.origem->classe == "TRANSPORTE" || e.origem->classe == "COMPRA_DOC")
      tx.executar("UPDATE documentos SET estado = 'F' WHERE id = ?", {e.origem->id});
  }
  // Must come before the audit row, whose text includes the point movements stored for this
  // document.
  movimentar_pontos(tx, e);
  // The last write: from this row on the signed document takes no new lines,
  // payments, withholdings or settlements.
  tx.executar(
      "INSERT INTO auditoria (utilizador_id, acao, detalhe, depois) VALUES (?, 'EMITIR', ?, ?)",
      {e.utilizador_id, e.numeracao.numero_doc, texto_do_registo(registo_do_emitido(tx, e, liquidadas, creditada))});
}

}  // namespace mercalo::emissao

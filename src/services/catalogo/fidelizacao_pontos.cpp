/*
 * Keeps customers' loyalty points as a journal of signed rows, whose sum is the balance. Sales add
 * "GANHO" rows and take "RESGATE" rows, and both follow the settings passed in. Credit notes and
 * cancellations read back what the journal holds for the document instead, so later changes to the
 * settings do not alter them. The writing functions here insert through inserir_movimento_pontos
 * and leave opening and committing a transaction to the caller.
 */
#include "services/catalogo/fidelizacao_pontos.h"

#include <algorithm>

#include "core/contagem.h"
#include "core/dinheiro.h"
#include "core/erro.h"
#include "db/config.h"
#include "services/entidades/entidades.h"

namespace mercalo::servicos {

namespace {

// A share of x: x × m / t, rounded half away from zero.
int64_t proporcao(int64_t x, int64_t m, int64_t t) { return arredondar_centimos(double(x) * double(m) / double(t)); }

}  // namespace

CfgFidelizacao ler_config_fidelizacao(db::Executor& c) {
  auto texto = c.texto("SELECT valor FROM config WHERE chave = 'fidelizacao'");
  if (!texto) return {};
  try {
    return rpc::decodificar<CfgFidelizacao>(ler_json(*texto));
  } catch (const Erro&) {
    return {};  // unreadable settings count as none: loyalty stays inactive
  }
}

Json config_fidelizacao_json(const CfgFidelizacao& cfg) {
  return {{"ativa", cfg.ativa},
          {"compra_por_ponto", cfg.compra_por_ponto},
          {"valor_ponto", cfg.valor_ponto},
          {"minimo_resgate", cfg.minimo_resgate}};
}

void inserir_movimento_pontos(db::Executor& c, const MovimentoPontos& m) {
  // Small sales that earn no point and credit notes with no points to move end here, so callers
  // need not test for 0 themselves.
  if (m.pontos == 0) return;
  c.executar(
      "INSERT INTO fidelizacao_movimentos (entidade_id, documento_id, data_hora, tipo, pontos, valor, descricao, "
      "utilizador_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {m.entidade_id, m.documento_id, m.data_hora, m.tipo, m.pontos, m.valor, m.descricao, m.utilizador_id});
}

// Rows read back and cancellation rows both take their shape from here, which keeps their field
// names the same.
Json movimento_registado(int64_t entidade_id, std::string_view tipo, int64_t pontos, int64_t valor) {
  return {{"entidade_id", entidade_id}, {"tipo", tipo}, {"pontos", pontos}, {"valor", valor}};
}

Json movimentos_registados_do_documento(db::Executor& c, int64_t documento_id) {
  Json r = Json::array();
  auto st = c.consultar(
      "SELECT entidade_id, tipo, pontos, valor FROM fidelizacao_movimentos WHERE documento_id = ? ORDER BY id",
      {documento_id});
  while (st.passo()) r.push_back(movimento_registado(st.inteiro(0), st.texto(1), st.inteiro(2), st.inteiro(3)));
  return r;
}

int64_t saldo_pontos(db::Executor& c, int64_t entidade_id) {
  // SUM over no rows is NULL in SQL, hence the COALESCE. The result can be negative, since a
  // credit note takes points back without looking at the balance.
  return c.inteiro("SELECT COALESCE(SUM(pontos), 0) FROM fidelizacao_movimentos WHERE entidade_id = ?", {entidade_id})
      .value_or(0);
}

int64_t valor_pago_com_pontos(const std::vector<emissao::LinhaPagamento>& pagamentos) {
  int64_t soma = 0;
  for (const auto& p : pagamentos)
    if (p.modo == "DE") soma += p.valor;
  return soma;
}

int64_t verificar_pagamento_pontos(db::Executor& c, const CfgFidelizacao& cfg, int64_t entidade_id, int64_t valor) {
  if (!cfg.ativa) throw erro_msg("A fidelização de clientes não está activa: não se pode pagar com pontos.");
  const int64_t saldo = saldo_pontos(c, entidade_id);
  // A configured minimum below 1 counts as 1, so a customer with an empty or negative balance is
  // refused even for a payment of 0.
  const int64_t minimo = std::max<int64_t>(cfg.minimo_resgate, 1);
  if (saldo < minimo)
    throw erro_msg("O cliente tem " + contagem(saldo, "ponto", "pontos") + ": só pode pagar com pontos a partir de " +
                   std::to_string(minimo) + ".");
  // At least 1, because it divides below.
  const int64_t por_ponto = std::max<int64_t>(cfg.valor_ponto, 1);
  const int64_t montante = std::max<int64_t>(valor, 0);
  // Rounds up without adding to the amount first, which could overflow: 250 at 100 per point gives
  // 2 + 1 = 3 points, 200 gives exactly 2.
  const int64_t precisos = montante / por_ponto + (montante % por_ponto != 0);
  if (precisos > saldo)
    throw erro_msg("Pontos insuficientes: este pagamento precisa de " + std::to_string(precisos) +
                   " pontos e o cliente tem " + std::to_string(saldo) + ".");
  return precisos;
}

int64_t ganhar_pontos(db::Executor& c, const CfgFidelizacao& cfg, const DocumentoPontos& venda, int64_t retencoes,
                      int64_t pago_com_pontos) {
  // The test on compra_por_ponto also protects the division below from a zero setting.
  if (!cfg.ativa || venda.entidade_id == kConsumidorFinal || cfg.compra_por_ponto < 1) return 0;
  // With a total of 5000, 500 withheld and 1000 paid with points, 3500 counts. At 1000 per point
  // that earns 3 points, and the remaining 500 is not carried to another sale. A negative result
  // counts as 0.
  const int64_t valor = std::max<int64_t>(venda.total - retencoes - pago_com_pontos, 0);
  const int64_t pontos = valor / cfg.compra_por_ponto;
  inserir_movimento_pontos(c, {venda.entidade_id, venda.id, venda.data_hora, "GANHO", pontos, valor,
                               "Compra " + venda.numero, venda.utilizador_id});
  return pontos;
}

int64_t pagar_com_pontos(db::Executor& c, const CfgFidelizacao& cfg, const DocumentoPontos& venda, int64_t valor) {
  if (valor < 1) return 0;
  const int64_t pontos = verificar_pagamento_pontos(c, cfg, venda.entidade_id, valor);
  // The row keeps the exact payment beside the rounded-up points: 250 at 100 per point is stored
  // as -3 points and 250. A later credit note works out the money to return from this amount, not
  // from the points.
  inserir_movimento_pontos(c, {venda.entidade_id, venda.id, venda.data_hora, "RESGATE", -pontos, valor,
                               "Pagamento de " + venda.numero, venda.utilizador_id});
  return pontos;
}

int64_t pontos_nota_credito(db::Executor& c, const DocumentoPontos& nota, int64_t origem_id, int64_t origem_total) {
  // A positive origin total is needed because the shares below divide by it.
  if (origem_total <= 0 || nota.entidade_id == kConsumidorFinal) return 0;
  // "RESGATE" points are stored negative, so their sum is negated to give the points spent as a
  // positive number.
  auto origem = c.consultar(
      "SELECT COALESCE(SUM(CASE WHEN tipo = 'GANHO' THEN pontos END), 0), "
      "COALESCE(-SUM(CASE WHEN tipo = 'RESGATE' THEN pontos END), 0), "
      "COALESCE(SUM(CASE WHEN tipo = 'RESGATE' THEN valor END), 0) "
      "FROM fidelizacao_movimentos WHERE documento_id = ?",
      {origem_id});
  // An aggregate without GROUP BY gives one row even when nothing matches, so the result of the
  // step needs no test.
  origem.passo();
  const int64_t ganhos = origem.inteiro(0), gastos = origem.inteiro(1), gastos_valor = origem.inteiro(2);
  if (ganhos == 0 && gastos == 0) return 0;

  // What other credit notes of the same origin have already moved, leaving out those in state "A"
  // and this note itself.
  auto outras = c.consultar(
      "SELECT COALESCE(-SUM(CASE WHEN m.tipo = 'ESTORNO' THEN m.pontos END), 0), "
      "COALESCE(SUM(CASE WHEN m.tipo = 'DEVOLUCAO' THEN m.pontos END), 0), "
      "COALESCE(SUM(CASE WHEN m.tipo = 'DEVOLUCAO' THEN m.valor END), 0) "
      "FROM fidelizacao_movimentos m JOIN documentos d ON d.id = m.documento_id "
      "WHERE d.doc_origem_id = ? AND d.estado <> 'A' AND d.id <> ?",
      {origem_id, nota.id});
  outras.passo();
  const int64_t estornados = outras.inteiro(0), devolvidos = outras.inteiro(1), devolvidos_valor = outras.inteiro(2);

  // Capped at the origin's total, so that a share never exceeds the whole.
  const int64_t parte = std::min(nota.total, origem_total);
  // The cap by what is left keeps rounding from taking more than was earned. If a sale of 1000
  // earned 5 points, a first note of 500 takes 2.5 rounded to 3, and a second one takes min(3, 5 -
  // 3) = 2.
  const int64_t tirar = std::max<int64_t>(std::min(proporcao(ganhos, parte, origem_total), ganhos - estornados), 0);
  inserir_movimento_pontos(c, {nota.entidade_id, nota.id, nota.data_hora, "ESTORNO", -tirar, nota.total,
                               "Nota de crédito " + nota.numero, nota.utilizador_id});

  const int64_t dar = std::max<int64_t>(std::min(proporcao(gastos, parte, origem_total), gastos - devolvidos), 0);
  // The money returned is limited by its share, by what earlier notes left and by this note's
  // total. For an origin of 1000 with 300 paid by 3 points, a note of 500 gives back 2 points and
  // 150.
  const int64_t valor = std::max<int64_t>(
      std::min({proporcao(gastos_valor, parte, origem_total), gastos_valor - devolvidos_valor, nota.total}), 0);
  inserir_movimento_pontos(c, {nota.entidade_id, nota.id, nota.data_hora, "DEVOLUCAO", dar, valor,
                               "Devolvidos por " + nota.numero, nota.utilizador_id});
  // With 0 points no "DEVOLUCAO" row was written, so the value must be 0 too: later notes count
  // only the value found in the journal.
  return dar > 0 ? valor : 0;
}

Json anular_pontos(db::Executor& c, const DocumentoPontos& documento) {
  // The sums are collected first, so that the query has ended before rows are inserted into the
  // table it reads.
  std::vector<std::pair<int64_t, int64_t>> por_cliente;
  {
    // A sale that earned 4 points and spent 10 sums to -6 and gets a row of +6. That row carries
    // the same document id, so a second call finds a sum of 0 and writes nothing.
    auto st = c.consultar(
        "SELECT entidade_id, SUM(pontos) FROM fidelizacao_movimentos WHERE documento_id = ? GROUP BY entidade_id "
        "HAVING SUM(pontos) <> 0 ORDER BY entidade_id",
        {documento.id});
    while (st.passo()) por_cliente.emplace_back(st.inteiro(0), st.inteiro(1));
  }
  Json escritos = Json::array();
  for (const auto& [entidade, soma] : por_cliente) {
    inserir_movimento_pontos(c, {entidade, documento.id, documento.data_hora, "ANULACAO", -soma, 0,
                                 "Anulação de " + documento.numero, documento.utilizador_id});
    // The query left out sums of 0, so each entry listed here matches a row that was really
    // inserted.
    escritos.push_back(movimento_registado(entidade, "ANULACAO", -soma, 0));
  }
  return escritos;
}

}  // namespace mercalo::servicos

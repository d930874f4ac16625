/*
 * Validates an issue request and fills the Emissao with what later stages rely on: date, seller,
 * currency, rate and entity. The numbers are bounded first, because nothing after that checks them
 * before calculating. The order matters further on too: the date is settled before the due date is
 * compared with it, and the entity is read before the rules on credit sales, advances and the
 * default seller look at it. A refusal is thrown as an error, which leaves the caller's
 * transaction uncommitted.
 */
#include "services/documentos/emissao/verificacoes.h"

#include <algorithm>
#include <cmath>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/limites.h"
#include "core/texto.h"
#include "state/permissoes.h"

namespace mercalo::emissao {

namespace {

bool codigo_entre(std::string_view valor, std::initializer_list<std::string_view> lista) {
  return std::find(lista.begin(), lista.end(), valor) != lista.end();
}

// Takes over the number and date of a document written by hand. It needs its own permission, on
// top of the one for the type that preparar_emissao has already required.
void recuperar_manual(db::Executor& tx, const EstadoApp& estado, Emissao& e) {
  const auto& manual = *e.pedido.manual;
  exigir_permissao(estado, "vendas.documento_manual");
  if (!e.tipo.assinado || e.tipo.grupo != "VENDAS" || !codigo_entre(e.tipo.classe, {"VENDA", "TRANSPORTE"}))
    throw erro_msg("Só facturas, notas de crédito e de débito e guias emitidas à mão podem ser recuperadas.");
  std::string numero(aparar(manual.numero));
  if (numero.empty()) throw erro_msg("Indique o número do documento manual.");
  std::string data(aparar(manual.data));
  // Once the text is known to be an ISO date, comparing it as text orders it by time. Today is
  // accepted, later days are not.
  if (!ler_data_iso(data) || data > e.hoje) throw erro_msg("Data do documento manual inválida.");
  // The number must be unique within the type only, and documents in state 'A' do not hold it, so
  // it can be recovered again after them.
  if (auto ja = tx.texto("SELECT numero_doc FROM documentos WHERE tipo_codigo = ? AND doc_manual = ? AND estado <> 'A'",
                         {e.tipo.codigo, numero}))
    throw erro_msg("O documento manual " + numero + " já foi recuperado em " + *ja + ".");
  // The trimmed number is kept, the same form the duplicate query compares. The date replaces the
  // one of today that verificar_pedido had set.
  e.manual_numero = numero;
  e.data_emissao = data;
}

// Positions are shown counting from one: index 0 gives "linha 1.".
std::string na_posicao(std::string_view frase, size_t i) { return std::string(frase) + std::to_string(i + 1) + "."; }

// NaN makes ordinary comparisons false and could slip through later limits, so it is stopped here,
// as are the infinities. An absent value passes.
void exigir_finito(const std::optional<double>& v, std::string_view frase) {
  if (v && !std::isfinite(*v)) throw erro_msg(frase);
}

// Every number of the request within the money and quantity bounds, before
// any of them enters a product or a sum.
void verificar_numeros_do_pedido(const rpc::documentos::EmitirIn& p) {
  for (size_t i = 0; i < p.linhas.size(); ++i) {
    const auto& l = p.linhas[i];
    exigir_quantidade(l.quantidade, na_posicao("Quantidade inválida na linha ", i));
    // Tests the size whatever the sign. Exactly zero is not refused by this test.
    if (l.quantidade != 0 && std::abs(l.quantidade) < kQuantidadeMinima)
      throw erro_msg("Quantidade inválida na linha " + std::to_string(i + 1) + ": a menor quantidade é " +
                     quantidade_texto(kQuantidadeMinima) + ".");
    for (const auto& preco : {l.preco_unitario, l.pvp_unitario})
      if (preco) exigir_centimos(*preco, na_posicao("Preço inválido na linha ", i));
    exigir_finito(l.desconto_pct, na_posicao("Desconto inválido na linha ", i));
  }
  for (size_t i = 0; i < p.pagamentos.size(); ++i) {
    exigir_centimos(p.pagamentos[i].valor, na_posicao("Valor inválido no pagamento ", i));
    exigir_centimos(p.pagamentos[i].valor_moeda.value_or(0), na_posicao("Valor inválido no pagamento ", i));
  }
  for (size_t i = 0; i < p.liquidar.size(); ++i)
    exigir_centimos(p.liquidar[i].valor, na_posicao("Valor inválido na liquidação ", i));
  for (size_t i = 0; i < p.retencoes.size(); ++i) {
    exigir_centimos(p.retencoes[i].valor.value_or(0), na_posicao("Valor inválido na retenção ", i));
    exigir_finito(p.retencoes[i].percentagem, na_posicao("Percentagem inválida na retenção ", i));
  }
  for (size_t i = 0; i < p.custos.size(); ++i)
    exigir_centimos(p.custos[i].valor, na_posicao("Valor inválido no custo adicional ", i));
  exigir_finito(p.desconto_global_pct, "Desconto global inválido.");
  exigir_centimos(p.desconto_global_valor.value_or(0), "Desconto global inválido.");
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well. An absent rate passes and is looked up by ler_moeda_do_documento.
  if (p.cambio && !(*p.cambio >= kCambio.minimo && *p.cambio <= kCambio.maximo)) throw erro_msg("Câmbio inválido.");
  exigir_centimos(p.valor.value_or(0), "Valor do adiantamento inválido.");
}

// A blank currency means AOA, whose rate is fixed at 1 even when the request brings another. For
// other currencies the rate in the request wins over the one stored in moedas.
void ler_moeda_do_documento(db::Executor& tx, Emissao& e) {
  auto moeda = texto_opcional(e.pedido.moeda);
  e.moeda = moeda ? maiusculas_ascii(*moeda) : "AOA";
  if (e.moeda == "AOA") {
    e.cambio = 1;
    return;
  }
  std::optional<double> cambio = e.pedido.cambio;
  if (!cambio) cambio = tx.real("SELECT cambio FROM moedas WHERE codigo = ?", {e.moeda});
  // Covers a currency missing from the table as well as a stored rate of zero or less, which would
  // break the division in calcular_totais.
  if (!cambio || !(*cambio > 0)) throw erro_msg("Indique o câmbio de " + e.moeda + " (Kz por unidade).");
  e.cambio = *cambio;
}

void ler_entidade_do_documento(db::Executor& tx, Emissao& e) {
  const auto& lado = e.tipo.entidade;
  // A type with no entity side is internal: the company itself is named on the document, and no
  // entity id is set.
  if (!lado) {
    auto st = tx.consultar("SELECT nome, nif FROM empresa WHERE id = 1");
    if (st.passo()) {
      e.entidade.nome = st.texto(0);
      e.entidade.nif = st.texto(1);
    }
    return;
  }
  // Entity 1 is the Consumidor Final, so it cannot stand in for a supplier. A customer document
  // without an entity falls back to it on the next line.
  if (*lado == "F" && (!e.pedido.entidade_id || *e.pedido.entidade_id == 1)) throw erro_msg("Seleccione o fornecedor.");
  int64_t id = e.pedido.entidade_id.value_or(1);
  auto st = tx.consultar(
      "SELECT tipo, nome, nif, endereco, localidade, nivel_preco, desconto FROM entidades WHERE id = ?", {id});
  if (!st.passo()) throw erro_msg("Entidade não encontrada.");
  std::string tipo = st.texto(0);
  // Only the opposite type is refused; an entity whose type is neither "C" nor "F" is accepted on
  // both sides.
  if (*lado == "C" && tipo == "F") throw erro_msg("A entidade seleccionada não é um cliente.");
  if (*lado == "F" && tipo == "C") throw erro_msg("A entidade seleccionada não é um fornecedor.");
  e.entidade.id = id;
  e.entidade.nome = st.texto(1);
  e.entidade.nif = st.texto(2);
  e.entidade.endereco = st.texto_opt(3);
  e.entidade.localidade = st.texto_opt(4);
  // A customer with no price level gets level 1, and one with no discount gets 0.
  e.entidade.nivel_preco = st.inteiro_opt(5).value_or(1);
  e.entidade.desconto = st.real_opt(6).value_or(0);
}

}  // namespace

void verificar_pedido(db::Executor& tx, const EstadoApp& estado, Emissao& e) {
  const auto& p = e.pedido;
  verificar_numeros_do_pedido(p);
  // Must come before recuperar_manual, which overwrites it with the date on the paper.
  e.data_emissao = e.hoje;
  if (p.manual) recuperar_manual(tx, estado, e);

  if (p.vendedor_id) {
    // A seller named in the request must be active, or the issue is refused; the customer's
    // default seller below is treated more leniently.
    if (!tx.inteiro("SELECT id FROM funcionarios WHERE id = ? AND ativo = 1", {*p.vendedor_id}))
      throw erro_msg("Vendedor inválido.");
    e.vendedor_id = p.vendedor_id;
  }
  ler_moeda_do_documento(tx, e);
  ler_entidade_do_documento(tx, e);

  // Type flag 1 debits the customer's account, and a debt needs someone to owe it.
  if (e.tipo.conta_corrente == 1 && e.entidade.id == 1)
    throw erro_msg(e.tipo.descricao + " a crédito exige um cliente identificado (não Consumidor Final).");
  // Without a seller in the request, a sale takes the one on the customer's record. The join drops
  // an inactive seller, which leaves the sale with none instead of refusing it.
  if (!p.vendedor_id && e.entidade_identificada() && e.tipo.grupo == "VENDAS")
    e.vendedor_id = tx.inteiro(
        "SELECT e.vendedor_id FROM entidades e JOIN funcionarios f ON f.id = e.vendedor_id AND f.ativo = 1 "
        "WHERE e.id = ?",
        {*e.entidade.id});
  if (e.e_adiantamento() && e.entidade.id == 1)
    throw erro_msg("Identifique o cliente do adiantamento (não Consumidor Final).");
  // Stock flag 2 is a transfer. The source warehouse was set by the caller, from the request or
  // the workstation, before these checks.
  if (e.tipo.stock == 2 && (!p.armazem_destino_id || *p.armazem_destino_id == e.armazem_id))
    throw erro_msg("Seleccione um armazém de destino diferente do de origem.");
  if ((e.tipo.credito || e.tipo.codigo == "ND" || e.tipo.codigo == "VND") && !texto_opcional(p.motivo))
    throw erro_msg("Indique o motivo de emissão do documento.");

  verificar_documento_fornecedor(tx, e);

  // Compared with the document's date, not with today: a manual document dated ten days ago may
  // have fallen due five days ago.
  if (auto vencimento = texto_opcional(p.data_vencimento); vencimento && *vencimento < e.data_emissao)
    throw erro_msg("A data de vencimento não pode ser anterior à data do documento.");
  if (auto deducao = texto_opcional(p.deducao_tipo)) {
    std::string d = maiusculas_ascii(*deducao);
    if (!codigo_entre(d, {"MFI", "INV", "OBC", "SERV", "IMPT", "SCE"}))
      throw erro_msg("Tipo de dedução do IVA inválido.");
    e.deducao_tipo = d;
  }

  ler_documento_origem(tx, e);

  // An advance takes its total from the requested value, so lines would have no part in it. A
  // receipt is not required to have lines, because its total is the sum of what it settles.
  if (e.e_adiantamento() && !p.linhas.empty())
    throw erro_msg("O recibo de adiantamento não tem linhas: indique só o valor recebido.");
  if (!e.e_adiantamento() && !e.e_recibo() && p.linhas.empty()) throw erro_msg("O documento não tem linhas.");
}

}  // namespace mercalo::emissao

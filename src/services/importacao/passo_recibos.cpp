// Receipts and payments to suppliers as read-only history: the documents each
// one settled and its means of payment. A receipt already present by its
// number is never written again.
#include <string>

#include "core/relogio.h"
#include "core/unicode.h"
#include "services/importacao/documentos_origem.h"
#include "services/importacao/entidades_origem.h"
#include "services/importacao/grupos_documentos.h"

namespace mercalo::importacao {

namespace {

// VRC for a payment to a supplier, RC for a customer's receipt.
const char* tipo_do_recibo(const LinhaOrigem& l, const std::string& numero) {
  // The entity type is the strongest sign: a text starting with f in either case makes it a
  // supplier payment, whatever the number or the document type says.
  if (auto tipo_entidade = texto_origem(l, {"TipoCliente", "TipoEntidade"});
      tipo_entidade && minusculas_unicode(*tipo_entidade).starts_with("f"))
    return "VRC";
  // Next comes the first word of the number, compared in upper case, so a number beginning with
  // "vrc" or "VRC" gives the same answer.
  if (maiusculas_unicode(primeira_palavra_numero(numero)).starts_with("V")) return "VRC";
  // The document type is the last resort. Without it the row counts as a customer's receipt.
  const auto tipo = texto_origem(l, {"TipoDocumento"});
  if (!tipo) return "RC";
  return minusculas_unicode(*tipo).find("fornec") != std::string::npos ? "VRC" : "RC";
}

const char* estado_do_recibo(const LinhaOrigem& l) {
  // The flag is compared with true, so a missing flag does not cancel the receipt; the state text
  // is then consulted.
  if (logico_origem(l, {"CanceladoStatus", "Anulado"}) == true) return "A";
  const auto estado = texto_origem(l, {"Estado", "Status"});
  if (!estado) return "N";
  return maiusculas_unicode(*estado).starts_with("A") ? "A" : "N";
}

}  // namespace

// Writes each new receipt as a document, then its links to the documents it settled, then its
// payments. The links are found by querying documentos, so the settled documents must have been
// written before this step runs; otherwise they are only counted as missing.
void importar_recibos(ContextoImportacao& ctx) {
  const auto& recibos = ctx.de("recibos");
  if (recibos.empty()) return;
  const LinhasPorNumero linhas =
      agrupar_por_numero(ctx.de("recibo_linhas"), {"DocumentoReferencia", "RefRecibo", "NumeroRecibo", "RefDocumento"});
  const LinhasPorNumero pagamentos = agrupar_por_numero(ctx.de("recibo_pagamentos"), {"RefDocumento", "NumeroRecibo"});
  int64_t inseridos = 0, ligacoes_em_falta = 0;
  for (const LinhaOrigem& l : recibos) {
    const auto numero = texto_origem(l, {"NumeroRecibo", "RefDocumento", "NumDocumento"});
    if (!numero) continue;
    // A receipt already present is skipped whole, links and payments included, so a repeated
    // import cannot add those a second time.
    if (ctx.tx.inteiro("SELECT id FROM documentos WHERE numero_doc = ?", {*numero})) continue;

    const std::string tipo = tipo_do_recibo(l, *numero);
    // The type decides where the entity is looked up, so it has to be known before the call below.
    const bool fornecedor = tipo == "VRC";
    const auto entidade =
        entidade_por_origem(ctx.tx, ctx.mapas, texto_origem(l, {"EntidadeId", "IdEntidade", "IdCliente", "IdFornecedor"}),
                            fornecedor);
    // Unlike the pro-formas, an unresolved entity stays null in the document. The name and NIF
    // then come from the row itself, or from the final consumer defaults.
    const NomeNifEntidade nomeado =
        entidade ? nome_nif_entidade(ctx.tx, *entidade)
                 : NomeNifEntidade{texto_origem(l, {"Nome", "EntidadeNome"}).value_or("Consumidor Final"),
                                   texto_origem(l, {"NIF"}).value_or("999999999")};
    const std::string data = data_origem(l, {"Data", "DataEmissao"}).value_or(hoje_iso());
    const std::string data_hora = data_hora_origem(l, {"Data_Hora_Emissao", "DataHoraEmissao"}).value_or(data + "T00:00:00");
    const auto partido = partir_numero_doc(*numero);
    const int64_t total = centimos_origem(l, {"Total", "ValorTotal", "ValTotal"});
    const int64_t retencao = centimos_origem(l, {"TotalRetencao"});

    // The receipt goes in first because its new id is what the link and payment rows below refer
    // to. Gross, net and total take the same amount and the tax is 0; what was withheld is kept
    // apart in total_retencao.
    const int64_t recibo_id = ctx.tx.inserir(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, entidade_id, "
        "entidade_nome, entidade_nif,\n"
        "    utilizador_id, estado, total_bruto, total_desconto, total_liquido, total_iva, total, total_retencao, "
        "valor_pendente, hash, hash_controlo,\n"
        "    motivo, importado, origem)\n"
        "    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, ?, ?, 0, '', '', ?, 1, 'I')",
        {tipo, partido.serie, partido.numero.value_or(inseridos + 1), *numero, data, data_hora, entidade, nomeado.nome, nomeado.nif,
         utilizador_por_origem(ctx, l), estado_do_recibo(l), total, total, total, retencao, texto_origem(l, {"MotivoAlteracao"})});

    for (const LinhaOrigem* linha : linhas_do_numero(linhas, *numero)) {
      const auto liquidado = texto_origem(*linha, {"DocumentoOrigem", "RefFactura", "DocumentoLiquidado", "Documento"});
      // A line may name its own receipt in one of these columns; without this test the receipt
      // could be linked as settling itself.
      if (!liquidado || *liquidado == *numero) continue;
      const auto documento =
          ctx.tx.inteiro("SELECT id FROM documentos WHERE numero_doc = ? AND importado = 1", {*liquidado});
      // The receipt stays even when the settled document is not found. The gap is counted here and
      // reported in one warning at the end.
      if (!documento) {
        ++ligacoes_em_falta;
        continue;
      }
      // The presence of a settled amount is tested, not its value: a column holding 0 gives 0 and
      // no link. Only when the columns are absent is the amount built from net plus tax, as 10000
      // + 1400 = 11400.
      const int64_t valor = campo_origem(*linha, {"ValorLiquido", "Valor", "ValorPago"})
                                ? centimos_origem(*linha, {"ValorLiquido", "Valor", "ValorPago"})
                                : centimos_origem(*linha, {"TotalsemTaxa"}) + centimos_origem(*linha, {"TotalTaxa"});
      if (valor > 0)
        ctx.tx.executar("INSERT INTO recibo_documentos (recibo_id, documento_id, valor) VALUES (?, ?, ?)",
                        {recibo_id, *documento, valor});
    }

    const auto& meios = linhas_do_numero(pagamentos, *numero);
    for (const LinhaOrigem* p : meios) {
      const int64_t valor = centimos_origem(*p, {"Valor", "ValorTotal"});
      // Payments of zero or less are dropped, but they still count as rows for the fallback after
      // the loop.
      if (valor <= 0) continue;
      // A payment row that names no means is stored as OU, while the single payment built from the
      // header defaults to NU.
      const auto meio = texto_origem(*p, {"ModoPagto", "Descricao"});
      ctx.tx.executar("INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor) VALUES (?, ?, ?)",
                      {recibo_id, meio ? modo_pagamento_por_nome(*meio) : "OU", valor});
    }
    // Runs only when the source has no payment rows at all for this receipt. With a total of
    // 100000 and 6500 withheld, the payment written is 93500.
    if (meios.empty() && total > 0) {
      // One payment of what was received: the total less what was withheld.
      const auto meio = texto_origem(l, {"MeioPagto", "ModoPagto"});
      ctx.tx.executar("INSERT INTO documento_pagamentos (documento_id, modo_codigo, valor) VALUES (?, ?, ?)",
                      {recibo_id, meio ? modo_pagamento_por_nome(*meio) : "NU",
                       diferenca_centimos_origem(total, retencao)});
    }
    ++inseridos;
  }
  ctx.contar_importados("Recibos (histórico)", inseridos);
  // One warning carries the count, so a source with many unmatched lines does not fill the list.
  if (ligacoes_em_falta > 0)
    ctx.avisos.push_back(std::to_string(ligacoes_em_falta) +
                         " linha(s) de recibo referem documentos que não foram encontrados; o recibo foi importado "
                         "sem essa ligação.");
}

}  // namespace mercalo::importacao

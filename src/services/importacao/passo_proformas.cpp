// Pro-formas, quotations and customer orders, which the earlier product kept
// apart from its issued documents, as read-only history with their lines.
#include <string>

#include "core/relogio.h"
#include "services/importacao/documentos_origem.h"
#include "services/importacao/entidades_origem.h"
#include "services/importacao/grupos_documentos.h"

namespace mercalo::importacao {

// Turns each source row into one imported document and then its lines, skipping rows without a
// number and numbers that documentos already holds. The line table is grouped by number once,
// before the loop, so that each document finds its lines by lookup instead of a scan of the whole
// table.
void importar_proformas(ContextoImportacao& ctx) {
  const auto& proformas = ctx.de("proformas");
  if (proformas.empty()) return;
  const LinhasPorNumero linhas_por_numero = agrupar_por_numero(ctx.de("proforma_linhas"), {"RefDocumento", "NumDocumento"});
  int64_t inseridas = 0;
  for (const LinhaOrigem& l : proformas) {
    const auto numero = texto_origem(l, {"RefDocumento", "RefLong", "NumDocumento"});
    if (!numero) continue;
    // The query also sees rows inserted earlier in this loop, so a number repeated in the source
    // is written once, from its first row.
    if (ctx.tx.inteiro("SELECT id FROM documentos WHERE numero_doc = ?", {*numero})) continue;

    // The first word of the number can only choose between OR and NE. Another type, or a word that
    // is not recognised, becomes PP.
    const auto tipo_pelo_numero = tipo_documento_por_nome(primeira_palavra_numero(*numero), std::nullopt, std::nullopt);
    const std::string tipo =
        tipo_pelo_numero && (*tipo_pelo_numero == "OR" || *tipo_pelo_numero == "NE") ? std::string(*tipo_pelo_numero)
                                                                                       : "PP";
    const auto& linhas = linhas_do_numero(linhas_por_numero, *numero);
    int64_t total = centimos_origem(l, {"ValTotal", "Total", "ValorTotal"});
    // A header total of 0 is treated like a missing one and rebuilt from the lines; the tax below
    // follows the same rule on its own.
    if (total == 0) total = somar_linhas(linhas, {"ValorTotal"});
    int64_t iva = centimos_origem(l, {"ValTaxa", "ValorTaxa", "TotalImposto"});
    if (iva == 0) iva = somar_linhas(linhas, {"ValorTaxa"});
    // The net is derived, not read: a total of 11400 with 1400 of tax gives 10000. It fills both
    // total_bruto and total_liquido, with the discount fixed at 0.
    const int64_t liquido = diferenca_centimos_origem(total, iva);

    const int64_t entidade =
        entidade_por_origem(ctx.tx, ctx.mapas, texto_origem(l, {"IdEntidade", "IdCliente"}), false).value_or(1);
    // Name and NIF of the resolved entity, or of entity 1 when none was resolved, stand in where
    // the row lacks its own.
    const NomeNifEntidade daqui = nome_nif_entidade(ctx.tx, entidade);
    const std::string data = data_origem(l, {"DataEmissao", "Data"}).value_or(hoje_iso());
    const std::string data_hora = data_hora_origem(l, {"DataHoraEmissao"}).value_or(data + "T00:00:00");
    const auto partido = partir_numero_doc(*numero);

    // A number that cannot be split takes the count of rows written so far plus one. The pending
    // value is 0, so the history leaves nothing open.
    const int64_t id = ctx.tx.inserir(
        "INSERT INTO documentos (tipo_codigo, serie, numero, numero_doc, data_emissao, data_hora, data_vencimento, "
        "entidade_id, entidade_nome, entidade_nif,\n"
        "    utilizador_id, estado, total_bruto, total_desconto, total_liquido, total_iva, total, valor_pendente, hash, "
        "hash_controlo, importado, origem)\n"
        "    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'N', ?, 0, ?, ?, ?, 0, '', '', 1, 'I')",
        {tipo, partido.serie, partido.numero.value_or(inseridas + 1), *numero, data, data_hora,
         data_origem(l, {"Validade", "DataValidade", "DataVencimento"}), entidade,
         texto_origem(l, {"Nome", "NomeCliente"}).value_or(daqui.nome), texto_origem(l, {"NIF"}).value_or(daqui.nif),
         utilizador_por_origem(ctx, l), liquido, liquido, iva, total});
    importar_linhas_documento(ctx.tx, ctx.mapas, linhas, id);
    ++inseridas;
  }
  ctx.contar_importados("Proformas e orçamentos (histórico)", inseridas);
}

}  // namespace mercalo::importacao

// Withholdings at source and extra purchase costs beside the imported
// documents. Both attach only to documents an import wrote and recognise what
// an earlier run added, so a repeated import adds nothing twice.
#include <string>
#include <unordered_map>

#include "core/dinheiro.h"
#include "core/unicode.h"
#include "services/importacao/grupos_documentos.h"

namespace mercalo::importacao {

namespace {

// Both steps look up documents through this query. The importado = 1 condition keeps them from
// attaching anything to a document issued locally under the same number.
std::optional<int64_t> documento_importado_por_numero(db::Executor& tx, const std::string& numero_doc) {
  return tx.inteiro("SELECT id FROM documentos WHERE numero_doc = ? AND importado = 1", {numero_doc});
}

// The cost type of a cost's description: the first word part found decides.
const char* tipo_custo_por_descricao(const std::string& descricao) {
  const std::string d = minusculas_unicode(descricao);
  const auto tem = [&](std::string_view parte) { return d.find(parte) != std::string::npos; };
  // The order settles descriptions that mention two things: "Frete e seguro" gives FRETE, and
  // "Despacho e transporte" gives DESPACHO because "despach" is tried before "transp".
  if (tem("frete")) return "FRETE";
  if (tem("seguro")) return "SEGURO";
  // Two stems lead to the same type, since customs may be called "alfândega" or "direitos
  // aduaneiros"; the first matches here only when written without its accent.
  if (tem("alfand") || tem("aduan")) return "DESALF";
  if (tem("despach")) return "DESPACHO";
  if (tem("transp")) return "TRANSP";
  return "OUTROS";
}

}  // namespace

// Adds one row per document and code and raises the document's withheld total by the same amount.
// Rows without a number, a code or an amount above 0 are skipped, as are those whose document was
// not imported.
void importar_retencoes(ContextoImportacao& ctx) {
  const auto& linhas = ctx.de("retencoes");
  if (linhas.empty()) return;
  int64_t escritas = 0;
  for (const LinhaOrigem& l : linhas) {
    const auto numero = texto_origem(l, {"RefDocumento", "Documento"});
    const auto codigo_origem = texto_origem(l, {"Codigo", "Tipo"});
    if (!numero || !codigo_origem) continue;
    // The code is stored in upper case and compared in that form, so "irt" and "IRT" count as the
    // same withholding on a document.
    const std::string codigo = maiusculas_unicode(*codigo_origem);
    const int64_t valor = centimos_origem(l, {"Valor", "ValorRetencao"});
    if (valor <= 0) continue;
    const auto documento = documento_importado_por_numero(ctx.tx, *numero);
    if (!documento) continue;
    // This check must come before both writes below: it is what keeps a second import from adding
    // the amount to total_retencao again.
    if (ctx.tx.inteiro("SELECT COUNT(*) FROM documento_retencoes WHERE documento_id = ? AND codigo = ?",
                       {*documento, codigo}) > 0)
      continue;
    const double percentagem = numero_origem(l, {"Percentagem", "Taxa"}).value_or(0.0);
    // The base the withholding was taken from, both in cêntimos.
    const int64_t base = percentagem > 0 ? arredondar_centimos(double(valor) * 100.0 / percentagem) : 0;
    ctx.tx.executar(
        "INSERT INTO documento_retencoes (documento_id, codigo, descricao, percentagem, base, valor) VALUES (?, ?, ?, "
        "?, ?, ?)",
        {*documento, codigo, texto_origem(l, {"Motivo", "Descricao"}).value_or(codigo), percentagem, base, valor});
    ctx.tx.executar("UPDATE documentos SET total_retencao = total_retencao + ? WHERE id = ?", {valor, *documento});
    ++escritas;
  }
  ctx.contar_importados("Retenções na fonte", escritas);
}

// Builds a table of cost type names, then attaches each cost above 0 to its imported document. The
// name found also drives the local type, through tipo_custo_por_descricao.
void importar_custos(ContextoImportacao& ctx) {
  const auto& linhas = ctx.de("custos");
  if (linhas.empty()) return;
  std::unordered_map<std::string, std::string> nomes_dos_tipos;
  for (const LinhaOrigem& t : ctx.de("tipos_custo")) {
    auto codigo = texto_origem(t, {"Codigo", "Id"});
    auto designacao = texto_origem(t, {"Designacao", "Descricao", "Descritivo"});
    // When a code appears twice, the later name replaces the earlier one.
    if (codigo && designacao) nomes_dos_tipos[*codigo] = *designacao;
  }
  int64_t escritos = 0, sem_documento = 0;
  for (const LinhaOrigem& l : linhas) {
    const auto numero = texto_origem(l, {"RefDocumento", "Documento"});
    if (!numero) continue;
    int64_t valor = centimos_origem(l, {"Contravalor", "ContraValor"});
    // The plain value is used only when the counter-value is 0 or absent. A negative counter-value
    // does not fall back; the next test drops the row.
    if (valor == 0) valor = centimos_origem(l, {"Valor"});
    if (valor <= 0) continue;
    const auto documento = documento_importado_por_numero(ctx.tx, *numero);
    if (!documento) {
      ++sem_documento;
      continue;
    }
    const std::string codigo = texto_origem(l, {"Cod_TipoCusto", "CodTipoCusto", "TipoCusto"}).value_or("");
    std::string descricao;
    // The name of the cost type comes first, then the row's own description, then the bare code,
    // and at last a fixed text, so the description stored is not left blank for want of a type.
    if (auto nome = nomes_dos_tipos.find(codigo); nome != nomes_dos_tipos.end())
      descricao = nome->second;
    else if (auto propria = texto_origem(l, {"Designacao", "Descricao"}))
      descricao = *propria;
    else
      descricao = codigo.empty() ? "Custo adicional" : codigo;
    // Document, resolved description and amount together form the key. The description must
    // therefore be resolved in the same way on each run, or a cost written earlier will look new.
    if (ctx.tx.inteiro("SELECT COUNT(*) FROM documento_custos WHERE documento_id = ? AND descricao = ? AND valor = ?",
                       {*documento, descricao, valor}) > 0)
      continue;
    ctx.tx.executar("INSERT INTO documento_custos (documento_id, tipo, descricao, valor) VALUES (?, ?, ?, ?)",
                    {*documento, tipo_custo_por_descricao(descricao), descricao, valor});
    ++escritos;
  }
  ctx.contar_importados("Custos de importação", escritos);
  // Costs without an imported document were skipped, not stored loose, and the user is told how
  // many.
  if (sem_documento > 0)
    ctx.avisos.push_back(std::to_string(sem_documento) +
                         " custo(s) adicional(is) referem compras que não foram importadas.");
}

}  // namespace mercalo::importacao

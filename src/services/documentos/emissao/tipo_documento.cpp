/*
 * Answers what a document type allows and demands. The permission comes from a fixed table and
 * needs only the code, so an issue can be refused before any transaction; the type's own row is
 * read later, inside it, and its flags steer the checks, totals and effects that follow.
 */
#include "services/documentos/emissao/tipo_documento.h"

#include "agt/cadeia.h"
#include "core/erro.h"
#include "db/config.h"
#include "state/permissoes.h"

namespace mercalo::emissao {

std::string_view permissao_de_emissao(std::string_view codigo) {
  struct Regra {
    // Places left unfilled are empty views. The search skips them, or an empty code would match
    // the first row and need only its permission.
    std::string_view codigos[8];
    std::string_view permissao;
  };
  static constexpr Regra kRegras[] = {
      {{"FR"}, "vendas.fatura_recibo"},
      {{"FT", "GT"}, "vendas.fatura"},
      {{"PP", "OR", "NE"}, "vendas.proforma"},
      {{"NC"}, "vendas.nota_credito"},
      {{"ND"}, "vendas.nota_debito"},
      {{"RC", "RA"}, "tesouraria.recibo"},
      {{"FC", "AF", "VFR", "VNC", "VND", "VNE", "VOR", "VGT"}, "compras.fatura"},
      {{"VRC"}, "tesouraria.pagamento"},
      {{"ES"}, "stock.entrada"},
      {{"SS", "CI"}, "stock.saida"},
      {{"TS"}, "stock.transferencia"},
      {{"IN"}, "stock.inventario"},
  };
  for (const Regra& r : kRegras)
    for (std::string_view c : r.codigos)
      if (!c.empty() && c == codigo) return r.permissao;
  // A code outside the table still needs a permission. preparar_emissao asks for it before
  // ler_tipo_documento finds out whether the type exists.
  return "sistema.utilizadores";
}

void permissao_do_tipo(const EstadoApp& estado, std::string_view codigo) {
  exigir_permissao(estado, permissao_de_emissao(codigo));
}

TipoDoc ler_tipo_documento(db::Executor& c, std::string_view codigo) {
  auto st = c.consultar(
      "SELECT codigo, descricao, classe, grupo, entidade, stock, conta_corrente, validade_dias, pago_no_acto, "
      "assinado, "
      "credito, externo FROM tipos_documento WHERE codigo = ? AND ativo = 1",
      {codigo});
  // An inactive type gives no row, so it is refused exactly like an unknown one.
  if (!st.passo()) throw erro_msg("Tipo de documento inválido: " + std::string(codigo));
  TipoDoc t;
  // The indexes follow the column order of the SELECT; a column added in the middle shifts all
  // those after it.
  t.codigo = st.texto(0);
  t.descricao = st.texto(1);
  t.classe = st.texto(2);
  t.grupo = st.texto(3);
  t.entidade = st.texto_opt(4);
  t.stock = st.inteiro(5);
  t.conta_corrente = st.inteiro(6);
  t.validade_dias = st.inteiro(7);
  t.pago_no_acto = st.inteiro(8) == 1;
  // The flag counts only when it is exactly 1; the types that always sign
  // sign whatever it says (it could only be off through an edit outside the
  // program).
  t.assinado = st.inteiro(9) == 1 || agt::sempre_assinado(t.codigo);
  t.credito = st.inteiro(10) == 1;
  t.externo = st.inteiro(11) == 1;
  return t;
}

bool tipo_de_facturacao_electronica(std::string_view codigo) {
  static constexpr std::string_view kTipos[] = {"FT", "FR", "NC", "ND", "AF", "RC"};
  for (auto t : kTipos)
    if (t == codigo) return true;
  return false;
}

// Any stored value other than "1" counts as prices without VAT.
bool precos_com_iva(db::Executor& c) { return db::ler_config(c, "vendas.precos_com_iva") == "1"; }

}  // namespace mercalo::emissao

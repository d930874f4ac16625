/*
 * Builds the full answer for one document as JSON text appended to a single string, so no value
 * tree is made along the way. The document's row is read first, which checks the session's shop
 * before anything else is read, and small writers then append each member after its key. Every
 * read goes through the executor the caller passes, so a caller inside a transaction also sees its
 * own uncommitted rows. One entry point returns the text as it is, the other parses it into a
 * value.
 */
#include "services/documentos/obter.h"

#include <string>
#include <vector>

#include "core/erro.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "services/catalogo/fidelizacao_pontos.h"
#include "services/documentos/emissao/tipo_documento.h"
#include "services/documentos/parametros.h"
#include "services/sistema/empresa.h"

namespace mercalo::servicos {

namespace {

// What the rest of the answer needs from the document's row.
struct LinhaDoDocumento {
  std::string texto;  // the row's object, transport data parsed
  bool importado = false;
  std::string tipo;
};

// Throws for an unknown id, and for a document of another shop when the session is bound to one.
LinhaDoDocumento ler_linha_do_documento(db::Executor& c, const Sessao& s, int64_t id) {
  auto st = c.consultar(kDocumentoSql, {id});
  if (!st.passo()) throw Erro::nao_encontrado();
  // The statement starts with d.*, so positions follow the table's columns and are looked up by
  // name; a negative index is treated as an absent column.
  const int armazem = st.indice("armazem_id"), importado = st.indice("importado"), tipo = st.indice("tipo_codigo"),
            transporte_i = st.indice("transporte");
  // A user bound to shop 2 is refused a document of shop 3, but gets one whose armazem_id is null;
  // a user bound to no shop passes for every document.
  if (s.armazem_id && armazem >= 0 && !st.nulo(armazem) && st.inteiro(armazem) != *s.armazem_id)
    throw erro_msg("Este documento é de outra loja.");
  LinhaDoDocumento r{{}, importado >= 0 && st.inteiro(importado) != 0, tipo >= 0 ? st.texto(tipo) : std::string()};
  // Transport data is kept as JSON text.
  std::optional<std::string> transporte;
  // When there is no transport text the optional stays empty and the row is written without an
  // override; otherwise the parsed JSON goes in as a ready member instead of a quoted string.
  if (transporte_i >= 0)
    if (auto t = st.texto_json(transporte_i)) transporte = json_guardado(*t);
  std::vector<db::MembroJson> outros;
  if (transporte) outros.push_back({"transporte", *transporte});
  st.escrever_linha_json(r.texto, outros);
  return r;
}

// Null unless electronic invoicing is on and sends this document.
void escrever_estado_fe(db::Executor& c, std::string& saida, int64_t id, const LinhaDoDocumento& doc) {
  if (db::ler_config(c, "fe.ativo") != "1" || doc.importado || !emissao::tipo_de_facturacao_electronica(doc.tipo)) {
    saida += "null";
    return;
  }
  saida += R"({"estado":)";
  // A document with no row in fe_envios is reported as PENDENTE, so the null above is kept for
  // documents that are not sent at all.
  escrever_texto_json(saida, c.texto("SELECT estado FROM fe_envios WHERE documento_id = ?", {id}).value_or("PENDENTE"));
  saida += R"(,"nif":)";
  escrever_texto_json(saida, c.texto("SELECT nif FROM empresa WHERE id = 1").value_or(""));
  saida += '}';
}

// Null when the document moved no loyalty points.
void escrever_pontos(db::Executor& c, std::string& saida, int64_t id) {
  // GROUP BY matters here: without it the sums would return one row even with no movements, and
  // the null below would never be written. Points spent are negated, so a GANHO of 30 and a
  // RESGATE of -50 give ganhos 30 and gastos 50. ANULACAO rows are left out, so they alone also
  // give null.
  auto st = c.consultar(
      "SELECT entidade_id, COALESCE(SUM(CASE WHEN tipo IN ('GANHO', 'DEVOLUCAO') THEN pontos END), 0), "
      "COALESCE(SUM(CASE WHEN tipo IN ('RESGATE', 'ESTORNO') THEN -pontos END), 0) FROM fidelizacao_movimentos "
      "WHERE documento_id = ? AND tipo <> 'ANULACAO' GROUP BY entidade_id",
      {id});
  if (!st.passo()) {
    saida += "null";
    return;
  }
  saida += R"({"ganhos":)";
  escrever_inteiro_json(saida, st.inteiro(1));
  saida += R"(,"gastos":)";
  escrever_inteiro_json(saida, st.inteiro(2));
  saida += R"(,"saldo":)";
  // The balance is looked up for the entity of the movements, not summed from this document's
  // points.
  escrever_inteiro_json(saida, saldo_pontos(c, st.inteiro(0)));
  saida += '}';
}

// Opens the next member of the answer; the members come in key order.
void membro(std::string& saida, std::string_view chave) {
  // The last character tells whether a comma is due: after "{" comes "custos", after "[]" comes a
  // comma and then "derivados". The string must therefore already hold its opening brace.
  saida += saida.back() == '{' ? "\"" : ",\"";
  saida += chave;
  saida += "\":";
}

}  // namespace

std::string documento_em_texto(EstadoApp& estado, db::Executor& c, int64_t id, const DocumentoAcabadoDeEmitir* novo) {
  const LinhaDoDocumento doc = ler_linha_do_documento(c, *sessao_obrigatoria(estado), id);
  // A read the issue knows the answer of is written as the empty list it would give.
  const auto lista = [&](std::string& saida, bool ler, std::string_view sql) {
    // Each statement passed here must have exactly one placeholder, which takes the document's id.
    if (ler)
      c.escrever_linhas_json(saida, sql, {id});
    else
      saida += "[]";
  };
  // Nothing sorts the members afterwards, so a new one has to be put by hand at its alphabetical
  // place to keep the text equal to what json_compacto writes.
  std::string r = "{";
  membro(r, "custos");
  lista(r, !novo || novo->com_custos,
        "SELECT c.*, t.descricao AS tipo_desc FROM documento_custos c JOIN tipos_custo t ON t.codigo = c.tipo "
        "WHERE c.documento_id = ? ORDER BY c.id");
  // Nothing has settled a document just issued, nor been made from it.
  membro(r, "derivados");
  lista(r, !novo,
        "SELECT d.id, d.numero_doc, d.tipo_codigo, t.descricao AS tipo_desc, d.data_emissao, d.total, d.estado "
        "FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo WHERE d.doc_origem_id = ? "
        "ORDER BY d.data_hora, d.id");
  membro(r, "documento");
  r += doc.texto;
  membro(r, "empresa");
  escrever_empresa(c, r);
  membro(r, "fe");
  escrever_estado_fe(c, r, id, doc);
  membro(r, "fidelizacao");
  // This member is an object or null, so a skipped read writes null and not the empty list that
  // lista would give.
  if (!novo || novo->com_pontos)
    escrever_pontos(c, r, id);
  else
    r += "null";
  membro(r, "linhas");
  c.escrever_linhas_json(r, "SELECT * FROM documento_linhas WHERE documento_id = ? ORDER BY linha", {id});
  membro(r, "liquidacoes");
  // Here the document is the receipt and the rows are what it settles; recibos below reads the
  // same table the other way, for the receipts that settle this document.
  lista(r, !novo || novo->com_liquidacoes,
        "SELECT r.valor, d.id, d.numero_doc, d.data_emissao, d.total FROM recibo_documentos r "
        "JOIN documentos d ON d.id = r.documento_id WHERE r.recibo_id = ?");
  membro(r, "opcoes");
  r += json_compacto(ler_opcoes_impressao(c));
  membro(r, "pagamentos");
  c.escrever_linhas_json(
      r,
      "SELECT p.modo_codigo, m.descricao, p.valor, p.moeda, p.valor_moeda, p.cambio FROM documento_pagamentos p "
      "JOIN modos_pagamento m ON m.codigo = p.modo_codigo WHERE p.documento_id = ?",
      {id});
  membro(r, "recibos");
  lista(r, !novo,
        "SELECT r.valor, d.id, d.numero_doc, d.tipo_codigo, t.descricao AS tipo_desc, d.data_emissao, d.estado "
        "FROM recibo_documentos r JOIN documentos d ON d.id = r.recibo_id JOIN tipos_documento t ON t.codigo = "
        "d.tipo_codigo WHERE r.documento_id = ? ORDER BY d.data_emissao, d.id");
  membro(r, "resumo_iva");
  // One row per rate and exemption reason, with null reasons grouped together: two lines at 14
  // with net 1000 and 500 and tax 140 and 70 give base 1500 and iva 210.
  c.escrever_linhas_json(
      r,
      "SELECT taxa_iva_pct AS taxa, motivo_isencao, SUM(valor_liquido) AS base, SUM(valor_iva) AS iva "
      "FROM documento_linhas WHERE documento_id = ? GROUP BY taxa_iva_pct, motivo_isencao "
      "ORDER BY taxa_iva_pct DESC, motivo_isencao",
      {id});
  membro(r, "retencoes");
  lista(r, !novo || novo->com_retencoes,
        "SELECT codigo, descricao, percentagem, base, valor FROM documento_retencoes WHERE documento_id = ? "
        "ORDER BY id");
  r += '}';
  return r;
}

// Parses the same text that documentos_obter sends, so both callers get the same content and the
// same refusals.
Json obter_documento(EstadoApp& estado, int64_t id) {
  auto c = estado.pool.obter();
  return RespostaJson::de_texto(documento_em_texto(estado, c, id)).valor();
}

RespostaJson documentos_obter(EstadoApp& estado, const rpc::documentos::IdIn& in) {
  auto c = estado.pool.obter();
  return RespostaJson::de_texto(documento_em_texto(estado, c, in.id));
}

}  // namespace mercalo::servicos

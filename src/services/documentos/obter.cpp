#include "services/documentos/obter.h"

#include "core/erro.h"
#include "db/config.h"
#include "rpc/tabela.h"
#include "services/catalogo/fidelizacao_pontos.h"
#include "services/documentos/emissao/tipo_documento.h"
#include "services/documentos/parametros.h"
#include "services/sistema/empresa.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kDocumentoSql =
    "SELECT d.*, t.descricao AS tipo_desc, t.classe, t.grupo, t.credito, t.externo, t.vias, u.nome AS utilizador, "
    "t.validade_dias, t.prefixo_extenso, t.texto_rodape, t.formato, o.numero_doc AS doc_origem, a.nome AS armazem, "
    "ad.nome AS armazem_destino, ua.nome AS autorizado_por_nome, pz.descricao AS prazo_desc FROM documentos d "
    "JOIN tipos_documento t ON t.codigo = d.tipo_codigo JOIN utilizadores u ON u.id = d.utilizador_id "
    "LEFT JOIN utilizadores ua ON ua.id = d.autorizado_por LEFT JOIN documentos o ON o.id = d.doc_origem_id "
    "LEFT JOIN armazens a ON a.id = d.armazem_id LEFT JOIN armazens ad ON ad.id = d.armazem_destino_id "
    "LEFT JOIN prazos_pagamento pz ON pz.codigo = d.prazo WHERE d.id = ?";

Json estado_fe_do_documento(db::Executor& c, const Json& doc) {
  if (db::ler_config(c, "fe.ativo") != "1" || doc.value("importado", int64_t(0)) != 0) return nullptr;
  if (!emissao::tipo_de_facturacao_electronica(doc.value("tipo_codigo", std::string()))) return nullptr;
  const int64_t id = doc["id"].get<int64_t>();
  return {{"estado", c.texto("SELECT estado FROM fe_envios WHERE documento_id = ?", {id}).value_or("PENDENTE")},
          {"nif", c.texto("SELECT nif FROM empresa WHERE id = 1").value_or("")}};
}

Json pontos_do_documento(db::Executor& c, int64_t id) {
  auto st = c.consultar(
      "SELECT entidade_id, COALESCE(SUM(CASE WHEN tipo IN ('GANHO', 'DEVOLUCAO') THEN pontos END), 0), "
      "COALESCE(SUM(CASE WHEN tipo IN ('RESGATE', 'ESTORNO') THEN -pontos END), 0) FROM fidelizacao_movimentos "
      "WHERE documento_id = ? AND tipo <> 'ANULACAO' GROUP BY entidade_id",
      {id});
  if (!st.passo()) return nullptr;
  const int64_t entidade = st.inteiro(0), ganhos = st.inteiro(1), gastos = st.inteiro(2);
  return {{"ganhos", ganhos}, {"gastos", gastos}, {"saldo", saldo_pontos(c, entidade)}};
}

}  // namespace

Json obter_documento(EstadoApp& estado, int64_t id) {
  auto c = estado.pool.obter();
  return obter_documento(estado, c, id);
}

Json obter_documento(EstadoApp& estado, db::Executor& c, int64_t id, const DocumentoAcabadoDeEmitir* novo) {
  Sessao s = sessao_obrigatoria(estado);
  auto linha = c.linha(kDocumentoSql, {id});
  if (!linha) throw Erro::nao_encontrado();
  Json doc = std::move(*linha);
  if (s.armazem_id && doc["armazem_id"].is_number_integer() && doc["armazem_id"].get<int64_t>() != *s.armazem_id)
    throw erro_msg("Este documento é de outra loja.");

  Json r = Json::object();
  r["linhas"] = c.linhas("SELECT * FROM documento_linhas WHERE documento_id = ? ORDER BY linha", {id});
  r["pagamentos"] = c.linhas(
      "SELECT p.modo_codigo, m.descricao, p.valor, p.moeda, p.valor_moeda, p.cambio FROM documento_pagamentos p "
      "JOIN modos_pagamento m ON m.codigo = p.modo_codigo WHERE p.documento_id = ?",
      {id});
  r["liquidacoes"] = novo && !novo->com_liquidacoes ? Json::array() : c.linhas(
      "SELECT r.valor, d.id, d.numero_doc, d.data_emissao, d.total FROM recibo_documentos r "
      "JOIN documentos d ON d.id = r.documento_id WHERE r.recibo_id = ?",
      {id});
  // Nothing has settled a document just issued, nor been made from it.
  if (novo) {
    r["recibos"] = Json::array();
    r["derivados"] = Json::array();
  } else {
    r["recibos"] = c.linhas(
        "SELECT r.valor, d.id, d.numero_doc, d.tipo_codigo, t.descricao AS tipo_desc, d.data_emissao, d.estado "
        "FROM recibo_documentos r JOIN documentos d ON d.id = r.recibo_id JOIN tipos_documento t ON t.codigo = "
        "d.tipo_codigo WHERE r.documento_id = ? ORDER BY d.data_emissao, d.id",
        {id});
    r["derivados"] = c.linhas(
        "SELECT d.id, d.numero_doc, d.tipo_codigo, t.descricao AS tipo_desc, d.data_emissao, d.total, d.estado "
        "FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo WHERE d.doc_origem_id = ? "
        "ORDER BY d.data_hora, d.id",
        {id});
  }
  r["retencoes"] = novo && !novo->com_retencoes ? Json::array() : c.linhas(
      "SELECT codigo, descricao, percentagem, base, valor FROM documento_retencoes WHERE documento_id = ? ORDER BY id",
      {id});
  r["custos"] = novo && !novo->com_custos ? Json::array() : c.linhas(
      "SELECT c.*, t.descricao AS tipo_desc FROM documento_custos c JOIN tipos_custo t ON t.codigo = c.tipo "
      "WHERE c.documento_id = ? ORDER BY c.id",
      {id});
  r["resumo_iva"] = c.linhas(
      "SELECT taxa_iva_pct AS taxa, motivo_isencao, SUM(valor_liquido) AS base, SUM(valor_iva) AS iva "
      "FROM documento_linhas WHERE documento_id = ? GROUP BY taxa_iva_pct, motivo_isencao ORDER BY taxa_iva_pct DESC",
      {id});
  r["empresa"] = empresa_lida(c);
  if (doc["transporte"].is_string()) {
    Json t = Json::parse(doc["transporte"].get<std::string>(), nullptr, false);
    if (!t.is_discarded()) doc["transporte"] = std::move(t);
  }
  r["fe"] = estado_fe_do_documento(c, doc);
  Json opcoes = ler_opcoes_documento(c);
  opcoes.erase("precos_com_iva");  // a sales setting, not a print option
  r["opcoes"] = std::move(opcoes);
  r["fidelizacao"] = !novo || novo->com_pontos ? pontos_do_documento(c, id) : Json(nullptr);
  r["documento"] = std::move(doc);
  return r;
}

Json documentos_obter(EstadoApp& estado, const rpc::documentos::IdIn& in) { return obter_documento(estado, in.id); }

}  // namespace mercalo::servicos

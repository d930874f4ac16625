// GET /clientes, /fornecedores, their one-entity and /pendentes reads,
// GET /documentos, /documentos/{id} and POST /documentos/{id}/anular.
#include <algorithm>
#include <unordered_map>

#include "api/chamada.h"
#include "api/comum.h"
#include "api/leituras.h"
#include "api/parametros.h"
#include "core/texto.h"
#include "state/permissoes.h"

namespace mercalo::api {

namespace {

// The comma-separated type codes of `tipo`, upper case, without spaces.
std::vector<std::string> codigos_de_tipo_api(std::string texto) {
  // For example, "ft, nc" gives FT and NC. Empty pieces are kept, so the result has at least one
  // code and the IN list built from it is not empty.
  texto.erase(std::remove(texto.begin(), texto.end(), ' '), texto.end());
  texto = maiusculas_ascii(texto);
  std::vector<std::string> r;
  size_t inicio = 0;
  while (true) {
    size_t virgula = texto.find(',', inicio);
    // On the last piece virgula is npos, and substr cuts the oversized length npos - inicio down
    // to the end of the text.
    r.push_back(texto.substr(inicio, virgula - inicio));
    if (virgula == std::string::npos) break;
    inicio = virgula + 1;
  }
  return r;
}

// Adds `linhas` and `pagamentos` to each of the first `limite` records: two
// statements for the whole page.
void juntar_linhas_e_pagamentos(db::Executor& c, Json& registos, int64_t limite) {
  const auto ids = ids_da_pagina(registos, limite);
  // An empty page returns early, as the IN lists would hold no ids.
  if (ids.empty()) return;
  const std::string lista = ids_em_texto(ids);
  std::unordered_map<int64_t, Json> linhas_de, pagamentos_de;
  {
    auto st = c.consultar(
        "SELECT documento_id, linha, artigo_id, referencia, descricao, quantidade, unidade, preco_unitario, "
        "desconto_pct, valor_desconto, taxa_iva_pct, motivo_isencao, valor_liquido, valor_iva, total, lote, "
        "validade, custo FROM documento_linhas WHERE documento_id IN (" + lista + ") ORDER BY documento_id, linha");
    const auto ordem = st.ordem_das_colunas();
    const int doc = st.indice("documento_id");
    while (st.passo()) {
      Json& grupo = linhas_de[st.inteiro(doc)];
      if (grupo.is_null()) grupo = Json::array();
      grupo.push_back(st.linha_json(ordem));
    }
  }
  {
    auto st = c.consultar("SELECT documento_id, modo_codigo, valor FROM documento_pagamentos WHERE documento_id IN (" +
                          lista + ") ORDER BY id");
    while (st.passo()) {
      Json& grupo = pagamentos_de[st.inteiro(0)];
      if (grupo.is_null()) grupo = Json::array();
      grupo.push_back(Json{{"modo_codigo", st.texto(1)}, {"valor", st.inteiro(2)}});
    }
  }
  int64_t vistos = 0;
  for (auto& r : registos) {
    // The surplus record that shows there is a next page is skipped, since pagina_api drops it
    // later: with limite 2 and three records, the loop stops at the third.
    if (vistos++ >= limite) break;
    const auto id = inteiro_do_membro(r, "id");
    // Moves a document's group out of the map, which works because each id comes up once. A
    // document without rows gets an empty array, so both members are present on each record shown.
    auto tirar = [&](std::unordered_map<int64_t, Json>& de) {
      auto it = id ? de.find(*id) : de.end();
      return it == de.end() ? Json::array() : std::move(it->second);
    };
    r["linhas"] = tirar(linhas_de);
    r["pagamentos"] = tirar(pagamentos_de);
  }
}

}  // namespace

// Entities of type A appear under /clientes and /fornecedores alike, next to those of the type
// asked for. q searches four columns by pattern, whereas nif has to match exactly. One row beyond
// limite is read so that pagina_api can tell whether more follow.
RespostaApi listar_entidades_api(EstadoApp& estado, const PedidoApi& pedido, std::string_view tipo) {
  int64_t limite = 0;
  std::optional<std::string> alterado_desde;
  std::optional<int64_t> desde_id;
  if (auto r = parametro_limite(pedido, limite)) return *r;
  if (auto r = parametro_data(pedido, "alterado_desde", alterado_desde)) return *r;
  const bool inativos = parametro_booleano(pedido, "inativos").value_or(alterado_desde.has_value());
  if (auto r = parametro_inteiro(pedido, "desde_id", desde_id)) return *r;
  const auto q = padrao_pesquisa(parametro_consulta(pedido, "q"));
  const auto nif = parametro_consulta(pedido, "nif");

  std::string sql = sql_entidade_api() + "WHERE e.id > ?1 AND (e.tipo = ?2 OR e.tipo = 'A')";
  if (q)
    sql += " AND (e.nome LIKE ?3 OR e.nif LIKE ?3 OR COALESCE(e.telefone, '') LIKE ?3 OR COALESCE(e.email, '') LIKE ?3)";
  if (nif) sql += " AND e.nif = ?4";
  if (!inativos) sql += " AND e.ativo = 1";
  if (alterado_desde) sql += " AND e.alterado_em >= ?5";
  sql += " ORDER BY e.id LIMIT ?6";
  Json linhas = estado.pool.obter().linhas(sql, {desde_id.value_or(0), tipo, q, nif, alterado_desde, limite + 1});
  for (auto& l : linhas) l = entidade_api(std::move(l));
  return resposta_json(200, pagina_api(std::move(linhas), limite));
}

RespostaApi uma_entidade_api(EstadoApp& estado, int64_t id, std::string_view tipo) {
  Json entidade;
  auto c = estado.pool.obter();
  if (auto r = obter_entidade_api(c, id, tipo, entidade)) return *r;
  return resposta_resultado(entidade);
}

RespostaApi pendentes_da_entidade_api(EstadoApp& estado, const ChamadaApi& chamada, int64_t id,
                                      std::string_view tipo) {
  {
    // The entity is checked first because the service gets only the id, not tipo. The block gives
    // the connection back before the service runs, so this request does not hold it meanwhile.
    Json entidade;
    auto c = estado.pool.obter();
    if (auto r = obter_entidade_api(c, id, tipo, entidade)) return *r;
  }
  Json lista = executar_servico_api(estado, chamada, "entidades.pendentes", Json{{"id", id}});
  return resposta_json(200, Json{{"dados", std::move(lista)}});
}

// Refuses malformed parameters first, then builds one statement from the filters present and reads
// one row beyond limite. If linhas asks for it, lines and payments are added on the same
// connection before the page is cut.
RespostaApi listar_documentos_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido) {
  int64_t limite = 0;
  std::optional<int64_t> desde_id, entidade_id, posto_id, armazem_id;
  std::optional<std::string> de, ate;
  if (auto r = parametro_limite(pedido, limite)) return *r;
  const auto tipo = parametro_consulta(pedido, "tipo");
  if (auto r = parametro_inteiro(pedido, "desde_id", desde_id)) return *r;
  auto grupo = parametro_consulta(pedido, "grupo");
  if (grupo) grupo = maiusculas_ascii(*grupo);
  if (auto r = parametro_data(pedido, "de", de)) return *r;
  if (auto r = parametro_data(pedido, "ate", ate)) return *r;
  // Applied once parametro_data has accepted both texts. The two bounds are inclusive in the query
  // below.
  de = cortar_data(de);
  ate = cortar_data(ate);
  if (auto r = parametro_inteiro(pedido, "entidade_id", entidade_id)) return *r;
  auto estado_doc = parametro_consulta(pedido, "estado");
  if (estado_doc) estado_doc = maiusculas_ascii(*estado_doc);
  std::optional<int64_t> desta_chave;
  // Only a yes sets the filter: desta_chave=false is the same as leaving it out, and does not
  // select the documents of other keys.
  if (parametro_booleano(pedido, "desta_chave").value_or(false)) desta_chave = chamada.chave_id;
  const auto referencia = parametro_consulta(pedido, "referencia");
  if (auto r = parametro_inteiro(pedido, "posto_id", posto_id)) return *r;
  if (auto r = parametro_inteiro(pedido, "armazem_id", armazem_id)) return *r;

  // Parameters 1 to 11 are fixed; the type codes follow from 12 on.
  std::string sql =
      "SELECT d.id, d.numero_doc, d.tipo_codigo, t.descricao AS tipo_descricao, t.grupo, d.serie, d.numero, "
      "d.data_emissao, d.data_hora, d.data_vencimento, d.entidade_id, d.entidade_nome, d.entidade_nif, "
      "d.total_bruto, d.total_desconto, d.total_liquido, d.total_iva, d.total_retencao, d.total, d.valor_pendente, "
      "d.estado, d.motivo_anulacao, d.hash_controlo, d.doc_origem_id, d.referencia, d.observacoes, d.moeda, "
      "d.cambio, d.posto_id, d.armazem_id, d.vendedor_id, d.api_chave_id, d.origem, d.importado, "
      "u.nome AS utilizador FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo "
      "JOIN utilizadores u ON u.id = d.utilizador_id WHERE d.id > ?1";
  // The place in this list is the parameter's number: desde_id is ?1 and limite + 1 is ?11. Absent
  // filters stay as nulls to hold their places; a value inserted in the middle would shift each
  // number after it.
  std::vector<db::Parametro> ps = {desde_id.value_or(0), grupo,       de,         ate,       entidade_id,
                                   estado_doc,          desta_chave, referencia, posto_id,  armazem_id,
                                   limite + 1};
  if (grupo) sql += " AND t.grupo = ?2";
  if (de) sql += " AND d.data_emissao >= ?3";
  if (ate) sql += " AND d.data_emissao <= ?4";
  if (entidade_id) sql += " AND d.entidade_id = ?5";
  if (estado_doc) sql += " AND d.estado = ?6";
  if (desta_chave) sql += " AND d.api_chave_id = ?7";
  if (referencia) sql += " AND d.referencia = ?8";
  if (posto_id) sql += " AND d.posto_id = ?9";
  if (armazem_id) sql += " AND d.armazem_id = ?10";
  if (tipo) {
    std::string lista;
    for (auto& codigo : codigos_de_tipo_api(*tipo)) {
      // The code is added first, so that ps.size() is its number. For "ft,nc" the first code makes
      // twelve values and gives ?12, the second gives ?13, hence IN (?12, ?13).
      ps.emplace_back(std::move(codigo));
      lista += (lista.empty() ? "?" : ", ?") + std::to_string(ps.size());
    }
    sql += " AND d.tipo_codigo IN (" + lista + ")";
  }
  // The parameters are numbered, not positional, so LIMIT can use ?11 although the codes from ?12
  // on stand earlier in the text.
  sql += " ORDER BY d.id LIMIT ?11";

  auto c = estado.pool.obter();
  Json registos = c.linhas(sql, ps);
  // Has to come before pagina_api, which wraps the array in the envelope, and before
  // retirar_custos, as the lines added here carry a custo of their own.
  if (parametro_booleano(pedido, "linhas").value_or(false)) juntar_linhas_e_pagamentos(c, registos, limite);
  Json pagina = pagina_api(std::move(registos), limite);
  if (!tem_permissao(chamada.permissoes, "api.custos")) retirar_custos(pagina);
  return resposta_json(200, pagina);
}

// Reads through the service documentos.obter instead of a query of its own; documento_api then
// shapes the result by the key's permissions. anular_documento_api ends with this same read.
RespostaApi um_documento_api(EstadoApp& estado, const ChamadaApi& chamada, int64_t id) {
  Json resposta = executar_servico_api(estado, chamada, "documentos.obter", Json{{"id", id}});
  return resposta_json(200, documento_api(resposta, chamada.permissoes));
}

// A body that cannot be read ends the request before anything is cancelled. A missing motivo is
// not refused here but reaches the service as empty text. The service's own result is dropped and
// the document read again, so the answer has the same form as GET /documentos/{id} and shows the
// state after the cancellation.
RespostaApi anular_documento_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido, int64_t id) {
  Json corpo;
  if (auto r = ler_corpo_api(pedido.corpo, corpo)) return *r;
  const std::string motivo = texto_do_membro(corpo, "motivo").value_or("");
  executar_servico_api(estado, chamada, "documentos.anular", Json{{"id", id}, {"motivo", motivo}});
  return um_documento_api(estado, chamada, id);
}

namespace {
// Anything but "fornecedores" counts as customers, so a further collection needs its own case
// here. The views point at literals and stay valid after the return.
std::string_view tipo_da_colecao_api(const SegmentosApi& s) { return s.at(0) == "fornecedores" ? "F" : "C"; }
}  // namespace

RespostaApi rota_entidades(EstadoApp& e, const ChamadaApi&, const PedidoApi& p, const SegmentosApi& s) {
  return listar_entidades_api(e, p, tipo_da_colecao_api(s));
}

RespostaApi rota_uma_entidade(EstadoApp& e, const ChamadaApi&, const PedidoApi&, const SegmentosApi& s) {
  int64_t id = 0;
  if (auto r = id_do_caminho(s.at(1), id)) return *r;
  return uma_entidade_api(e, id, tipo_da_colecao_api(s));
}

RespostaApi rota_pendentes(EstadoApp& e, const ChamadaApi& c, const PedidoApi&, const SegmentosApi& s) {
  int64_t id = 0;
  if (auto r = id_do_caminho(s.at(1), id)) return *r;
  return pendentes_da_entidade_api(e, c, id, tipo_da_colecao_api(s));
}

RespostaApi rota_documentos(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi&) {
  return listar_documentos_api(e, c, p);
}

RespostaApi rota_um_documento(EstadoApp& e, const ChamadaApi& c, const PedidoApi&, const SegmentosApi& s) {
  int64_t id = 0;
  if (auto r = id_do_caminho(s.at(1), id)) return *r;
  return um_documento_api(e, c, id);
}

RespostaApi rota_anular_documento(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s) {
  int64_t id = 0;
  // The id is checked before the body is read, so a bad id is refused whatever the body holds.
  if (auto r = id_do_caminho(s.at(1), id)) return *r;
  return anular_documento_api(e, c, p, id);
}

}  // namespace mercalo::api

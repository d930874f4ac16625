// GET /artigos, /artigos/{id}, /artigos/codigo/{codigo}, /artigos/{id}/foto,
// /stock and /stock/movimentos.
#include <limits>
#include <unordered_map>

#include "api/chamada.h"
#include "api/comum.h"
#include "api/leituras.h"
#include "api/parametros.h"
#include "services/catalogo/fotos.h"
#include "services/catalogo/gs1.h"
#include "services/catalogo/resolver_codigo.h"
#include "state/permissoes.h"

namespace mercalo::api {

namespace {

Json artigos_api(const Json& linhas, const ChamadaApi& chamada) {
  Json r = Json::array();
  for (const auto& l : linhas) r.push_back(artigo_api(l, chamada.permissoes));
  return r;
}

// The statement takes the warehouse as ?1, inside the text of sql_artigo_api, and the id as ?2, so
// the two values must stay in this order. No row gives nullopt, which each caller turns into its
// own failure: a 404 when read by id, a thrown error when read by code.
std::optional<Json> linha_do_artigo_api(EstadoApp& estado, int64_t armazem, int64_t id) {
  auto c = estado.pool.obter();
  return c.linha(sql_artigo_api() + "WHERE a.id = ?2", {armazem, id});
}

// A stock quantity as JSON: null when it is not finite.
Json quantidade_api(double v) { return numero_ou_nulo(v); }

}  // namespace

// Pages by key rather than by offset: rows with an id above desde_id, in id order, one more than
// asked for. With limite 100 the statement may return 101 rows; pagina_api drops the last and
// gives the 100th id as seguinte, which the client sends back as desde_id. The parameters are read
// before a connection is taken, so a refusal costs no database work.
RespostaApi listar_artigos_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido) {
  int64_t limite = 0, armazem = 0;
  std::optional<std::string> alterado_desde;
  std::optional<int64_t> desde_id, familia_id;
  if (auto r = parametro_limite(pedido, limite)) return *r;
  if (auto r = parametro_data(pedido, "alterado_desde", alterado_desde)) return *r;
  // An incremental reader also learns of deactivations.
  const bool inativos = parametro_booleano(pedido, "inativos").value_or(alterado_desde.has_value());
  if (auto r = parametro_armazem(pedido, chamada.posto.armazem_id, armazem)) return *r;
  if (auto r = parametro_inteiro(pedido, "desde_id", desde_id)) return *r;
  const auto q = padrao_pesquisa(parametro_consulta(pedido, "q"));
  if (auto r = parametro_inteiro(pedido, "familia_id", familia_id)) return *r;

  std::string sql = sql_artigo_api() + "WHERE a.id > ?2";
  if (q) sql += " AND (a.descricao LIKE ?3 OR a.referencia LIKE ?3 OR COALESCE(a.codigo_barras, '') LIKE ?3)";
  if (familia_id) sql += " AND a.familia_id = ?4";
  if (!inativos) sql += " AND a.ativo = 1";
  if (alterado_desde) sql += " AND a.alterado_em >= ?5";
  sql += " ORDER BY a.id LIMIT ?6";
  auto c = estado.pool.obter();
  // The values go by number, whichever filters are on: a filter left out still holds its place
  // with a null, and LIMIT ?6 keeps the highest number in every variant of the text. A new filter
  // needs its own number both in the text and in this list.
  Json linhas = c.linhas(sql, {armazem, desde_id.value_or(0), q, familia_id, alterado_desde, limite + 1});
  return resposta_json(200, pagina_api(artigos_api(linhas, chamada), limite));
}

RespostaApi obter_artigo_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido, int64_t id) {
  int64_t armazem = 0;
  if (auto r = parametro_armazem(pedido, chamada.posto.armazem_id, armazem)) return *r;
  auto linha = linha_do_artigo_api(estado, armazem, id);
  if (!linha) return resposta_erro(404, "nao_encontrado", "O artigo " + std::to_string(id) + " não existe.");
  return resposta_json(200, artigo_api(std::move(*linha), chamada.permissoes));
}

// Works in two steps: the text is parsed as GS1 and resolved to an article id, then the article is
// read by that id as in obter_artigo_api. The code is resolved before armazem_id is checked, so an
// unknown code answers 404 even when armazem_id is malformed.
RespostaApi artigo_por_codigo_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                                  const std::string& codigo) {
  auto resolvido = servicos::resolver_codigo(estado.pool, servicos::interpretar_gs1(codigo));
  if (!resolvido) return resposta_erro(404, "nao_encontrado", "Nenhum artigo activo com o código " + codigo + ".");
  int64_t armazem = 0;
  if (auto r = parametro_armazem(pedido, chamada.posto.armazem_id, armazem)) return *r;
  auto linha = linha_do_artigo_api(estado, armazem, resolvido->artigo_id);
  // Found a moment ago: gone now is a failure of the database's, not the client's.
  if (!linha) throw Erro::db("o artigo " + std::to_string(resolvido->artigo_id) + " desapareceu durante a leitura");
  Json artigo = artigo_api(std::move(*linha), chamada.permissoes);
  if (resolvido->leitura) artigo["leitura"] = *resolvido->leitura;
  return resposta_json(200, artigo);
}

// The stored picture goes through validar_imagem, whose type and bytes become the answer, so the
// body is the picture itself and not JSON. Errors of type Erro are caught here, not left to the
// dispatcher, so that the 500 carries the error's own text.
RespostaApi foto_do_artigo_api(EstadoApp& estado, const std::string& segmento) {
  auto id = inteiro_com_sinal(segmento);
  if (!id) return resposta_erro_texto(404, "nao_encontrado", "Artigo não encontrado.");
  std::optional<std::string> imagem;
  try {
    imagem = estado.pool.obter().texto("SELECT imagem FROM artigo_fotos WHERE artigo_id = ?", {*id});
  } catch (const Erro& e) {
    return resposta_erro(500, "erro_interno", e.mensagem());
  }
  if (!imagem) return resposta_erro_texto(404, "nao_encontrado", "O artigo não tem fotografia.");
  servicos::ImagemValidada foto;
  try {
    // The largest uint64_t as the limit means that no stored picture is refused for its size when
    // read.
    foto = servicos::validar_imagem(*imagem, std::numeric_limits<uint64_t>::max());
  } catch (const Erro& e) {
    return resposta_erro(500, "erro_interno", e.mensagem());
  }
  RespostaApi r;
  r.estado = 200;
  // Only these two types pass through by name; any other accepted type is sent as image/webp, so a
  // further format has to be added here.
  r.tipo_conteudo = foto.tipo == "image/jpeg" || foto.tipo == "image/png" ? foto.tipo : "image/webp";
  r.corpo = std::move(foto.dados);
  return r;
}

RespostaApi listar_stock_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido) {
  int64_t limite = 0;
  // armazem stays optional here: when absent it means all warehouses, not the warehouse of
  // chamada.posto as in the article reads.
  std::optional<int64_t> armazem, desde_id, artigo_id;
  if (auto r = parametro_limite(pedido, limite)) return *r;
  if (auto r = parametro_inteiro(pedido, "armazem_id", armazem)) return *r;
  if (auto r = parametro_inteiro(pedido, "desde_id", desde_id)) return *r;
  if (auto r = parametro_inteiro(pedido, "artigo_id", artigo_id)) return *r;
  const auto q = padrao_pesquisa(parametro_consulta(pedido, "q"));
  const bool abaixo_minimo = parametro_booleano(pedido, "abaixo_minimo").value_or(false);

  std::string sql =
      "SELECT a.id, a.referencia, a.codigo_barras, a.descricao, u.abreviatura AS unidade, a.qtd_minima, "
      "a.qtd_maxima, a.custo_medio FROM artigos a LEFT JOIN unidades u ON u.id = a.unidade_id "
      "WHERE a.controla_stock = 1 AND a.composto = 0 AND a.ativo = 1 AND a.id > ?1";
  if (artigo_id) sql += " AND a.id = ?2";
  if (q) sql += " AND (a.descricao LIKE ?3 OR a.referencia LIKE ?3 OR COALESCE(a.codigo_barras, '') LIKE ?3)";
  // Sums the stock of the chosen warehouse, or of all of them when ?4 is null, and compares it
  // before reservations are taken off. Equal counts as below: with a minimum of 5, rows of 3 and 2
  // give 5 and the article is listed. An article without stock rows sums to 0.
  if (abaixo_minimo)
    sql += " AND (SELECT COALESCE(SUM(s.quantidade), 0) FROM stock s WHERE s.artigo_id = a.id"
           " AND (?4 IS NULL OR s.armazem_id = ?4)) <= a.qtd_minima";
  sql += " ORDER BY a.id LIMIT ?5";
  auto c = estado.pool.obter();
  Json artigos = c.linhas(sql, {desde_id.value_or(0), artigo_id, q, armazem, limite + 1});

  // Reserved quantities and warehouse rows of the whole page: two statements
  // over an IN list of the page's integer ids.
  const auto ids = ids_da_pagina(artigos, limite);
  std::unordered_map<int64_t, Json> armazens_de;
  if (!ids.empty()) {
    const std::string lista = ids_em_texto(ids);
    std::unordered_map<int64_t, std::unordered_map<int64_t, double>> reservado;
    {
      // Totals the lines of NE documents in state N by article and warehouse; a document without a
      // warehouse counts on warehouse 1. The block ends this statement before the next one opens
      // on the same connection.
      auto st = c.consultar(
          "SELECT l.artigo_id, COALESCE(d.armazem_id, 1), SUM(l.quantidade) FROM documentos d "
          "JOIN documento_linhas l ON l.documento_id = d.id WHERE d.tipo_codigo = 'NE' AND d.estado = 'N' "
          "AND l.artigo_id IN (" + lista + ") GROUP BY l.artigo_id, COALESCE(d.armazem_id, 1)");
      while (st.passo()) reservado[st.inteiro(0)][st.inteiro(1)] = st.real(2);
    }
    auto st = c.consultar(
        "SELECT s.artigo_id, s.armazem_id, ar.nome, s.quantidade, s.ultima_entrada, s.ultima_saida "
        "FROM stock s JOIN armazens ar ON ar.id = s.armazem_id WHERE s.artigo_id IN (" + lista + ")"
        " AND (?1 IS NULL OR s.armazem_id = ?1) ORDER BY s.armazem_id",
        {armazem});
    while (st.passo()) {
      const int64_t artigo = st.inteiro(0), arm = st.inteiro(1);
      const double quantidade = st.real(3);
      // No reservation found means 0. disponivel is the plain difference and may be negative: 3 in
      // stock with 5 reserved gives -2.
      double reserva = 0;
      if (auto a = reservado.find(artigo); a != reservado.end())
        if (auto r = a->second.find(arm); r != a->second.end()) reserva = r->second;
      Json entrada = {{"armazem_id", arm},
                      {"armazem", st.texto(2)},
                      {"quantidade", quantidade_api(quantidade)},
                      {"reservado", quantidade_api(reserva)},
                      {"disponivel", quantidade_api(quantidade - reserva)},
                      {"ultima_entrada", st.nulo(4) ? Json() : Json(st.texto(4))},
                      {"ultima_saida", st.nulo(5) ? Json() : Json(st.texto(5))}};
      auto& lista_do_artigo = armazens_de[artigo];
      if (lista_do_artigo.is_null()) lista_do_artigo = Json::array();
      lista_do_artigo.push_back(std::move(entrada));
    }
  }

  Json registos = Json::array();
  for (auto& a : artigos) {
    Json armazens = Json::array();
    // An article without stock rows keeps the empty array, so its three totals are 0. An entry can
    // be moved out of the map because an id appears once in a page.
    if (auto id = inteiro_do_membro(a, "id"))
      if (auto it = armazens_de.find(*id); it != armazens_de.end()) armazens = std::move(it->second);
    a["quantidade"] = quantidade_api(somar_membro(armazens, "quantidade"));
    a["reservado"] = quantidade_api(somar_membro(armazens, "reservado"));
    a["disponivel"] = quantidade_api(somar_membro(armazens, "disponivel"));
    // The move comes after the three sums, which still read the array. The totals therefore cover
    // just the warehouses listed: a single one when armazem_id was given.
    a["armazens"] = std::move(armazens);
    registos.push_back(std::move(a));
  }
  if (!tem_permissao(chamada.permissoes, "api.custos")) retirar_custos(registos);
  return resposta_json(200, pagina_api(std::move(registos), limite));
}

// Pages by movement id in the same way as the articles. The LEFT JOIN keeps movements that have no
// document, with numero_doc null.
RespostaApi movimentos_stock_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido) {
  int64_t limite = 0;
  std::optional<int64_t> desde_id, artigo_id, armazem;
  std::optional<std::string> de;
  if (auto r = parametro_limite(pedido, limite)) return *r;
  if (auto r = parametro_inteiro(pedido, "desde_id", desde_id)) return *r;
  if (auto r = parametro_inteiro(pedido, "artigo_id", artigo_id)) return *r;
  if (auto r = parametro_inteiro(pedido, "armazem_id", armazem)) return *r;
  if (auto r = parametro_data(pedido, "de", de)) return *r;

  std::string sql =
      "SELECT m.id, m.data_hora, m.artigo_id, a.referencia, a.descricao, m.armazem_id, m.quantidade, m.saldo, "
      "m.custo, m.documento_id, d.numero_doc, m.descricao AS movimento FROM movimentos_stock m "
      "JOIN artigos a ON a.id = m.artigo_id LEFT JOIN documentos d ON d.id = m.documento_id WHERE m.id > ?1";
  if (artigo_id) sql += " AND m.artigo_id = ?2";
  if (armazem) sql += " AND m.armazem_id = ?3";
  // Compared as text: "2024-03-01" sorts before "2024-03-01T08:00:00", so a date without a time
  // takes in that whole day.
  if (de) sql += " AND m.data_hora >= ?4";
  sql += " ORDER BY m.id LIMIT ?5";
  Json linhas = estado.pool.obter().linhas(sql, {desde_id.value_or(0), artigo_id, armazem, de, limite + 1});
  Json pagina = pagina_api(std::move(linhas), limite);
  if (!tem_permissao(chamada.permissoes, "api.custos")) retirar_custos(pagina);
  return resposta_json(200, pagina);
}

RespostaApi rota_artigos(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi&) {
  return listar_artigos_api(e, c, p);
}

RespostaApi rota_um_artigo(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s) {
  int64_t id = 0;
  // Segment 0 is the collection, so the {id} of /artigos/{id} is segment 1. A refused id ends the
  // request here, before any query.
  if (auto r = id_do_caminho(s.at(1), id)) return *r;
  return obter_artigo_api(e, c, p, id);
}

RespostaApi rota_artigo_por_codigo(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi& s) {
  // In /artigos/codigo/{codigo} the code is the third segment. It stays text, as a conversion to a
  // number would lose leading zeros.
  return artigo_por_codigo_api(e, c, p, s.at(2));
}

RespostaApi rota_foto_do_artigo(EstadoApp& e, const ChamadaApi&, const PedidoApi&, const SegmentosApi& s) {
  // The segment goes on as text, without id_do_caminho, since foto_do_artigo_api parses it and
  // words its own 404.
  return foto_do_artigo_api(e, s.at(1));
}

RespostaApi rota_stock(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi&) {
  return listar_stock_api(e, c, p);
}

RespostaApi rota_movimentos_stock(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const SegmentosApi&) {
  return movimentos_stock_api(e, c, p);
}

}  // namespace mercalo::api

#include "services/catalogo/artigos.h"

#include <algorithm>

#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/indice_de_pesquisa.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "services/catalogo/artigos_sql.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// The search over description, reference, barcode and the text values of
// the branch data, on the pattern ?1 ("%text%"). The raw branch data must
// hold the pattern before its values are read one by one: without a
// backslash in the stored JSON every text value is in it verbatim, so the
// test only spares the reading, never drops a match.
constexpr const char* kFiltroArtigos =
    "(a.descricao LIKE ?1 OR a.referencia LIKE ?1 OR IFNULL(a.codigo_barras,'') LIKE ?1"
    " OR (a.atributos IS NOT NULL AND (instr(a.atributos, char(92)) > 0 OR a.atributos LIKE ?1)"
    " AND EXISTS (SELECT 1 FROM json_each(a.atributos) j WHERE j.type = 'text' AND j.value LIKE ?1)))"
    " AND (?2 IS NULL OR a.familia_id = ?2) AND (?3 = 1 OR a.ativo = 1)";

// The largest page that may be picked by walking the description index.
constexpr int64_t kLimitePasseio = 5000;

}  // namespace

std::optional<std::string> consulta_trigramas(std::string_view q) {
  std::string consulta;
  size_t inicio = 0;
  for (size_t i = 0; i <= q.size(); ++i) {
    // A NUL ends a piece too: the index query would stop reading there.
    if (i < q.size() && q[i] != '%' && q[i] != '_' && q[i] != '\0') continue;
    const std::string_view peca = q.substr(inicio, i - inicio);
    inicio = i + 1;
    if (contar_caracteres(peca) < 3) continue;
    if (!consulta.empty()) consulta += " AND ";
    consulta += '"';
    for (char c : peca) {
      if (c == '"') consulta += '"';
      consulta += c;
    }
    consulta += '"';
  }
  if (consulta.empty()) return std::nullopt;
  return consulta;
}

db::LinhasJson listar_artigos(EstadoApp& estado, const rpc::artigos::ArtigosFiltro& in, bool com_indice) {
  sessao_obrigatoria(estado);
  const std::string q(aparar_unicode(in.q ? std::string_view(*in.q) : std::string_view()));
  const std::string padrao = "%" + q + "%";
  const int64_t limite = in.limite.value_or(500);
  const int64_t armazem = in.armazem_id.value_or(posto_atual(estado).armazem_id);
  std::vector<db::Parametro> ps = {padrao, in.familia_id, in.inativos.value_or(false), limite, armazem, hoje_iso()};
  auto c = estado.pool.obter();
  const std::string sql = sql_artigos(5, 6);
  // A page of the list read page by page: the matches in the order of their
  // descriptions, ties by id. Keyset paging (`apos`) starts after the values
  // the page before ended on, a walk of the description index from there that
  // costs the same wherever it starts; an article added, changed or removed
  // meanwhile (the one the page ended on too) neither repeats nor hides
  // another. A position (`inicio`) skips that many rows first.
  if (in.apos) {
    ps.emplace_back(in.apos->descricao);
    ps.emplace_back(in.apos->id);
    return c.linhas_texto(
        sql + " WHERE " + kFiltroArtigos + " AND (a.descricao, a.id) > (?7, ?8) ORDER BY a.descricao, a.id LIMIT ?4",
        ps);
  }
  if (in.inicio) {
    ps.emplace_back(std::max<int64_t>(0, *in.inicio));
    return c.linhas_texto(sql + " WHERE " + kFiltroArtigos + " ORDER BY a.descricao, a.id LIMIT ?4 OFFSET ?7", ps);
  }
  // Without a search text every article matches and the walk of the
  // description index stops at the limit.
  if (q.empty()) return c.linhas_texto(sql + " WHERE " + kFiltroArtigos + " ORDER BY a.descricao LIMIT ?4", ps);

  // With one, a query picks the ids of the page (in the order of their
  // descriptions, ties by id) and only those are joined and returned. How it
  // picks them depends on how many articles may match: a walk of the
  // description index pays off when matches are dense (it stops at the
  // limit), visits of the candidates one by one when they are few, and one
  // pass over the table otherwise (a full walk of the index would visit the
  // rows in random order, several times slower).
  const auto pagina = [&](const std::string& ids) {
    return c.linhas_texto(sql + " WHERE a.id IN (" + ids + ") ORDER BY a.descricao", ps);
  };
  const std::string artigos = "SELECT a.id FROM artigos a JOIN taxas_iva t ON t.id = a.taxa_iva_id WHERE ";
  const std::string uma_passagem = artigos + kFiltroArtigos + " ORDER BY +a.descricao LIMIT ?4";
  if (!com_indice) return pagina(uma_passagem);
  // A walk of the description index is tried for pages of up to
  // kLimitePasseio rows when more than four times the page may match.
  const bool passeio = limite >= 0 && limite <= kLimitePasseio;
  const int64_t denso = 4 * limite;

  // When the first articles by description already fill the page, they are
  // the page: a walk of at most `denso` rows of the description index.
  const auto pelos_primeiros = [&]() -> std::optional<db::LinhasJson> {
    ps.emplace_back(denso);
    db::LinhasJson linhas = pagina(std::string("SELECT id FROM (SELECT a.id, ") + kFiltroArtigos +
                         " AS sim FROM artigos a JOIN taxas_iva t ON t.id = a.taxa_iva_id ORDER BY a.descricao"
                         " LIMIT ?7) WHERE sim LIMIT ?4");
    ps.pop_back();
    if (int64_t(linhas.quantas) == limite) return linhas;
    return std::nullopt;
  };

  if (auto trigramas = consulta_trigramas(q)) {
    // The trigram index gives the articles that hold every long enough
    // piece of the text; the filter itself then decides on each of them.
    constexpr const char* kCandidatos = "(SELECT rowid FROM artigos_pesquisa WHERE artigos_pesquisa MATCH ?7)";
    const bool densos =
        passeio && *c.inteiro("SELECT count(*) FROM (SELECT rowid FROM artigos_pesquisa WHERE artigos_pesquisa "
                              "MATCH ?1 LIMIT ?2)",
                              {*trigramas, denso + 1}) > denso;
    // Dense matches that open the description order (a common word at the
    // start of the descriptions) need not read every candidate of the index.
    if (densos)
      if (auto linhas = pelos_primeiros()) return std::move(*linhas);
    ps.emplace_back(*trigramas);
    // Dense matches: one walk of the description index that joins only the
    // rows of the page, already in their order (ties by id, as the index).
    if (densos)
      return c.linhas_texto(sql + " WHERE +a.id IN " + kCandidatos + " AND " + kFiltroArtigos +
                          " ORDER BY a.descricao LIMIT ?4",
                      ps);
    return pagina(artigos + "a.id IN " + kCandidatos + " AND " + kFiltroArtigos + " ORDER BY +a.descricao LIMIT ?4");
  }
  // A text too short for the index: the first articles by description, or
  // one pass.
  if (passeio)
    if (auto linhas = pelos_primeiros()) return std::move(*linhas);
  return pagina(uma_passagem);
}

RespostaJson artigos_listar(EstadoApp& estado, const rpc::artigos::ArtigosFiltro& in) {
  // A search index that FTS5 refuses is made again from the articles first.
  return RespostaJson::de_texto(
      db::sem_falhar_pela_pesquisa(estado.pool, [&] { return listar_artigos(estado, in, true); }).texto);
}

Json artigos_obter(EstadoApp& estado, const rpc::IdIn& in) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  auto linha = c.linha(sql_artigos(1, 2) + " WHERE a.id = ?3", {posto_atual(estado).armazem_id, hoje_iso(), in.id});
  if (!linha) throw Erro::nao_encontrado();
  (*linha)["codigos"] =
      c.linhas("SELECT codigo, descricao, quantidade FROM artigo_codigos WHERE artigo_id = ? ORDER BY id", {in.id});
  return *linha;
}

Json artigos_por_ids(EstadoApp& estado, const rpc::artigos::IdsIn& in) {
  sessao_obrigatoria(estado);
  if (in.ids.empty()) return Json::array();
  std::string sql = sql_artigos(1, 2) + " WHERE a.id IN (";
  std::vector<db::Parametro> ps = {posto_atual(estado).armazem_id, hoje_iso()};
  for (size_t i = 0; i < in.ids.size(); ++i) {
    sql += i ? ",?" : "?";
    ps.emplace_back(in.ids[i]);
  }
  return estado.pool.obter().linhas(sql + ")", ps);
}

Json artigos_componentes(EstadoApp& estado, const rpc::IdIn& in) {
  sessao_obrigatoria(estado);
  return estado.pool.obter().linhas(
      "SELECT c.componente_id, c.quantidade, a.referencia, a.descricao, a.custo_medio, u.abreviatura AS unidade "
      "FROM artigo_componentes c JOIN artigos a ON a.id = c.componente_id LEFT JOIN unidades u ON u.id = a.unidade_id "
      "WHERE c.artigo_id = ? ORDER BY a.descricao",
      {in.id});
}

Json artigos_codigo_usado(EstadoApp& estado, const rpc::artigos::CodigoUsadoIn& in) {
  sessao_obrigatoria(estado);
  const std::string codigo(aparar_unicode(in.codigo));
  if (codigo.empty()) return nullptr;
  auto linha = estado.pool.obter().linha(
      "SELECT a.id, a.referencia, a.descricao, a.ativo FROM artigos a "
      "WHERE a.id <> ?1 AND (a.referencia = ?2 OR a.codigo_barras = ?2 OR EXISTS (SELECT 1 FROM artigo_codigos c "
      "WHERE c.artigo_id = a.id AND c.codigo = ?2)) LIMIT 1",
      {in.id.value_or(0), codigo});
  if (!linha) return nullptr;
  (*linha)["ativo"] = (*linha)["ativo"] == 1;
  return *linha;
}

Json artigos_eliminar(EstadoApp& estado, const rpc::IdIn& in) {
  exigir_permissao(estado, "artigos.editar");
  int64_t documentos, usos;
  {
    auto c = estado.pool.obter();
    if (!c.inteiro("SELECT id FROM artigos WHERE id = ?", {in.id})) throw Erro::nao_encontrado();
    documentos = *c.inteiro("SELECT COUNT(DISTINCT documento_id) FROM documento_linhas WHERE artigo_id = ?", {in.id});
    usos = *c.inteiro(
        "SELECT (SELECT COUNT(*) FROM movimentos_stock WHERE artigo_id = ?1) + "
        "(SELECT COUNT(*) FROM lotes WHERE artigo_id = ?1) + "
        "(SELECT COUNT(*) FROM artigo_componentes WHERE componente_id = ?1) + "
        "(SELECT COUNT(*) FROM avenca_linhas WHERE artigo_id = ?1) + "
        "(SELECT COUNT(*) FROM of_ordem_linhas WHERE artigo_id = ?1) + "
        "(SELECT COUNT(*) FROM promocao_regras WHERE artigo_id = ?1)",
        {in.id});
  }
  if (documentos == 0 && usos == 0) {
    auto tx = db::iniciar_transacao(estado.pool);
    tx.executar("DELETE FROM stock WHERE artigo_id = ? AND quantidade = 0", {in.id});
    bool apagado = true;
    try {
      tx.executar("DELETE FROM artigos WHERE id = ?", {in.id});
    } catch (const Erro& e) {
      if (e.tipo() != Erro::Tipo::Db) throw;
      apagado = false;  // a use that the counts did not see: deactivate instead
    }
    if (apagado) {
      tx.commit();
      return {{"eliminado", true}};
    }
  }
  estado.pool.obter().executar("UPDATE artigos SET ativo = 0 WHERE id = ?", {in.id});
  return {{"eliminado", false}, {"desactivado", true}, {"documentos", documentos}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_artigos(Tabela& t) {
  t.adicionar("artigos.listar", com_registo(&servicos::artigos_listar));
  t.adicionar("artigos.obter", com_registo(&servicos::artigos_obter));
  t.adicionar("artigos.porIds", com_registo(&servicos::artigos_por_ids));
  t.adicionar("artigos.componentes", com_registo(&servicos::artigos_componentes));
  t.adicionar("artigos.codigoUsado", com_registo(&servicos::artigos_codigo_usado));
  t.adicionar("artigos.eliminar", com_registo(&servicos::artigos_eliminar));
}

}  // namespace mercalo::rpc

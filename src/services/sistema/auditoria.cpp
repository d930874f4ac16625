/*
 * Answers queries on the audit log: a filtered list, the history of one record, the values to
 * filter by, and a check of the seal chain. Each call checks the permission before it touches the
 * database. List and history share one SELECT and send their rows through the same step, which
 * parses the stored JSON and adds the entity's display name.
 */
#include "services/sistema/auditoria.h"

#include <algorithm>

#include "auditoria/nomes.h"
#include "auditoria/registo.h"
#include "auditoria/selo.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// Also sent by auditoria_opcoes as `limite`, so a caller can tell when a list may have been cut.
constexpr int kLimiteListar = 5000;
// The LEFT JOINs keep entries without a matching user or post; their `utilizador` or `posto` is
// then null.
constexpr const char* kBase =
    "SELECT a.id, a.data_hora, a.acao, a.detalhe, a.entidade, a.registo_id, a.antes, a.depois, a.origem, "
    "a.utilizador_id, u.nome AS utilizador, p.descricao AS posto FROM auditoria a "
    "LEFT JOIN utilizadores u ON u.id = a.utilizador_id LEFT JOIN postos p ON p.id = a.posto_id";

Json linhas_auditoria_json(Json linhas) {
  for (auto& l : linhas) {
    for (const char* k : {"antes", "depois"})
      if (l[k].is_string()) l[k] = ler_json_ou_nulo(l[k].get<std::string>());
    l["entidade_nome"] = l["entidade"].is_string() ? Json(auditoria::nome_da_entidade(l["entidade"].get<std::string>()))
                                                   : Json(nullptr);
  }
  return linhas;
}

// Escapes the LIKE wildcards so they match as plain characters: `50%_a` becomes `%50\%\_a%`. It
// works only with the ESCAPE clause of the query that takes the pattern.
std::string padrao_like(std::string_view texto) {
  std::string r = "%";
  for (char c : texto) {
    if (c == '\\' || c == '%' || c == '_') r += '\\';
    r += c;
  }
  return r + "%";
}

}  // namespace

Json auditoria_listar(EstadoApp& estado, const rpc::auditoria::ListarIn& in) {
  exigir_permissao(estado, "sistema.auditoria");
  std::optional<std::string> chave;
  if (in.registo_id) chave = auditoria::texto_do_id(*in.registo_id);
  auto texto = texto_opcional(in.texto);
  // A null parameter switches its filter off. The end date counts whole: with `ate` 2024-03-31 the
  // bound is below 2024-04-01, so entries from any hour of the 31st are included. If `ate` is not
  // a date, date() gives NULL and no row matches. Descending ids make the limit keep the newest
  // entries.
  std::string sql = std::string(kBase) +
                    " WHERE a.data_hora >= ?1 AND a.data_hora < date(?2, '+1 day') AND (?3 IS NULL OR "
                    "a.utilizador_id = ?3) AND (?4 IS NULL OR a.acao = ?4) AND (?5 IS NULL OR a.entidade = ?5) AND "
                    "(?6 IS NULL OR a.registo_id = ?6) AND (?7 IS NULL OR a.detalhe LIKE ?7 ESCAPE '\\' OR a.antes "
                    "LIKE ?7 ESCAPE '\\' OR a.depois LIKE ?7 ESCAPE '\\' OR u.nome LIKE ?7 ESCAPE '\\') AND (?8 IS "
                    "NULL OR a.origem = ?8) ORDER BY a.id DESC LIMIT " +
                    std::to_string(kLimiteListar);
  auto c = estado.pool.obter();
  return linhas_auditoria_json(c.linhas(
      sql, std::vector<db::Parametro>{std::string(aparar_unicode(in.de)), std::string(aparar_unicode(in.ate)),
                                      in.utilizador_id, texto_opcional(in.evento), texto_opcional(in.entidade), chave,
                                      texto ? std::optional<std::string>(padrao_like(*texto)) : std::nullopt,
                                      texto_opcional(in.origem)}));
}

Json auditoria_historico(EstadoApp& estado, const rpc::auditoria::HistoricoIn& in) {
  exigir_permissao(estado, "sistema.auditoria");
  auto chave = auditoria::texto_do_id(in.registo_id);
  if (!chave) return Json::array();
  // Ids of a deleted record may be given again to a new one (the newest
  // customer deleted, the next supplier saved): the history starts at the
  // record's own creation, or just after the deletion of the one before it.
  auto c = estado.pool.obter();
  // The lower bound is the largest of the creation ids and the deletion ids plus one. With CRIAR
  // at 10 and ELIMINAR at 20 the history starts at 21, leaving the deletion out; a later CRIAR at
  // 30 moves the start to 30. With neither logged, COALESCE gives 0 and the bound excludes
  // nothing.
  return linhas_auditoria_json(c.linhas(
      std::string(kBase) +
          " WHERE a.entidade = ?1 AND a.registo_id = ?2 AND a.id >= COALESCE((SELECT MAX(CASE WHEN b.acao = "
          "'CRIAR' THEN b.id ELSE b.id + 1 END) FROM auditoria b WHERE b.entidade = ?1 AND b.registo_id = ?2 AND "
          "b.acao IN ('CRIAR', 'ELIMINAR')), 0) ORDER BY a.id DESC LIMIT 1000",
      {std::string(aparar_unicode(in.entidade)), *chave}));
}

Json auditoria_opcoes(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.auditoria");
  auto c = estado.pool.obter();
  Json acoes = Json::array();
  {
    auto st = c.consultar("SELECT DISTINCT acao FROM auditoria ORDER BY acao");
    while (st.passo()) acoes.push_back(st.texto(0));
  }
  // The display name comes first in the pair because the list is sorted by it; entities that share
  // a name keep the order the query gave them.
  std::vector<std::pair<std::string, std::string>> fichas;
  {
    auto st = c.consultar("SELECT DISTINCT entidade FROM auditoria WHERE entidade IS NOT NULL");
    while (st.passo()) fichas.emplace_back(auditoria::nome_da_entidade(st.texto(0)), st.texto(0));
  }
  std::stable_sort(fichas.begin(), fichas.end(), [](auto& a, auto& b) { return a.first < b.first; });
  Json lista = Json::array();
  for (auto& [nome, entidade] : fichas) lista.push_back({{"entidade", entidade}, {"nome", nome}});
  return {{"acoes", acoes}, {"fichas", lista}, {"limite", kLimiteListar}};
}

Json auditoria_verificar(EstadoApp& estado) {
  exigir_permissao(estado, "sistema.auditoria");
  // Sealing comes before the check, which therefore reads the chain as this step left it.
  auditoria::selar_auditoria(estado.pool);
  auto v = auditoria::verificar_cadeia(estado.pool);
  // `integra` follows from `problema` alone; the counts are reported beside it and do not change
  // the verdict here.
  return {{"integra", v.problema.is_null()}, {"total", v.total},       {"conferidas", v.conferidas},
          {"pendentes", v.pendentes},        {"quebras", v.quebras},   {"alheias", v.alheias},
          {"linhas_alheias", v.linhas_alheias},   {"primeiro", v.primeiro},
          {"ultimo", v.ultimo},              {"problema", v.problema}, {"verificado_em", agora_iso()}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_auditoria(Tabela& t) {
  t.adicionar("auditoria.listar", com_registo(&servicos::auditoria_listar));
  t.adicionar("auditoria.historico", com_registo(&servicos::auditoria_historico));
  t.adicionar("auditoria.opcoes", sem_parametros(&servicos::auditoria_opcoes));
  t.adicionar("auditoria.verificar", sem_parametros(&servicos::auditoria_verificar));
}

}  // namespace mercalo::rpc

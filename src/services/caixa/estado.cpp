/*
 * Computes the summary of a cash session from the documents, payments and movements linked to it;
 * totals are worked out on each call, not stored. The methods require a logged-in user, find the
 * session and pass its id to one summary routine, which also serves the opening of a session. That
 * routine derives the cash expected in the drawer and, once the session is closed, compares each
 * payment mode with what was counted. While it is open, a blind closing hides the figures from
 * users who may not see totals.
 */
#include "services/caixa/estado.h"

#include "core/erro.h"
#include "core/limites.h"
#include "rpc/tabela.h"
#include "services/caixa/sessao.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// A stored JSON text replaced by the value it holds; a text that does not
// parse stays as it is.
void abrir_json_guardado(Json& linha, const char* coluna) {
  // A null column, as when nothing was counted yet, is left alone.
  if (!linha[coluna].is_string()) return;
  // The final `false` makes the parser return a discarded value instead of throwing, so damaged
  // text does not block the summary.
  Json v = Json::parse(linha[coluna].get<std::string>(), nullptr, false);
  if (!v.is_discarded()) linha[coluna] = std::move(v);
}

// One row of the comparison, the difference being counted minus expected: 49500 counted against
// 50000 gives -500. Cash ("NU") uses the drawer figure and `valor_contado`, since the float and
// the movements also change what should be there; other modes use their sales total and their
// entry in `contado_modos`.
Json linha_da_conferencia(const Json& modo, int64_t esperado_numerario, const Json& sessao,
                          const Json& contado_modos) {
  const std::string codigo = modo["codigo"].get<std::string>();
  const int64_t total = modo["total"].get<int64_t>();
  Json contado = nullptr;
  int64_t esperado = total;
  if (codigo == "NU") {
    esperado = esperado_numerario;
    contado = sessao["valor_contado"];
  } else if (contado_modos.is_object()) {
    auto it = contado_modos.find(codigo);
    // An entry that is not an integer is treated as not counted, which leaves the difference null
    // rather than showing a false shortage.
    if (it != contado_modos.end() && it->is_number_integer()) contado = *it;
  }
  // Modes with neither a total nor a count give null, which conferencia_caixa drops. Cash keeps
  // its row even at zero.
  if (codigo != "NU" && total == 0 && contado.is_null()) return nullptr;
  Json diferenca = contado.is_null() ? Json(nullptr) : Json(subtracao_saturada(contado.get<int64_t>(), esperado));
  return {{"codigo", codigo},
          {"descricao", modo["descricao"]},
          {"esperado", esperado},
          {"contado", std::move(contado)},
          {"diferenca", std::move(diferenca)}};
}

Json conferencia_caixa(const Json& por_modo, int64_t esperado_numerario, const Json& sessao) {
  Json linhas = Json::array();
  for (const Json& modo : por_modo) {
    Json l = linha_da_conferencia(modo, esperado_numerario, sessao, sessao["contado_modos"]);
    if (!l.is_null()) linhas.push_back(std::move(l));
  }
  return linhas;
}

// The two integers of an aggregate over one session.
std::pair<int64_t, int64_t> dois_totais_da_sessao(db::Executor& c, std::string_view sql, int64_t sessao_id) {
  // An aggregate without GROUP BY yields exactly one row even when nothing matches, so the result
  // of passo needs no check. Queries passed here must keep that form.
  auto st = c.consultar(sql, {sessao_id});
  st.passo();
  return {st.inteiro(0), st.inteiro(1)};
}

// Without a logged-in session the answer is no, so the totals stay hidden.
bool pode_ver_totais(const EstadoApp& estado) {
  auto s = sessao_atual(estado);
  return s && tem_permissao(s->permissoes, "caixa.ver_totais");
}

}  // namespace

// Reads the option of the caller's workstation, not of the one that owns the session shown. A
// missing or non-boolean value counts as off.
bool fecho_cego_ativo(const EstadoApp& estado) {
  const Json opcoes = posto_atual(estado).opcoes;
  if (!opcoes.is_object()) return false;
  auto it = opcoes.find("fecho_cego");
  return it != opcoes.end() && it->is_boolean() && it->get<bool>();
}

// Throws not-found for an unknown id. The queries filter on estado 'N', so documents in another
// state do not count.
Json resumo_sessao_caixa(const EstadoApp& estado, int64_t id) {
  auto c = estado.pool.obter();
  auto linha = c.linha(
      "SELECT c.*, u.nome AS utilizador, ps.descricao AS posto FROM caixa_sessoes c JOIN utilizadores u ON u.id = "
      "c.utilizador_id LEFT JOIN postos ps ON ps.id = c.posto_id WHERE c.id = ?",
      {id});
  if (!linha) throw Erro::nao_encontrado();
  Json sessao = std::move(*linha);
  abrir_json_guardado(sessao, "contagem");
  abrir_json_guardado(sessao, "contado_modos");

  // Starts from the table of modes, so a mode without payments still appears, with total 0.
  Json por_modo = c.linhas(
      "SELECT m.codigo, m.descricao, COALESCE(x.total, 0) AS total FROM modos_pagamento m LEFT JOIN (SELECT "
      "dp.modo_codigo, soma_saturada(dp.valor) AS total FROM documentos d JOIN documento_pagamentos dp ON dp.documento_id = d.id "
      "WHERE d.caixa_sessao_id = ?1 AND d.estado = 'N' GROUP BY dp.modo_codigo) x ON x.modo_codigo = m.codigo "
      "ORDER BY m.ordem",
      {id});
  const auto [documentos, total_vendido] = dois_totais_da_sessao(
      c,
      "SELECT COUNT(*), COALESCE(soma_saturada(total), 0) FROM documentos WHERE caixa_sessao_id = ? AND estado = 'N' AND "
      "tipo_codigo IN ('FR','RC')",
      id);
  // A movement without a mode counts as cash, and movements in other modes stay out of these two
  // sums because they do not change the drawer; the `movimentos` list below shows them all.
  const auto [entradas, saidas] = dois_totais_da_sessao(
      c,
      "SELECT COALESCE(soma_saturada(CASE WHEN tipo='ENTRADA' THEN valor END), 0), COALESCE(soma_saturada(CASE WHEN tipo='SAIDA' THEN "
      "valor END), 0) FROM caixa_movimentos WHERE sessao_id = ? AND COALESCE(modo_codigo, 'NU') = 'NU'",
      id);
  Json movimentos = c.linhas("SELECT * FROM caixa_movimentos WHERE sessao_id = ? ORDER BY id", {id});
  Json artigos = c.linhas(
      "SELECT l.referencia, l.descricao, soma_saturada(l.quantidade) AS quantidade, soma_saturada(l.total) AS total FROM documento_linhas "
      "l JOIN documentos d ON d.id = l.documento_id WHERE d.caixa_sessao_id = ? AND d.estado = 'N' AND d.tipo_codigo "
      "= 'FR' GROUP BY l.referencia, l.descricao ORDER BY total DESC",
      {id});
  // Each payment is converted at its own rate and rounded before adding, so payments in one
  // currency at different rates add up correctly.
  Json moedas = c.linhas(
      "SELECT dp.moeda, soma_saturada(dp.valor_moeda) AS valor, CAST(soma_saturada(ROUND(dp.valor_moeda * dp.cambio)) AS INTEGER) AS kz "
      "FROM documentos d JOIN documento_pagamentos dp ON dp.documento_id = d.id WHERE d.caixa_sessao_id = ? AND "
      "d.estado = 'N' AND dp.moeda IS NOT NULL GROUP BY dp.moeda ORDER BY dp.moeda",
      {id});

  // Foreign notes lie in the drawer in place of kwanzas, so their value
  // leaves the kwanzas expected.
  // Saturating, as every total of the till (core/limites.h).
  int64_t numerario = subtracao_saturada(soma_saturada(sessao["valor_inicial"].get<int64_t>(), entradas), saidas);
  // With a float of 10000, 2000 in, 500 out, 30000 of cash sales and 8500 worth of foreign notes,
  // the drawer should hold 10000 + 2000 - 500 + 30000 - 8500 = 33000.
  for (const Json& m : por_modo)
    if (m["codigo"] == "NU") numerario = soma_saturada(numerario, m["total"].get<int64_t>());
  for (const Json& m : moedas)
    if (m["kz"].is_number_integer()) numerario = subtracao_saturada(numerario, m["kz"].get<int64_t>());

  const bool aberta = sessao["estado"] == "ABERTA";
  // Built before `sessao` and `por_modo` are moved into the result below; after that both would be
  // empty. An open session has no final count yet, so its list is empty.
  Json conferencia = aberta ? Json::array() : conferencia_caixa(por_modo, numerario, sessao);
  Json r = {{"sessao", std::move(sessao)},
            {"por_modo", std::move(por_modo)},
            {"documentos", documentos},
            {"total_vendido", total_vendido},
            {"entradas", entradas},
            {"saidas", saidas},
            {"movimentos", std::move(movimentos)},
            {"artigos", std::move(artigos)},
            {"numerario_esperado", numerario},
            {"moedas_estrangeiras", std::move(moedas)},
            {"conferencia", std::move(conferencia)},
            {"cego", false}};
  // Depends on who is asking: the same open session shows its totals to a user with
  // "caixa.ver_totais". Once closed, the figures are shown in full.
  if (aberta && fecho_cego_ativo(estado) && !pode_ver_totais(estado)) {
    r["cego"] = true;
    r["numerario_esperado"] = nullptr;
    r["total_vendido"] = nullptr;
    r["artigos"] = Json::array();
    r["moedas_estrangeiras"] = Json::array();
    // The rows stay, with code and description, so the modes can still be listed without their
    // amounts.
    for (Json& m : r["por_modo"]) m["total"] = nullptr;
  }
  return r;
}

// Gives null when this workstation has no open session. The inner block returns the connection
// before the summary takes its own, so one call does not hold two.
Json caixa_estado(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  std::optional<int64_t> id;
  {
    auto c = estado.pool.obter();
    id = sessao_aberta_posto(c, posto_atual(estado).id);
  }
  if (!id) return nullptr;
  return resumo_sessao_caixa(estado, *id);
}

// Works for open and closed sessions, of this workstation or another.
Json caixa_obter(EstadoApp& estado, const rpc::IdIn& in) {
  sessao_obrigatoria(estado);
  return resumo_sessao_caixa(estado, in.id);
}

// The 200 most recent sessions, with the id deciding between equal opening times. The sales total
// uses the same filter as `total_vendido` in the summary, so the two agree.
Json caixa_sessoes(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  return db::linhas_json(
      estado.pool,
      "SELECT c.id, c.posto_id, ps.descricao AS posto, u.nome AS utilizador, c.aberta_em, c.fechada_em, "
      "c.valor_inicial, c.valor_contado, c.estado, c.numero_z, (SELECT COALESCE(soma_saturada(total), 0) FROM documentos d "
      "WHERE d.caixa_sessao_id = c.id AND d.estado = 'N' AND d.tipo_codigo IN ('FR','RC')) AS total_vendido FROM "
      "caixa_sessoes c JOIN utilizadores u ON u.id = c.utilizador_id LEFT JOIN postos ps ON ps.id = c.posto_id "
      "ORDER BY c.aberta_em DESC, c.id DESC LIMIT 200");
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

// The adapter must fit the handler: com_registo for one that takes a decoded record,
// sem_parametros for one that takes only the state.
void metodos_caixa_estado(Tabela& t) {
  t.adicionar("caixa.estado", sem_parametros(&servicos::caixa_estado));
  t.adicionar("caixa.obter", com_registo(&servicos::caixa_obter));
  t.adicionar("caixa.sessoes", sem_parametros(&servicos::caixa_sessoes));
}

}  // namespace mercalo::rpc

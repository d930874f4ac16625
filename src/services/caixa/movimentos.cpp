/*
 * Records cash entries and exits against the open session of the caller's workstation, and reads
 * one back with its lines. A request is validated, condensed by montar_vale into one amount,
 * description and rubric, and stored in a single transaction as a header row plus a row per line.
 * The answer is the session summary, read after the commit so that it includes the new voucher.
 */
#include "services/caixa/movimentos.h"

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "services/caixa/estado.h"
#include "services/caixa/sessao.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr size_t kMaxLinhasVale = 30;

// The rubric every line shares (after trimming), or none.
std::optional<std::string> rubrica_comum(const std::vector<rpc::caixa::MovLinhaIn>& linhas) {
  // front() needs at least one line; montar_vale returns before this call when there are none.
  std::optional<std::string> primeira = texto_opcional(linhas.front().rubrica);
  if (!primeira) return std::nullopt;
  for (const auto& l : linhas)
    if (texto_opcional(l.rubrica) != primeira) return std::nullopt;
  return primeira;
}

// The header values of a voucher, as they go into caixa_movimentos.
struct ValeDeCaixa {
  int64_t valor = 0;
  std::string descricao;
  std::optional<std::string> rubrica;
};

// With lines, their sum replaces in.valor, whereas a description or rubric given in the header
// wins over one derived from the lines. Lines "Pão" 500 and "Leite" 700 under a blank description
// give valor 1200 and "Pão e mais 1".
ValeDeCaixa montar_vale(const rpc::caixa::MovIn& in) {
  ValeDeCaixa v;
  v.descricao = std::string(aparar_unicode(in.descricao));
  v.rubrica = texto_opcional(in.rubrica);
  if (in.linhas.empty()) {
    v.valor = in.valor;
    return v;
  }
  for (const auto& l : in.linhas) v.valor = somar_centimos(v.valor, l.valor, "O total do vale passa o valor máximo.");
  if (v.descricao.empty()) {
    v.descricao = std::string(aparar_unicode(in.linhas.front().descricao));
    if (in.linhas.size() > 1) v.descricao += " e mais " + std::to_string(in.linhas.size() - 1);
  }
  if (!v.rubrica) v.rubrica = rubrica_comum(in.linhas);
  return v;
}

}  // namespace

Json caixa_movimento(EstadoApp& estado, const rpc::caixa::MovIn& in) {
  Sessao s = exigir_permissao(estado, "caixa.movimentos");
  const int64_t posto = posto_atual(estado).id;
  {
    auto c = estado.pool.obter();
    // Only an early refusal: the id is not kept, because the session may close before the voucher
    // is written.
    if (!sessao_aberta_posto(c, posto)) throw erro_msg("Não há caixa aberto.");
  }
  if (in.tipo != "ENTRADA" && in.tipo != "SAIDA") throw erro_msg("Tipo de movimento inválido.");
  if (in.linhas.size() > kMaxLinhasVale) throw erro_msg("No máximo " + std::to_string(kMaxLinhasVale) + " linhas por vale.");
  // Checked before montar_vale, which relies on it: the first line's description must not be blank
  // when it becomes the header's.
  for (const auto& l : in.linhas)
    if (aparar_unicode(l.descricao).empty() || l.valor < 1)
      throw erro_msg("Cada linha precisa de uma descrição e de um valor.");
  const ValeDeCaixa v = montar_vale(in);
  if (v.valor <= 0 || v.descricao.empty()) throw erro_msg("Indique o valor e a descrição.");

  int64_t sessao = 0, movimento = 0;
  {
    auto tx = db::iniciar_transacao(estado.pool);
    // Looked up again under the write lock: a session closed meanwhile takes no voucher.
    auto aberta = sessao_aberta_posto(tx, posto);
    if (!aberta) throw erro_msg("Não há caixa aberto.");
    sessao = *aberta;
    // A voucher sent without a payment mode is stored as NU. The returned id ties the lines below
    // to this header.
    movimento = tx.inserir(
        "INSERT INTO caixa_movimentos (sessao_id, data_hora, tipo, valor, descricao, rubrica, modo_codigo, "
        "beneficiario, utilizador_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {sessao, agora_iso(), in.tipo, v.valor, v.descricao, v.rubrica, in.modo.value_or("NU"),
         texto_opcional(in.beneficiario), s.id});
    // Trimmed again here, since the validation above looked at the trimmed text without changing
    // the input.
    for (const auto& l : in.linhas)
      tx.executar("INSERT INTO caixa_movimento_linhas (movimento_id, descricao, rubrica, valor) VALUES (?, ?, ?, ?)",
                  {movimento, std::string(aparar_unicode(l.descricao)), texto_opcional(l.rubrica), l.valor});
    tx.commit();
  }
  Json r = resumo_sessao_caixa(estado, sessao);
  r["movimento_id"] = movimento;
  return r;
}

Json caixa_movimento_obter(EstadoApp& estado, const rpc::IdIn& in) {
  sessao_obrigatoria(estado);
  auto c = estado.pool.obter();
  // The LEFT JOINs keep the voucher readable when its user, workstation or payment mode has no
  // matching row. A movement whose user has no name to show takes that of the session's user, and
  // one without a mode shows the description of NU.
  auto linha = c.linha(
      "SELECT m.*, COALESCE(u.nome, us.nome) AS utilizador, ps.descricao AS posto, mp.descricao AS modo FROM "
      "caixa_movimentos m JOIN caixa_sessoes c ON c.id = m.sessao_id LEFT JOIN utilizadores u ON u.id = "
      "m.utilizador_id LEFT JOIN utilizadores us ON us.id = c.utilizador_id LEFT JOIN postos ps ON ps.id = "
      "c.posto_id LEFT JOIN modos_pagamento mp ON mp.codigo = COALESCE(m.modo_codigo, 'NU') WHERE m.id = ?",
      {in.id});
  if (!linha) throw Erro::nao_encontrado();
  Json r = std::move(*linha);
  // Ordering by id returns the lines in the order they were inserted.
  r["linhas"] =
      c.linhas("SELECT descricao, rubrica, valor FROM caixa_movimento_linhas WHERE movimento_id = ? ORDER BY id", {in.id});
  return r;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_caixa_movimentos(Tabela& t) {
  t.adicionar("caixa.movimento", com_registo(&servicos::caixa_movimento));
  t.adicionar("caixa.movimentoObter", com_registo(&servicos::caixa_movimento_obter));
}

}  // namespace mercalo::rpc

/*
 * Closes the open cash session of the caller's workstation. The request is first checked and
 * reduced to one counted amount in cents, taken from a count per note and coin or from a given
 * total, before anything is written. One enclosing call transaction then covers marking the
 * session closed with its Z number, reading the summary back, and adding an audit row with the
 * counted cash, the difference and the session's figures. The step that follows the close,
 * copia_apos_fecho, runs only after that commit.
 */
#include "services/caixa/fecho.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/limites.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "rpc/tabela.h"
#include "services/caixa/estado.h"
#include "services/caixa/figuras_do_fecho.h"
#include "services/caixa/sessao.h"
#include "services/copias/copias.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// The notes and coins of the kwanza, in Kz.
constexpr std::array<int64_t, 12> kNotasEMoedasKz = {5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};

// A count key as a signed decimal integer: an optional sign, then digits only.
std::optional<int64_t> ler_face_da_nota(std::string_view chave) {
  std::string_view t = aparar(chave);
  bool negativo = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negativo = t.front() == '-';
    t.remove_prefix(1);
  }
  // A key that is empty, or holds nothing but a sign, has no digits left and is refused here.
  if (t.empty() || !so_digitos(t)) return std::nullopt;
  // Read unsigned, so that the magnitude of the lowest int64_t, 2^63, still fits before the sign
  // is applied.
  uint64_t v = 0;
  auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || fim != t.data() + t.size()) return std::nullopt;
  // The negative side reaches one further: 9223372036854775808 is accepted after a minus,
  // 9223372036854775807 is the most without it.
  const uint64_t limite = negativo ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                   : uint64_t(std::numeric_limits<int64_t>::max());
  if (v > limite) return std::nullopt;
  // The subtraction is unsigned and wraps, so the lowest value converts without a signed overflow.
  return negativo ? int64_t(0 - v) : int64_t(v);
}

struct ContagemDoFecho {
  int64_t contado = 0;
  Json notas = Json::object();  // canonical face value -> quantity
};

// Keys are checked before quantities, so an unknown face is refused even with quantity 0. For
// example {"0500": 1, "50": 2, "500": 3} gives notas {"50": 2, "500": 4} and contado 210000.
ContagemDoFecho contar_notas(const std::map<std::string, int64_t>& contagem) {
  ContagemDoFecho r;
  for (const auto& [chave, quantidade] : contagem) {
    auto face = ler_face_da_nota(chave);
    if (!face) throw erro_msg("Nota ou moeda inválida: " + chave);
    // A negative face such as -500 parses, but is refused here because the list holds only
    // positive values.
    if (std::find(kNotasEMoedasKz.begin(), kNotasEMoedasKz.end(), *face) == kNotasEMoedasKz.end())
      throw erro_msg("Não há notas nem moedas de " + std::to_string(*face) + " Kz.");
    if (quantidade < 0) throw erro_msg("As quantidades contadas não podem ser negativas.");
    if (quantidade == 0) continue;
    // Two keys naming one face value (500 and 0500) add up.
    Json& q = r.notas[std::to_string(*face)];
    // Indexing a JSON object with a new key creates a null entry, which stands for 0 on the first
    // count.
    q = (q.is_null() ? int64_t(0) : q.get<int64_t>()) + quantidade;
    // Faces are in Kz and contado is in cents, hence the 100: three notes of 500 add 150000.
    int64_t valor = produto_saturado(produto_saturado(*face, 100), quantidade);
    r.contado = soma_saturada(r.contado, valor);
  }
  return r;
}

}  // namespace

Json caixa_fechar(EstadoApp& estado, const rpc::caixa::FecharIn& in) {
  Sessao s = exigir_permissao(estado, "pos.fecho_caixa");
  const int64_t posto = posto_atual(estado).id;
  std::optional<int64_t> aberta;
  {
    auto c = estado.pool.obter();
    aberta = sessao_aberta_posto(c, posto);
  }
  // An early refusal before the count is read; the UPDATE below repeats the condition, as the
  // session may be closed in between.
  if (!aberta) throw erro_msg("Não há caixa aberto.");
  const int64_t sessao = *aberta;

  int64_t contado = 0;
  std::optional<std::string> contagem_json;
  // The count by notes wins when a total is sent too. An empty map counts as not sent, while a map
  // of zero quantities is a valid count of 0 and leaves contagem_json empty.
  if (in.contagem && !in.contagem->empty()) {
    ContagemDoFecho c = contar_notas(*in.contagem);
    contado = c.contado;
    if (!c.notas.empty()) contagem_json = json_compacto(c.notas);
  } else if (in.valor_contado) {
    contado = *in.valor_contado;
  } else {
    throw erro_msg("Indique o numerário contado (por notas e moedas ou o total).");
  }
  // Only a directly given total can fail here, since contar_notas refuses negative faces and
  // quantities.
  if (contado < 0) throw erro_msg("O valor contado não pode ser negativo.");

  // Negative amounts and the code NU are dropped without an error; if nothing remains, the column
  // gets null.
  Json modos = Json::object();
  if (in.contado_modos)
    for (const auto& [codigo, valor] : *in.contado_modos)
      if (valor >= 0 && codigo != "NU") modos[codigo] = valor;
  std::optional<std::string> modos_json;
  if (!modos.empty()) modos_json = json_compacto(modos);

  // The close, the summary read back and its audit row share one
  // transaction: a stop between them leaves no Z without its row.
  db::TransacaoDaChamada chamada(estado.pool);
  int64_t numero_z = 0;
  {
    auto tx = db::iniciar_transacao(estado.pool);
    // Numbers run per workstation: a highest Z of 7 gives 8, and no numbered session gives 1. It
    // is read in the transaction that stores it, so no other close can take the same number in
    // between.
    numero_z = tx.inteiro("SELECT COALESCE(MAX(numero_z), 0) + 1 FROM caixa_sessoes WHERE posto_id IS ?", {posto})
                   .value_or(1);
    // Only a session still open is closed: a second close of the same session
    // (two clicks, two windows) neither renumbers nor rewrites it.
    const int64_t mudadas = tx.executar(
        "UPDATE caixa_sessoes SET estado = 'FECHADA', fechada_em = ?, valor_contado = ?, numero_z = ?, contagem = ?, "
        "contado_modos = ?, cego = ?, fechada_por = ?, observacoes = ? WHERE id = ? AND estado = 'ABERTA'",
        {agora_iso(), contado, numero_z, contagem_json, modos_json, fecho_cego_ativo(estado), s.id,
         texto_opcional(in.observacoes), sessao});
    // No row changed means another close came first; throwing before the commit discards the
    // number just computed.
    if (mudadas != 1) throw erro_msg("Não há caixa aberto.");
    tx.commit();
  }

  // Read after the update, so the summary is that of a closed session.
  Json r = resumo_sessao_caixa(estado, sessao);
  const int64_t esperado = r["numerario_esperado"].is_number_integer() ? r["numerario_esperado"].get<int64_t>() : 0;
  // Negative when cash is short: 98000 counted against 100000 expected gives -2000.
  const int64_t diferenca = subtracao_saturada(contado, esperado);
  {
    auto c = estado.pool.obter();
    c.executar("INSERT INTO auditoria (utilizador_id, acao, detalhe, depois) VALUES (?, 'FECHO_CAIXA', ?, ?)",
               {s.id,
                "Z n.º " + std::to_string(numero_z) + " (sessão " + std::to_string(sessao) + "): contado " +
                    formatar_centimos(contado) + ", diferença " + formatar_centimos(diferenca),
                figuras_do_fecho(c, sessao, numero_z, contado).dump()});
  }
  chamada.commit();
  // Placed after the commit, so a failure here can no longer undo the close.
  servicos::copia_apos_fecho(estado);
  return r;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_caixa_fecho(Tabela& t) { t.adicionar("caixa.fechar", com_registo(&servicos::caixa_fechar)); }

}  // namespace mercalo::rpc

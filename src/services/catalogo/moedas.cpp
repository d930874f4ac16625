/*
 * Stores currencies by code and lists them, and lists stock batches by how close they are to
 * expiry. Saving demands a permission and listing demands a session, in each case before the
 * database is touched. A saved currency goes through checks that keep AOA at rate 1 before a
 * single upsert writes it. The table at the end binds the handlers to their RPC names.
 */
#include "services/catalogo/moedas.h"

#include <cmath>

#include "core/erro.h"
#include "core/limites.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// Trimmed and upper-cased (Unicode); only three ASCII letters make a code (a
// letter outside A to Z, accented or not, never does).
std::optional<std::string> codigo_de_moeda(std::string_view dado) {
  std::string c = maiusculas_unicode(aparar_unicode(dado));
  // The size counts bytes, so a letter that UTF-8 writes in several bytes fails here or in the
  // range test below.
  if (c.size() != 3) return std::nullopt;
  for (char ch : c)
    if (ch < 'A' || ch > 'Z') return std::nullopt;
  return c;
}

}  // namespace

Json moedas_guardar(EstadoApp& estado, const rpc::moedas::MoedaIn& in) {
  exigir_permissao(estado, "compras.fatura");
  auto codigo = codigo_de_moeda(in.codigo);
  if (!codigo) throw erro_msg("O código da moeda deve ter 3 letras (ex.: USD).");
  // The comparison is negated so that a NaN rate, for which every comparison is false, is refused
  // too.
  if (*codigo == "AOA" && !(std::abs(in.cambio - 1) <= 0.000000001)) throw erro_msg("O câmbio do Kwanza é sempre 1.");
  if (!(in.cambio >= kCambio.minimo && in.cambio <= kCambio.maximo)) throw erro_msg("Câmbio inválido.");
  const bool ativo = in.ativo.value_or(true);
  // The point-of-sale checks run only when the caller asks for `pos`; an absent value means no
  // change to it.
  if (in.pos.value_or(false)) {
    if (*codigo == "AOA") throw erro_msg("O Kwanza é a moeda do POS; as outras aceitam-se além dele.");
    if (!(in.cambio > 0) || !ativo)
      throw erro_msg("Para aceitar esta moeda no POS, active-a e indique o câmbio do dia.");
  }
  // One statement creates or updates by code. An absent `pos` becomes 0 on a new row but keeps the
  // stored value on an existing one, hence the two COALESCE fallbacks.
  estado.pool.obter().executar(
      "INSERT INTO moedas (codigo, descricao, simbolo, cambio, ativo, pos) VALUES (?1, ?2, ?3, ?4, ?5, COALESCE(?6, 0)) "
      "ON CONFLICT(codigo) DO UPDATE SET descricao = ?2, simbolo = ?3, cambio = ?4, ativo = ?5, pos = COALESCE(?6, pos)",
      {*codigo, aparar_unicode(in.descricao), aparar_unicode(in.simbolo), in.cambio, ativo, in.pos});
  return {{"codigo", *codigo}};
}

Json moedas_listar(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  return estado.pool.obter().linhas("SELECT * FROM moedas ORDER BY codigo = 'AOA' DESC, codigo");
}

Json lotes_listar(EstadoApp& estado, const rpc::lotes::LotesFiltro& in) {
  sessao_obrigatoria(estado);
  // With `dias` 30, a batch expiring 30 days from today is kept and one at 31 is not; expired
  // batches have a negative difference and stay in. Without `com_stock`, batches with no quantity
  // are hidden. Batches without an expiry sort last.
  return estado.pool.obter().linhas(
      "SELECT l.*, a.referencia, a.descricao, ar.nome AS armazem, a.aviso_validade_dias, "
      "CAST(julianday(l.validade) - julianday(?5) AS INTEGER) AS dias_validade "
      "FROM lotes l JOIN artigos a ON a.id = l.artigo_id JOIN armazens ar ON ar.id = l.armazem_id "
      "WHERE (?1 IS NULL OR l.artigo_id = ?1) AND (?2 IS NULL OR l.armazem_id = ?2) AND (?3 = 0 OR l.quantidade > 0) "
      "AND (?4 IS NULL OR (l.validade IS NOT NULL AND julianday(l.validade) - julianday(?5) <= ?4)) "
      "ORDER BY l.validade IS NULL, l.validade, a.descricao",
      {in.artigo_id, in.armazem_id, in.com_stock.value_or(true), in.dias, hoje_iso()});
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_moedas(Tabela& t) {
  t.adicionar("moedas.guardar", com_registo(&servicos::moedas_guardar));
  t.adicionar("moedas.listar", sem_parametros(&servicos::moedas_listar));
  t.adicionar("lotes.listar", com_registo(&servicos::lotes_listar));
}

}  // namespace mercalo::rpc

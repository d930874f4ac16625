/*
 * Settles e.serie by trying three sources in turn and stopping at the first that applies; a source
 * that applies but cannot be used throws instead of passing to the next. Whether electronic
 * invoicing applies is worked out once and narrows both the check of a requested series and the
 * search for a default. Manual documents get no automatic choice and must name their series.
 */
#include "services/documentos/emissao/escolha_serie.h"

#include <utility>

#include "core/erro.h"
#include "core/texto.h"
#include "db/config.h"

namespace mercalo::emissao {

namespace {

// The setting is read last, so types outside electronic invoicing and manual documents cost no
// query.
bool facturacao_electronica(db::Executor& tx, const Emissao& e) {
  return tipo_de_facturacao_electronica(e.tipo.codigo) && !e.manual() && db::ler_config(tx, "fe.ativo") == "1";
}

void verificar_serie_pedida(db::Executor& tx, const Emissao& e, const std::string& serie, bool fe) {
  // The columns are read by position below, so the SELECT order and the indexes 0 to 5 must change
  // together.
  auto st = tx.consultar(
      "SELECT ativa, manual, data_inicio, data_fim, posto_id, fe_agt FROM series WHERE tipo_codigo = ? AND serie = ?",
      {e.tipo.codigo, serie});
  if (!st.passo()) throw erro_msg("A série " + serie + " não existe para " + e.tipo.codigo + ".");
  if (st.inteiro(0) == 0) throw erro_msg("A série " + serie + " está bloqueada.");
  const bool manual = st.inteiro(1) == 1;
  // Manual and normal documents are kept apart in both directions: this check and the next refuse
  // each kind in the other's series.
  if (e.manual() && !manual)
    throw erro_msg("Os documentos manuais só podem ser recuperados numa série de documentos manuais.");
  if (!e.manual() && manual) throw erro_msg("A série " + serie + " é de documentos manuais.");
  if (fe && st.inteiro(5) == 0)
    throw erro_msg("A série " + serie +
                   " não foi atribuída pela AGT. Com a facturação electrónica, use uma série pedida à AGT.");
  // A series with no workstation is shared and passes for all of them.
  if (auto posto = st.inteiro_opt(4); posto && *posto != e.posto.id)
    throw erro_msg("A série " + serie + " pertence a outro posto.");
  auto inicio = texto_opcional(st.texto_opt(2)), fim = texto_opcional(st.texto_opt(3));
  // Both limits are inclusive. The dates are text starting with the year, then month and day, so
  // comparing strings follows the calendar.
  if ((inicio && e.data_emissao < *inicio) || (fim && e.data_emissao > *fim))
    throw erro_msg("A série " + serie + " não está em vigor em " + e.data_emissao + ".");
}

}  // namespace

void escolher_serie(db::Executor& tx, Emissao& e) {
  const bool fe = facturacao_electronica(tx, e);
  if (auto serie = texto_opcional(e.pedido.serie)) {
    verificar_serie_pedida(tx, e, *serie, fe);
    e.serie = *serie;
    return;
  }
  if (e.manual()) throw erro_msg("Seleccione a série de documentos manuais.");
  const std::string ano = e.data_emissao.substr(0, 4);
  const std::string automatica = e.posto.serie_prefixo + ano;
  // One read, without sorting, gives both the default in force (this
  // workstation's before the shared ones, then the newest) and the state of
  // the year's automatic series.
  std::optional<std::string> padrao;
  std::pair<bool, int64_t> melhor{false, 0};  // (this workstation's, id) of the default chosen
  std::optional<int64_t> estado;
  {
    // The WHERE also lets in the automatic series when it is not a default, so its state is known.
    // Fitness as a default is therefore computed as column 4 and not used as a filter.
    auto st = tx.consultar(
        "SELECT serie, ativa, id, posto_id IS NOT NULL, padrao = 1 AND ativa = 1 AND manual = 0 "
        "AND (posto_id IS NULL OR posto_id = ?2) AND (data_inicio IS NULL OR data_inicio <= ?3) "
        "AND (data_fim IS NULL OR data_fim >= ?3) AND (?4 = 0 OR fe_agt = 1) "
        "FROM series WHERE tipo_codigo = ?1 AND (padrao = 1 OR serie = ?5)",
        {e.tipo.codigo, e.posto.id, e.data_emissao, fe ? 1 : 0, automatica});
    while (st.passo()) {
      std::string serie = st.texto(0);
      if (serie == automatica) estado = st.inteiro(1);
      const std::pair<bool, int64_t> chave{st.inteiro(3) == 1, st.inteiro(2)};
      // Pairs compare left to right: (true, 3) beats (false, 9), so the workstation's own series
      // wins over a shared one, and among equals the higher id wins.
      if (st.inteiro(4) == 1 && (!padrao || chave > melhor)) {
        padrao = std::move(serie);
        melhor = chave;
      }
    }
  }
  if (padrao) {
    e.serie = *padrao;
    return;
  }
  if (fe)
    throw erro_msg("Não há série da AGT em vigor para " + e.tipo.codigo +
                   ". Peça-a em Sistema → Facturação Electrónica antes de emitir.");
  e.serie = automatica;
  // Made by the year's first document, then only read.
  if (!estado) {
    // A row that already exists is left as it is. The state is read back afterwards because the
    // INSERT does not set ativa.
    tx.executar(
        "INSERT OR IGNORE INTO series (tipo_codigo, serie, descricao, data_inicio, data_fim) VALUES (?, ?, ?, ?, ?)",
        {e.tipo.codigo, e.serie, "Automática " + ano, ano + "-01-01", ano + "-12-31"});
    estado = tx.inteiro("SELECT ativa FROM series WHERE tipo_codigo = ? AND serie = ?", {e.tipo.codigo, e.serie});
  }
  // An empty state also differs from 1, so a series that could not be found is refused like a
  // blocked one.
  if (estado != 1)
    throw erro_msg("A série " + e.serie + " está bloqueada. Defina uma série por defeito em Séries de Documentos.");
}

}  // namespace mercalo::emissao

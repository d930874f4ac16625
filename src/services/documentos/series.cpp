/*
 * Lists, saves, blocks and deletes document series through four RPC methods, registered at the
 * end. Listing needs only a session; the three that change data demand the permission
 * "sistema.series". Saving and changing the state gather their writes in one transaction and throw
 * before its commit when a rule fails. Both clear the other defaults through limpar_padrao, so
 * that a type keeps one default for a workstation. A series is tied to its documents by type and
 * code, not by id, which is why both freeze once a number was given out.
 */
#include "services/documentos/series.h"

#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kSoManualNaoPadrao = "Uma série de documentos manuais não pode ser a série por defeito.";

// Clears the default of the other series of the type for the same
// workstation (NULL forms a group of its own).
void limpar_padrao(db::Executor& tx, const std::string& tipo, const std::optional<int64_t>& posto_id, int64_t excepto) {
  // IS treats two NULLs as equal, which "=" would not, so a series without workstation still
  // clears its peers. The id in excepto spares the series being made the default.
  tx.executar("UPDATE series SET padrao = 0 WHERE tipo_codigo = ? AND posto_id IS ? AND id <> ?",
              {tipo, posto_id, excepto});
}

}  // namespace

// Trims and raises the case before checking, so " fa-2024 " comes back as "FA-2024", while
// "FA/2024" throws. Accented letters throw too, since their bytes lie outside the ASCII ranges.
std::string normalizar_codigo_serie(std::string_view serie) {
  std::string c = maiusculas_ascii(aparar_unicode(serie));
  bool valido = !c.empty() && c.size() <= 20;
  for (char ch : c) valido = valido && ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-');
  if (!valido) throw erro_msg("A série só pode ter letras, números e hífen (até 20 caracteres), sem espaços nem «/».");
  return c;
}

// The filter is bound twice: when it is absent the first test holds and all types are listed. The
// left joins keep a series that has no workstation.
Json series_listar(EstadoApp& estado, const rpc::series::FiltroIn& in) {
  sessao_obrigatoria(estado);
  return estado.pool.obter().linhas(
      "SELECT s.*, t.descricao AS tipo_desc, t.grupo, p.descricao AS posto, "
      "(SELECT COUNT(*) FROM documentos d WHERE d.tipo_codigo = s.tipo_codigo AND d.serie = s.serie) AS documentos "
      "FROM series s LEFT JOIN tipos_documento t ON t.codigo = s.tipo_codigo LEFT JOIN postos p ON p.id = s.posto_id "
      "WHERE ? IS NULL OR s.tipo_codigo = ? "
      "ORDER BY t.ordem, s.tipo_codigo, s.manual, s.serie DESC",
      {in.tipo, in.tipo});
}

Json series_guardar(EstadoApp& estado, const rpc::series::SerieIn& in) {
  exigir_permissao(estado, "sistema.series");
  std::string serie = normalizar_codigo_serie(in.serie);
  auto inicio = data_opcional(in.data_inicio);
  auto fim = data_opcional(in.data_fim);
  // Either end may be missing, which leaves the period open on that side; equal dates are accepted
  // as a period of one day.
  if (inicio && fim && *inicio > *fim) throw erro_msg("A data inicial é posterior à data final.");
  if (in.padrao && in.manual) throw erro_msg(kSoManualNaoPadrao);
  if (!estado.pool.obter().inteiro("SELECT 1 FROM tipos_documento WHERE codigo = ?", {in.tipo_codigo}))
    throw erro_msg("Tipo de documento inválido.");
  std::string descricao(aparar_unicode(in.descricao.value_or("")));
  if (descricao.empty()) descricao = "Série " + serie;
  bool ativa = in.ativa.value_or(true);

  auto tx = db::iniciar_transacao(estado.pool);
  int64_t id;
  if (in.id) {
    id = *in.id;
    auto atual = tx.linha("SELECT tipo_codigo, serie, ultimo_numero FROM series WHERE id = ?", {id});
    if (!atual) throw Erro::nao_encontrado();
    // With ultimo_numero at 12, changing "A" to "B" throws, because the documents already written
    // would no longer match their series. Dates, description, workstation and flags can still
    // change.
    if ((*atual)["ultimo_numero"].get<int64_t>() > 0 &&
        (serie != (*atual)["serie"].get<std::string>() || in.tipo_codigo != (*atual)["tipo_codigo"].get<std::string>()))
      throw erro_msg("A série já tem documentos: não pode mudar o código nem o tipo de documento.");
    tx.executar(
        "UPDATE series SET tipo_codigo = ?, serie = ?, descricao = ?, data_inicio = ?, data_fim = ?, padrao = ?, "
        "manual = ?, posto_id = ?, ativa = ? WHERE id = ?",
        {in.tipo_codigo, serie, descricao, inicio, fim, in.padrao, in.manual, in.posto_id, ativa, id});
  } else {
    // The pair is what must be new: the same code may serve two document types.
    if (tx.inteiro("SELECT 1 FROM series WHERE tipo_codigo = ? AND serie = ?", {in.tipo_codigo, serie}))
      throw erro_msg("A série " + serie + " já existe para " + in.tipo_codigo + ".");
    id = tx.inserir(
        "INSERT INTO series (tipo_codigo, serie, descricao, data_inicio, data_fim, padrao, manual, posto_id, ativa) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {in.tipo_codigo, serie, descricao, inicio, fim, in.padrao, in.manual, in.posto_id, ativa});
  }
  // Runs after the write because a new series has its id only then, and that id must be spared.
  if (in.padrao) limpar_padrao(tx, in.tipo_codigo, in.posto_id, id);
  std::string detalhe = in.tipo_codigo + " " + serie;
  if (in.padrao) detalhe += " (padrão)";
  if (in.manual) detalhe += " (manual)";
  // Written through the same transaction, so the audit row and the series are committed together.
  auditoria::gravar_auditoria_tx(tx, auditoria::linha_do_chamador(estado, "SERIE", detalhe));
  tx.commit();
  return {{"id", id}, {"serie", serie}};
}

Json series_estado(EstadoApp& estado, const rpc::series::EstadoIn& in) {
  exigir_permissao(estado, "sistema.series");
  auto st = estado.pool.obter().consultar("SELECT tipo_codigo, posto_id, manual FROM series WHERE id = ?", {in.id});
  if (!st.passo()) throw Erro::nao_encontrado();
  std::string tipo = st.texto(0);
  std::optional<int64_t> posto_id = st.inteiro_opt(1);
  bool manual = st.inteiro(2) == 1;

  auto tx = db::iniciar_transacao(estado.pool);
  if (in.ativa) tx.executar("UPDATE series SET ativa = ? WHERE id = ?", {*in.ativa, in.id});
  // Only true acts here: false or absent leaves the current default as it is.
  if (in.padrao.value_or(false)) {
    if (manual) throw erro_msg(kSoManualNaoPadrao);
    limpar_padrao(tx, tipo, posto_id, in.id);
    // Also activates the series, so a request with ativa false and padrao true ends with an active
    // default.
    tx.executar("UPDATE series SET padrao = 1, ativa = 1 WHERE id = ?", {in.id});
  }
  tx.commit();
  return nullptr;
}

Json series_eliminar(EstadoApp& estado, const rpc::series::IdIn& in) {
  exigir_permissao(estado, "sistema.series");
  // The conditions sit inside the DELETE itself, leaving no gap between check and removal in which
  // a document could be written. The row count then tells whether the series went.
  int64_t apagadas = estado.pool.obter().executar(
      "DELETE FROM series WHERE id = ? AND ultimo_numero = 0 AND NOT EXISTS "
      "(SELECT 1 FROM documentos d WHERE d.tipo_codigo = series.tipo_codigo AND d.serie = series.serie)",
      {in.id});
  if (apagadas == 0) throw erro_msg("A série já tem documentos: bloqueie-a em vez de a eliminar.");
  return nullptr;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_series(Tabela& t) {
  t.adicionar("series.listar", com_registo(&servicos::series_listar));
  t.adicionar("series.guardar", com_registo(&servicos::series_guardar));
  t.adicionar("series.estado", com_registo(&servicos::series_estado));
  t.adicionar("series.eliminar", com_registo(&servicos::series_eliminar));
}

}  // namespace mercalo::rpc

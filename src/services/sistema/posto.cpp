/*
 * Lists the workstations, creates or edits one, and chooses the one to work at. Listing needs only
 * a session, while saving and choosing need "pos.config_posto". The rows live in the postos table,
 * and carregar_posto is called after the current workstation is edited or another is chosen, so
 * the loaded one follows the table.
 */
#include "services/sistema/posto.h"

#include <cerrno>
#include <cstring>

#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"
#include "state/postos.h"

namespace mercalo::servicos {

namespace {

// Trimmed and upper-cased (Unicode: "straße" gives "STRASSE"); empty, or 1 to
// 8 ASCII letters and digits.
std::string prefixo_de_serie(const std::optional<std::string>& dado) {
  // Upper-casing comes before the length test because it can lengthen the text: "straßen1" has 8
  // characters but becomes "STRASSEN1", which has 9 and is refused. Counting bytes is enough,
  // since the loop accepts only one-byte characters.
  std::string p = maiusculas_unicode(aparar_unicode(dado.value_or("")));
  bool valido = p.size() <= 8;
  for (char c : p) valido = valido && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  if (!valido) throw erro_msg("O prefixo de série só pode ter letras e números (máx. 8).");
  return p;
}

}  // namespace

Json posto_obter(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  // The LEFT JOIN keeps a workstation in the list when its warehouse row is not found; armazem is
  // then null. The options are stored as text and parsed below, so they go out as JSON and not as
  // a string.
  Json postos = estado.pool.obter().linhas(
      "SELECT p.id, p.descricao, p.armazem_id, a.nome AS armazem, p.serie_prefixo, p.opcoes FROM postos p "
      "LEFT JOIN armazens a ON a.id = p.armazem_id ORDER BY p.id");
  for (auto& p : postos)
    p["opcoes"] = p["opcoes"].is_string() ? ler_json_ou_nulo(p["opcoes"].get<std::string>()) : Json(nullptr);
  return {{"atual", posto_para_json(posto_atual(estado))}, {"postos", postos}};
}

Json posto_guardar(EstadoApp& estado, const rpc::posto::PostoIn& in) {
  exigir_permissao(estado, "pos.config_posto");
  std::string descricao(aparar_unicode(in.descricao));
  if (descricao.empty()) throw erro_msg("Indique a descrição do posto.");
  std::string prefixo = prefixo_de_serie(in.serie_prefixo);
  auto c = estado.pool.obter();
  // An inactive warehouse is refused just like a missing one, also when an edit leaves the
  // warehouse as it was.
  if (!c.inteiro("SELECT id FROM armazens WHERE id = ? AND ativo = 1", {in.armazem_id}))
    throw erro_msg("Armazém inválido.");
  // Left without a value when the caller sends no options; the COALESCE in the statements below
  // then keeps the stored options on an edit.
  std::optional<std::string> opcoes;
  if (in.opcoes) opcoes = json_compacto(*in.opcoes);

  int64_t id;
  if (in.id) {
    id = *in.id;
    // Editing a workstation that does not exist is refused, not reported as saved.
    if (c.executar("UPDATE postos SET descricao = ?, armazem_id = ?, serie_prefixo = ?, "
                   "opcoes = COALESCE(?, opcoes) WHERE id = ?",
                   {descricao, in.armazem_id, prefixo, opcoes, id}) == 0)
      throw Erro::nao_encontrado();
  } else {
    // A new workstation sent without options starts with a copy of those of workstation 1.
    id = c.inserir(
        "INSERT INTO postos (descricao, armazem_id, serie_prefixo, opcoes) "
        "VALUES (?, ?, ?, COALESCE(?, (SELECT opcoes FROM postos WHERE id = 1)))",
        {descricao, in.armazem_id, prefixo, opcoes});
  }
  // Only an edit of the current workstation needs a reload; changes to others stay in the table.
  if (id == posto_atual(estado).id) carregar_posto(estado, id);
  return {{"id", id}};
}

Json posto_selecionar(EstadoApp& estado, const rpc::posto::SelecionarIn& in) {
  exigir_permissao(estado, "pos.config_posto");
  // The id is checked first, so an unknown one is refused before carregar_posto is called.
  if (!estado.pool.obter().inteiro("SELECT id FROM postos WHERE id = ?", {in.id})) throw Erro::nao_encontrado();
  Posto p = carregar_posto(estado, in.id);
  // The choice is written to posto.json only when there is no current context; otherwise the file
  // is left alone.
  if (!contexto_atual() && !gravar_posto_no_ficheiro(estado.pasta_dados, in.id))
    throw erro_msg("Não foi possível gravar " + (estado.pasta_dados / "posto.json").string() + ": " +
                   std::strerror(errno));
  return posto_para_json(p);
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_posto(Tabela& t) {
  t.adicionar("posto.obter", sem_parametros(&servicos::posto_obter));
  t.adicionar("posto.guardar", com_registo(&servicos::posto_guardar));
  t.adicionar("posto.selecionar", com_registo(&servicos::posto_selecionar));
}

}  // namespace mercalo::rpc

#include "services/entidades/entidades_listas.h"

#include <algorithm>
#include <string>
#include <vector>

#include "auditoria/registo.h"
#include "core/erro.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "services/entidades/entidades.h"
#include "services/entidades/entidades_nif.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// Every column of the entity with its balance over its normal documents:
// what it owes less the credit in its favour, and that credit.
constexpr std::string_view kEntidadeComSaldo =
    "SELECT e.*,\n"
    "(SELECT COALESCE(SUM(d.valor_pendente), 0) - COALESCE(SUM(d.credito_disponivel), 0) FROM documentos d\n"
    "WHERE d.entidade_id = e.id AND d.estado = 'N') AS saldo,\n"
    "(SELECT COALESCE(SUM(d.credito_disponivel), 0) FROM documentos d\n"
    "WHERE d.entidade_id = e.id AND d.estado = 'N') AS credito\n";

}  // namespace

Json entidades_listar(EstadoApp& estado, const rpc::entidades::Filtro& in) {
  sessao_obrigatoria(estado);
  std::optional<std::string> tipo;
  if (in.tipo && !aparar_unicode(*in.tipo).empty()) tipo = std::string(aparar_unicode(*in.tipo));
  const std::string procura = "%" + std::string(aparar_unicode(in.q.value_or(""))) + "%";
  const std::optional<bool>& inativos = in.inativos;
  const int64_t pedidas = in.limite.value_or(rpc::entidades::kPaginaEntidades);
  const int64_t limite = pedidas > 0 ? std::min(pedidas, rpc::entidades::kPaginaEntidades) : rpc::entidades::kPaginaEntidades;
  std::vector<db::Parametro> ps = {tipo, procura, inativos.value_or(false), std::max<int64_t>(0, in.inicio.value_or(0)),
                                   limite};
  // The list's order: the final consumer first, then the active ones, by name, ties by id.
  constexpr std::string_view kOrdem = "ORDER BY e.id <> 1, -e.ativo, e.nome, e.id";
  // Keyset paging (`apos`): the next page starts after the values the one
  // before ended on, so an entity renamed, deactivated or removed meanwhile
  // neither ends the list early nor hides another.
  std::string depois;
  if (in.apos) {
    depois = "AND (e.id <> 1, -e.ativo, e.nome, e.id) > (?6 <> 1, -?7, ?8, ?6)\n";
    ps.emplace_back(in.apos->id);
    ps.emplace_back(in.apos->ativo);
    ps.emplace_back(in.apos->nome);
  }
  // The page is picked first and only its rows' balances are summed.
  return estado.pool.obter().linhas(
      std::string(kEntidadeComSaldo) +
          "FROM (SELECT * FROM entidades e\n"
          "WHERE (?3 = 1 OR e.ativo = 1)\n"
          "AND (?1 IS NULL OR e.tipo = ?1 OR e.tipo = 'A')\n"
          "AND (e.nome LIKE ?2 OR e.nif LIKE ?2 OR IFNULL(e.telefone,'') LIKE ?2 OR IFNULL(e.email,'') LIKE ?2)\n" +
          depois + std::string(kOrdem) + " LIMIT ?5 OFFSET ?4) e\n" + std::string(kOrdem),
      ps);
}

Json entidades_obter(EstadoApp& estado, const rpc::IdIn& in) {
  sessao_obrigatoria(estado);
  auto linha = estado.pool.obter().linha(std::string(kEntidadeComSaldo) + "FROM entidades e WHERE e.id = ?", {in.id});
  if (!linha) throw Erro::nao_encontrado();
  return *linha;
}

Json entidades_pendentes(EstadoApp& estado, const rpc::IdIn& in) {
  sessao_obrigatoria(estado);
  return db::linhas_json_args(
      estado.pool,
      "SELECT id, numero_doc, tipo_codigo, data_emissao, data_vencimento, total, valor_pendente\n"
      "FROM documentos WHERE entidade_id = ? AND estado = 'N' AND valor_pendente > 0\n"
      "ORDER BY data_emissao, id",
      in.id);
}

Json entidades_nif_usado(EstadoApp& estado, const rpc::entidades::NifIn& in) {
  sessao_obrigatoria(estado);
  const std::string nif = *normalizar_nif(in.nif);
  if (nif.empty() || nif == kNifGenerico) return nullptr;
  auto linha = estado.pool.obter().linha(
      "SELECT id, nome FROM entidades WHERE nif = ? AND id <> ? AND ativo = 1 LIMIT 1", {nif, in.id.value_or(0)});
  return linha ? *linha : Json(nullptr);
}

// Each entity is changed and audited in a transaction of its own: a refusal
// stops the batch, and what was changed before it stays, with its audit row.
Json entidades_lote(EstadoApp& estado, const rpc::entidades::LoteIn& in) {
  sessao_obrigatoria(estado);
  if (in.accao != "activar" && in.accao != "desactivar") throw erro_msg("Acção desconhecida.");
  if (in.ids.empty()) throw erro_msg("Escolha pelo menos uma ficha.");
  const int64_t ativo = in.accao == "activar" ? 1 : 0;
  int64_t alterados = 0;
  for (int64_t id : in.ids) {
    exigir_permissao_entidade(estado, id);
    auto tx = db::iniciar_transacao(estado.pool);
    if (ativo == 1)
      if (auto outra = tx.texto(
              "SELECT o.nome FROM entidades e JOIN entidades o ON o.nif = e.nif AND o.id <> e.id AND o.ativo = 1 "
              "WHERE e.id = ? AND e.nif <> '999999999'",
              {id}))
        throw erro_msg("Não se reactiva: o NIF já está na ficha activa \"" + *outra + "\".");
    auto antes = tx.linha("SELECT * FROM entidades WHERE id = ?", {id});
    if (tx.executar("UPDATE entidades SET ativo = ? WHERE id = ? AND ativo <> ?", {ativo, id, ativo}) == 0) continue;
    auto depois = tx.linha("SELECT * FROM entidades WHERE id = ?", {id});
    auditoria::auditar_lote(tx, estado, "entidades", id, antes, depois);
    tx.commit();
    ++alterados;
  }
  return {{"alterados", alterados}};
}

Json entidades_enderecos(EstadoApp& estado, const rpc::IdIn& in) {
  sessao_obrigatoria(estado);
  return db::linhas_json_args(
      estado.pool, "SELECT * FROM entidade_enderecos WHERE entidade_id = ? AND ativo = 1 ORDER BY descricao", in.id);
}

Json entidades_endereco_guardar(EstadoApp& estado, const rpc::entidades::EnderecoIn& in) {
  sessao_obrigatoria(estado);
  const std::string_view descricao = aparar_unicode(in.descricao);
  const std::string_view endereco = aparar_unicode(in.endereco);
  if (descricao.empty() || endereco.empty()) throw erro_msg("Indique a descrição e o endereço.");
  // Two bytes make a country code here; anything else falls back to Angola.
  std::string pais = maiusculas_unicode(aparar_unicode(in.pais.value_or("")));
  if (pais.size() != 2) pais = "AO";
  auto c = estado.pool.obter();
  if (in.id) {
    const std::optional<bool>& ativo = in.ativo;
    const int64_t n = c.executar(
        "UPDATE entidade_enderecos SET descricao = ?, endereco = ?, localidade = ?, provincia = ?, pais = ?, "
        "ativo = ? WHERE id = ? AND entidade_id = ?",
        {descricao, endereco, in.localidade, in.provincia, pais, ativo.value_or(true), *in.id, in.entidade_id});
    if (n == 0) throw Erro::nao_encontrado();  // unknown, or another entity's address
    return {{"id", *in.id}};
  }
  const int64_t id = c.inserir(
      "INSERT INTO entidade_enderecos (entidade_id, descricao, endereco, localidade, provincia, pais) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {in.entidade_id, descricao, endereco, in.localidade, in.provincia, pais});
  return {{"id", id}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_entidades_listas(Tabela& t) {
  t.adicionar("entidades.listar", com_registo(&servicos::entidades_listar));
  t.adicionar("entidades.obter", com_registo(&servicos::entidades_obter));
  t.adicionar("entidades.pendentes", com_registo(&servicos::entidades_pendentes));
  t.adicionar("entidades.nifUsado", com_registo(&servicos::entidades_nif_usado));
  t.adicionar("entidades.lote", com_registo(&servicos::entidades_lote));
  t.adicionar("entidades.enderecos", com_registo(&servicos::entidades_enderecos));
  t.adicionar("entidades.enderecoGuardar", com_registo(&servicos::entidades_endereco_guardar));
}

}  // namespace mercalo::rpc

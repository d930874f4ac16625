/*
 * Parks a cart as JSON text in vendas_suspensas and gives it back later. A row made by
 * suspensos_guardar stays until suspensos_abrir or suspensos_eliminar deletes it, and opening
 * reads and deletes in one transaction, so a cart is handed out once. Each row records the
 * workstation that saved it and the list is filtered by that, while opening and removing go by id
 * alone. Listing needs only a session; the other calls need the permission in kPermissaoSuspenso.
 */
#include "services/suspensos/suspensos.h"

#include "core/erro.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kPermissaoSuspenso = "pos.suspenso";

// Only the presence of at least one line is checked; what the lines contain is stored as it came.
bool carrinho_com_linhas(const Json& dados) {
  if (!dados.is_object()) return false;
  auto it = dados.find("linhas");
  return it != dados.end() && it->is_array() && !it->empty();
}

// A description that is blank after trimming becomes no value, the same as one that was not sent.
std::optional<std::string> descricao_aparada(const std::optional<std::string>& texto) {
  if (!texto) return std::nullopt;
  const std::string_view t = aparar_unicode(*texto);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

Json suspensos_guardar(EstadoApp& estado, const rpc::suspensos::GuardarIn& in) {
  const Sessao s = exigir_permissao(estado, kPermissaoSuspenso);
  if (!carrinho_com_linhas(in.dados)) throw erro_msg("Não há linhas para suspender.");
  const Posto posto = posto_atual(estado);
  // The customer's name and the total have their own columns, so the list can show them without
  // parsing dados. The total is the one sent; it is not worked out again from the lines.
  const int64_t id = estado.pool.obter().inserir(
      "INSERT INTO vendas_suspensas (posto_id, utilizador_id, entidade_id, entidade_nome, descricao, total, dados) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      {posto.id, s.id, in.entidade_id, in.entidade_nome, descricao_aparada(in.descricao), in.total,
       json_compacto(in.dados)});
  return {{"id", id}};
}

Json suspensos_listar(EstadoApp& estado) {
  sessao_obrigatoria(estado);
  const Posto posto = posto_atual(estado);
  // The inner join drops a sale whose user row does not exist. The order by id stands for the
  // order of saving.
  return db::linhas_json_args(
      estado.pool,
      "SELECT v.id, v.posto_id, v.entidade_nome, v.descricao, v.total, v.criado_em, u.nome AS utilizador "
      "FROM vendas_suspensas v JOIN utilizadores u ON u.id = v.utilizador_id WHERE v.posto_id = ? ORDER BY v.id DESC",
      posto.id);
}

Json suspensos_abrir(EstadoApp& estado, const rpc::IdIn& in) {
  exigir_permissao(estado, kPermissaoSuspenso);
  // The transaction opens before the row is read. When two workstations open the same sale, the
  // second finds no row and gets the message below.
  auto tx = db::iniciar_transacao(estado.pool);
  Json r = {{"id", in.id}};
  std::string dados;
  {
    // The inner block ends the statement before the row it read is deleted, so everything needed
    // later is copied into r and dados inside it.
    auto st = tx.consultar(
        "SELECT entidade_id, entidade_nome, descricao, total, dados FROM vendas_suspensas WHERE id = ?", {in.id});
    if (!st.passo()) throw erro_msg("Documento suspenso não encontrado (pode já ter sido aberto noutro posto).");
    const auto entidade = st.inteiro_opt(0);
    const auto nome = st.texto_opt(1), descricao = st.texto_opt(2);
    r["entidade_id"] = entidade ? Json(*entidade) : Json(nullptr);
    r["entidade_nome"] = nome ? Json(*nome) : Json(nullptr);
    r["descricao"] = descricao ? Json(*descricao) : Json(nullptr);
    r["total"] = st.inteiro(3);
    dados = st.texto(4);
  }
  // A stored text that does not parse fails here, and the row is kept.
  r["dados"] = ler_json(dados);
  // The removal takes effect only at the commit; an error before that leaves the sale parked.
  tx.executar("DELETE FROM vendas_suspensas WHERE id = ?", {in.id});
  tx.commit();
  return r;
}

Json suspensos_eliminar(EstadoApp& estado, const rpc::IdIn& in) {
  exigir_permissao(estado, kPermissaoSuspenso);
  // No transaction is opened because this is a single statement.
  estado.pool.obter().executar("DELETE FROM vendas_suspensas WHERE id = ?", {in.id});
  return nullptr;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_suspensos(Tabela& t) {
  t.adicionar("suspensos.guardar", com_registo(&servicos::suspensos_guardar));
  t.adicionar("suspensos.listar", sem_parametros(&servicos::suspensos_listar));
  t.adicionar("suspensos.abrir", com_registo(&servicos::suspensos_abrir));
  t.adicionar("suspensos.eliminar", com_registo(&servicos::suspensos_eliminar));
}

}  // namespace mercalo::rpc

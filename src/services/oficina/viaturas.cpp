/*
 * Keeps the workshop's vehicles: lists the active ones with their owner and order count, saves one
 * after checking its plate against the other active vehicles, and collects the values already in
 * use as suggestions for the forms. Plates and chassis numbers go through one normaliser before
 * they are stored, so the plate check can be a plain equality in SQL. Vehicles are retired through
 * the ativo flag and not deleted here; the list and the plate check pass over retired ones, while
 * the suggestions still draw on them.
 */
#include <unordered_map>

#include "core/erro.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "services/oficina/oficina.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kPermissaoOficinaViaturas = "oficina";

// A plate or chassis number as stored: trimmed, in full Unicode upper case;
// none when blank.
std::optional<std::string> identificacao_viatura(const std::optional<std::string>& valor) {
  auto t = texto_opcional(valor);
  if (t) t = maiusculas_unicode(*t);
  return t;
}

}  // namespace

// The orders per vehicle come from one grouped read, not a count per row:
// of_ordens has no index on the vehicle, and a count per row read every order
// once for each of thousands of vehicles.
Json oficina_viaturas(EstadoApp& estado, const rpc::oficina::FiltroIn& in) {
  exigir_permissao(estado, kPermissaoOficinaViaturas);
  const std::string padrao = "%" + std::string(aparar_unicode(in.q.value_or(""))) + "%";
  auto c = estado.pool.obter();
  // Without an owner in the request ?2 is NULL and vehicles of all owners are listed.
  Json viaturas = c.linhas(
      "SELECT v.*, e.nome AS cliente, e.nif AS cliente_nif "
      "FROM of_viaturas v LEFT JOIN entidades e ON e.id = v.entidade_id "
      "WHERE v.ativo = 1 AND (?2 IS NULL OR v.entidade_id = ?2) "
      "AND (IFNULL(v.matricula,'') LIKE ?1 OR v.marca LIKE ?1 OR IFNULL(v.modelo,'') LIKE ?1 "
      "OR IFNULL(v.chassi,'') LIKE ?1 OR IFNULL(e.nome,'') LIKE ?1) "
      "ORDER BY v.matricula",
      {padrao, in.entidade_id});
  std::unordered_map<int64_t, int64_t> ordens;
  // Orders count in whatever state they are, CANCELADA included. Totals of vehicles left out of
  // the list are read too and simply not looked up.
  auto st = c.consultar("SELECT viatura_id, COUNT(*) FROM of_ordens GROUP BY viatura_id");
  while (st.passo()) ordens[st.inteiro(0)] = st.inteiro(1);
  for (Json& v : viaturas) {
    const auto n = ordens.find(v["id"].get<int64_t>());
    // GROUP BY gives no row for a vehicle without orders, so a missing key means 0.
    v["ordens"] = n == ordens.end() ? 0 : n->second;
  }
  return viaturas;
}

// The plate check and the write share one write transaction, so two saves of
// one plate cannot both pass the check.
Json oficina_viatura_guardar(EstadoApp& estado, const rpc::oficina::ViaturaIn& in) {
  exigir_permissao(estado, kPermissaoOficinaViaturas);
  const std::string marca(aparar_unicode(in.marca));
  if (marca.empty()) throw erro_msg("Indique a marca da viatura.");
  const auto matricula = identificacao_viatura(in.matricula);
  const auto chassi = identificacao_viatura(in.chassi);
  // Absent, zero and negative readings all become 0. The save writes this over the stored value,
  // so unlike saving an order it can lower the vehicle's km.
  const int64_t km = in.km && *in.km > 0 ? *in.km : 0;
  const int64_t ativo = in.ativo.value_or(true) ? 1 : 0;

  auto tx = db::iniciar_transacao(estado.pool);
  // A vehicle being updated is left out by its own id, so it can keep its plate; a new one
  // compares against 0, an id SQLite does not hand out by itself. Vehicles without a plate skip
  // the check, and a retired vehicle's plate can be used again.
  if (matricula && tx.inteiro("SELECT id FROM of_viaturas WHERE matricula = ? AND id <> ? AND ativo = 1",
                              {*matricula, in.id.value_or(0)}))
    throw erro_msg("Já existe uma viatura com a matrícula " + *matricula + ".");
  // The order of this list is the numbering ?1 to ?13 in both statements below. A field added in
  // the middle shifts every later number in both, and the id appended for the update has to stay
  // last as ?14.
  std::vector<db::Parametro> valores = {
      in.entidade_id, matricula, marca, texto_opcional(in.modelo), texto_opcional(in.cor), in.ano, chassi,
      texto_opcional(in.motor), texto_opcional(in.combustivel), texto_opcional(in.categoria), km,
      texto_opcional(in.observacoes), ativo};
  int64_t id = 0;
  if (!in.id) {
    id = tx.inserir(
        "INSERT INTO of_viaturas (entidade_id, matricula, marca, modelo, cor, ano, chassi, motor, combustivel, "
        "categoria, km, observacoes, ativo) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
        valores);
  } else {
    id = *in.id;
    valores.push_back(id);
    const int64_t mudadas = tx.executar(
        "UPDATE of_viaturas SET entidade_id = ?1, matricula = ?2, marca = ?3, modelo = ?4, cor = ?5, ano = ?6, "
        "chassi = ?7, motor = ?8, combustivel = ?9, categoria = ?10, km = ?11, observacoes = ?12, ativo = ?13 "
        "WHERE id = ?14",
        valores);
    // Thrown before the commit: an unknown id must not be reported as a successful save.
    if (mudadas == 0) throw Erro::nao_encontrado();
  }
  tx.commit();
  return {{"id", id}};
}

Json oficina_sugestoes(EstadoApp& estado) {
  exigir_permissao(estado, kPermissaoOficinaViaturas);
  auto c = estado.pool.obter();
  // Reads the first column of a query into a JSON array, in the query's order. Each query below
  // leaves out NULL and empty text, so no list offers a blank entry, and a list with no values is
  // [] and not null.
  auto textos = [&c](std::string_view sql) {
    Json lista = Json::array();
    auto st = c.consultar(sql);
    while (st.passo()) lista.push_back(st.texto(0));
    return lista;
  };
  Json r = Json::object();
  r["marcas"] = textos("SELECT DISTINCT marca FROM of_viaturas WHERE marca IS NOT NULL AND marca <> '' ORDER BY marca");
  r["modelos"] =
      textos("SELECT DISTINCT modelo FROM of_viaturas WHERE modelo IS NOT NULL AND modelo <> '' ORDER BY modelo");
  r["cores"] = textos("SELECT DISTINCT cor FROM of_viaturas WHERE cor IS NOT NULL AND cor <> '' ORDER BY cor");
  // Technicians come from the orders, the other three lists from the vehicles.
  r["tecnicos"] =
      textos("SELECT DISTINCT tecnico FROM of_ordens WHERE tecnico IS NOT NULL AND tecnico <> '' ORDER BY tecnico");
  return r;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_oficina_viaturas(Tabela& t) {
  t.adicionar("oficina.viaturas", com_registo(&servicos::oficina_viaturas));
  t.adicionar("oficina.viaturaGuardar", com_registo(&servicos::oficina_viatura_guardar));
  // sem_parametros here because this function takes no input record.
  t.adicionar("oficina.sugestoes", sem_parametros(&servicos::oficina_sugestoes));
}

}  // namespace mercalo::rpc

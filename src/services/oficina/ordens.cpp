/*
 * Keeps the service orders: lists them, reads one with its lines, saves an order and its lines in
 * one transaction, changes its state and links it to an invoice. Each service function checks the
 * permission first, then works on a pooled connection or a write transaction. The order's state
 * ties them together: saving and state changes accept four states, linking alone sets FACTURADA,
 * and from then on the three writing functions refuse the order. The function at the end registers
 * them under their rpc names.
 */
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "services/oficina/oficina.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr std::string_view kPermissaoOficinaOrdens = "oficina";
constexpr std::string_view kOrdemFacturada = "A ordem de serviço já foi facturada e não pode ser alterada.";

// The states a caller may set; FACTURADA is only reached by linking an invoice.
void exigir_estado_de_ordem(std::string_view estado) {
  for (std::string_view e : {"ABERTA", "EM_CURSO", "CONCLUIDA", "CANCELADA"})
    if (e == estado) return;
  throw erro_msg("Estado inválido.");
}

// The next number of the year, read inside the write transaction that inserts
// the order: "OS 2026/9" is followed by "OS 2026/10".
std::string proximo_numero_de_ordem(db::Executor& tx) {
  // "OS 2026/" takes eight characters, so the counter starts at the ninth. The cast compares
  // counters as integers; as text, "9" would rank above "10" and the next number would repeat. The
  // first order of a year finds no rows, gets 0 from COALESCE and becomes number 1.
  const std::string ano = hoje_iso().substr(0, 4);
  const int64_t n = tx.inteiro(
                          "SELECT COALESCE(MAX(CAST(substr(numero, 9) AS INTEGER)), 0) + 1 FROM of_ordens "
                          "WHERE numero LIKE 'OS ' || ? || '/%'",
                          {ano})
                        .value_or(1);
  return "OS " + ano + "/" + std::to_string(n);
}

}  // namespace

Json oficina_ordens(EstadoApp& estado, const rpc::oficina::FiltroIn& in) {
  exigir_permissao(estado, kPermissaoOficinaOrdens);
  // An absent or blank search becomes "%%", which matches every order number and so leaves the
  // list unfiltered.
  const std::string padrao = "%" + std::string(aparar_unicode(in.q.value_or(""))) + "%";
  std::optional<std::string> filtro_estado;
  // An empty state stays unset and is bound as NULL, which switches the state condition off; bound
  // as "" it would keep only orders whose state is empty.
  if (in.estado && !in.estado->empty()) filtro_estado = *in.estado;
  return estado.pool.obter().linhas(
      "SELECT o.*, v.matricula, v.marca, v.modelo, e.nome AS cliente, d.numero_doc AS documento, "
      "(SELECT COUNT(*) FROM of_ordem_linhas l WHERE l.ordem_id = o.id) AS n_linhas "
      "FROM of_ordens o JOIN of_viaturas v ON v.id = o.viatura_id "
      "LEFT JOIN entidades e ON e.id = o.entidade_id LEFT JOIN documentos d ON d.id = o.documento_id "
      "WHERE (?2 IS NULL OR o.estado = ?2) "
      "AND (o.numero LIKE ?1 OR IFNULL(v.matricula,'') LIKE ?1 OR IFNULL(e.nome,'') LIKE ?1 "
      "OR IFNULL(o.avaria,'') LIKE ?1) "
      "ORDER BY o.id DESC LIMIT 500",
      {padrao, filtro_estado});
}

Json oficina_ordem(EstadoApp& estado, const rpc::oficina::IdIn& in) {
  exigir_permissao(estado, kPermissaoOficinaOrdens);
  auto c = estado.pool.obter();
  // The customer comes from the order itself, not from the vehicle's present owner, so a vehicle
  // that changes hands does not alter what its earlier orders show. Customer and invoice are outer
  // joins because an order may have neither.
  auto ordem = c.linha(
      "SELECT o.*, v.matricula, v.marca, v.modelo, v.cor, v.chassi, v.ano, v.combustivel, v.categoria, "
      "e.nome AS cliente, e.nif AS cliente_nif, e.endereco AS cliente_morada, e.localidade AS cliente_localidade, "
      "d.numero_doc AS documento, u.nome AS utilizador "
      "FROM of_ordens o JOIN of_viaturas v ON v.id = o.viatura_id "
      "LEFT JOIN entidades e ON e.id = o.entidade_id LEFT JOIN documentos d ON d.id = o.documento_id "
      "JOIN utilizadores u ON u.id = o.utilizador_id WHERE o.id = ?",
      {in.id});
  if (!ordem) throw Erro::nao_encontrado();
  (*ordem)["linhas"] = c.linhas(
      "SELECT l.*, a.referencia, a.tipo AS artigo_tipo FROM of_ordem_linhas l "
      "LEFT JOIN artigos a ON a.id = l.artigo_id WHERE l.ordem_id = ? ORDER BY l.id",
      {in.id});
  return *ordem;
}

Json oficina_ordem_guardar(EstadoApp& estado, const rpc::oficina::OrdemIn& in) {
  const Sessao s = exigir_permissao(estado, kPermissaoOficinaOrdens);
  // The default holds for updates too: a save that leaves the state out puts an existing order
  // back to ABERTA.
  const std::string estado_ordem = in.estado.value_or("ABERTA");
  exigir_estado_de_ordem(estado_ordem);
  std::optional<int64_t> dono, km_viatura;
  {
    // The braces end the statement and the connection before a transaction is started on the same
    // pool, so this call does not hold both at once.
    auto c = estado.pool.obter();
    auto st = c.consultar("SELECT entidade_id, km FROM of_viaturas WHERE id = ?", {in.viatura_id});
    if (!st.passo()) throw erro_msg("Viatura não encontrada.");
    dono = st.inteiro_opt(0);
    km_viatura = st.inteiro_opt(1);
  }
  // A customer named in the request wins; otherwise the order takes the vehicle's owner, and has
  // no customer when the vehicle has no owner either.
  const std::optional<int64_t> entidade = in.entidade_id ? in.entidade_id : dono;
  // The readings are compared only when the request carries both; equal readings pass.
  if (in.km_entrada && in.km_saida && *in.km_saida < *in.km_entrada)
    throw erro_msg("A quilometragem de saída não pode ser inferior à de entrada.");

  const std::string agora = agora_iso();
  auto tx = db::iniciar_transacao(estado.pool);
  int64_t id = 0;
  if (in.id) {
    id = *in.id;
    // Read inside the transaction that also writes, so no invoice can be linked between this check
    // and the update below.
    const auto atual = tx.texto("SELECT estado FROM of_ordens WHERE id = ?", {id});
    if (!atual) throw Erro::nao_encontrado();
    if (*atual == "FACTURADA") throw erro_msg(kOrdemFacturada);
    // The first conclusion date is kept: saving a concluded order again does not move it, and
    // going back to another state does not clear it. Numbered parameters let the state be bound
    // once and used twice.
    tx.executar(
        "UPDATE of_ordens SET viatura_id = ?1, entidade_id = ?2, km_entrada = ?3, km_saida = ?4, referencia = ?5, "
        "avaria = ?6, diagnostico = ?7, tecnico = ?8, estado = ?9, "
        "data_conclusao = CASE WHEN ?9 = 'CONCLUIDA' THEN COALESCE(data_conclusao, ?10) ELSE data_conclusao END, "
        "observacoes = ?11 WHERE id = ?12",
        {in.viatura_id, entidade, in.km_entrada, in.km_saida, texto_opcional(in.referencia),
         texto_opcional(in.avaria), texto_opcional(in.diagnostico), texto_opcional(in.tecnico), estado_ordem, agora,
         texto_opcional(in.observacoes), id});
    // Lines are replaced, not merged: the request must carry the full set, since a line it leaves
    // out is gone after the save and the others get new rows.
    tx.executar("DELETE FROM of_ordem_linhas WHERE ordem_id = ?", {id});
  } else {
    // A new order without an entry reading takes the vehicle's stored km. The update above has no
    // such fallback and writes the reading as sent, even when there is none.
    id = tx.inserir(
        "INSERT INTO of_ordens (numero, data_entrada, viatura_id, entidade_id, km_entrada, km_saida, referencia, "
        "avaria, diagnostico, tecnico, estado, observacoes, utilizador_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {proximo_numero_de_ordem(tx), agora, in.viatura_id, entidade, in.km_entrada ? in.km_entrada : km_viatura,
         in.km_saida, texto_opcional(in.referencia), texto_opcional(in.avaria), texto_opcional(in.diagnostico),
         texto_opcional(in.tecnico), estado_ordem, texto_opcional(in.observacoes), s.id});
  }
  for (const auto& l : in.linhas) {
    const std::string descricao(aparar_unicode(l.descricao));
    // A line whose description is blank after trimming is skipped without an error, even if it
    // names an article.
    if (descricao.empty()) continue;
    // No quantity counts as 1 and a negative one as 0: absent gives 1, -3 gives 0, 2.5 stays 2.5.
    const double quantidade = l.quantidade ? (*l.quantidade < 0 ? 0.0 : *l.quantidade) : 1.0;
    tx.executar(
        "INSERT INTO of_ordem_linhas (ordem_id, artigo_id, descricao, quantidade, mecanico) VALUES (?, ?, ?, ?, ?)",
        {id, l.artigo_id, descricao, quantidade, texto_opcional(l.mecanico)});
  }
  // The exit reading is preferred, as it cannot be below the entry reading when both are given.
  // MAX keeps the vehicle's km from going down: with 80000 stored, an order closed at 79500 leaves
  // 80000. Only readings in the request count; one copied from the vehicle is already there.
  if (in.km_saida || in.km_entrada)
    tx.executar("UPDATE of_viaturas SET km = MAX(km, ?) WHERE id = ?",
                {in.km_saida ? *in.km_saida : *in.km_entrada, in.viatura_id});
  // The order, its lines and the vehicle's km take effect together here.
  tx.commit();
  return {{"id", id}};
}

// One guarded update: an invoiced order is never changed, whatever happens
// between reading and writing; a row left unchanged is then told apart.
Json oficina_ordem_estado(EstadoApp& estado, const rpc::oficina::EstadoIn& in) {
  exigir_permissao(estado, kPermissaoOficinaOrdens);
  exigir_estado_de_ordem(in.estado);
  auto c = estado.pool.obter();
  const int64_t mudadas = c.executar(
      "UPDATE of_ordens SET estado = ?1, "
      "data_conclusao = CASE WHEN ?1 = 'CONCLUIDA' THEN COALESCE(data_conclusao, ?2) ELSE data_conclusao END "
      "WHERE id = ?3 AND estado <> 'FACTURADA'",
      {in.estado, agora_iso(), in.id});
  // SQLite counts a matched row as changed even when its values stay the same, so setting the
  // state an order already has succeeds. Zero therefore means that the WHERE matched nothing.
  if (mudadas == 0) {
    if (!c.inteiro("SELECT 1 FROM of_ordens WHERE id = ?", {in.id})) throw Erro::nao_encontrado();
    throw erro_msg(kOrdemFacturada);
  }
  return {{"estado", in.estado}, {"id", in.id}};
}

// The first link wins: the update skips an order that is already FACTURADA, so a second call fails
// and does not replace the linked document.
Json oficina_associar(EstadoApp& estado, const rpc::oficina::AssociarIn& in) {
  exigir_permissao(estado, kPermissaoOficinaOrdens);
  auto c = estado.pool.obter();
  std::string tipo, estado_doc;
  {
    // The block finishes this read before the same connection runs the update.
    auto st = c.consultar("SELECT tipo_codigo, estado FROM documentos WHERE id = ?", {in.documento_id});
    if (!st.passo()) throw erro_msg("Documento não encontrado.");
    tipo = st.texto(0);
    estado_doc = st.texto(1);
  }
  // The document must be of type FT or FR and in a state other than 'A', the state that the sales
  // rule also leaves out.
  if ((tipo != "FT" && tipo != "FR") || estado_doc == "A")
    throw erro_msg("A ordem de serviço só pode ser associada a uma factura ou factura-recibo válida.");
  // An order invoiced straight from ABERTA gets the present time as its conclusion date; one
  // concluded earlier keeps the date it has.
  const int64_t mudadas = c.executar(
      "UPDATE of_ordens SET documento_id = ?, estado = 'FACTURADA', data_conclusao = COALESCE(data_conclusao, ?) "
      "WHERE id = ? AND estado <> 'FACTURADA'",
      {in.documento_id, agora_iso(), in.ordem_id});
  if (mudadas == 0) {
    if (!c.inteiro("SELECT 1 FROM of_ordens WHERE id = ?", {in.ordem_id})) throw Erro::nao_encontrado();
    throw erro_msg("A ordem de serviço já está facturada.");
  }
  return nullptr;
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_oficina_ordens(Tabela& t) {
  t.adicionar("oficina.ordens", com_registo(&servicos::oficina_ordens));
  t.adicionar("oficina.ordem", com_registo(&servicos::oficina_ordem));
  t.adicionar("oficina.ordemGuardar", com_registo(&servicos::oficina_ordem_guardar));
  t.adicionar("oficina.ordemEstado", com_registo(&servicos::oficina_ordem_estado));
  t.adicionar("oficina.associar", com_registo(&servicos::oficina_associar));
}

}  // namespace mercalo::rpc

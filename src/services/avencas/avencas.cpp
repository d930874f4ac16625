/*
 * Keeps the recurring contracts: a request reaches the dispatcher by method name, is decoded into
 * a record and goes to a handler that first checks the billing permission. Saving validates its
 * input before opening the transaction that writes the contract and its lines together. Listing
 * works out the amount, the period label and the due state on reading, from the stored lines and
 * `proxima`, the start of the next period to bill. Contracts tied to an enrolment are left out of
 * the list and refused for editing and deletion. Billing is handed to gerar_avencas, which moves
 * `proxima` forward.
 */
#include "services/avencas/avencas.h"

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "services/avencas/faturacao.h"
#include "services/avencas/periodos.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// The same permission that gerar_avencas demands, so whoever may keep the contracts may also bill
// them.
constexpr std::string_view kPermissaoAvencas = "vendas.fatura";
constexpr std::string_view kAvencaDeMatricula =
    "Esta avença é a propina de uma matrícula: altere-a ou anule-a no ecrã Escola.";

// The comparison is exact, capitals included. It matters because meses_periodicidade takes an
// unknown word as one month, so an unchecked value would be billed monthly.
bool periodicidade_valida(std::string_view p) {
  return p == "MENSAL" || p == "TRIMESTRAL" || p == "SEMESTRAL" || p == "ANUAL";
}

// Takes an Executor so that it runs inside the transaction when saving and on a plain connection
// when deleting.
void recusar_avenca_de_matricula(db::Executor& c, int64_t id) {
  if (c.inteiro("SELECT COUNT(*) FROM matriculas WHERE avenca_id = ?", {id}).value_or(0) > 0)
    throw erro_msg(kAvencaDeMatricula);
}

void verificar_linhas_da_avenca(const std::vector<rpc::avencas::LinhaIn>& linhas) {
  if (linhas.empty()) throw erro_msg("Indique pelo menos um serviço a facturar.");
  for (const auto& l : linhas) {
    // Written as a negated `>` so that NaN, for which every comparison is false, is refused along
    // with zero and negatives.
    if (!(l.quantidade > 0)) throw erro_msg("As quantidades têm de ser positivas.");
    if (l.desconto < 0 || l.desconto > 100) throw erro_msg("O desconto tem de estar entre 0 e 100%.");
    // A missing price is valid and means the article's own price; zero is accepted as a price.
    if (l.preco && *l.preco < 0) throw erro_msg("Preço inválido.");
  }
}

}  // namespace

Json avencas_listar(EstadoApp& estado) {
  exigir_permissao(estado, kPermissaoAvencas);
  auto c = estado.pool.obter();
  // `emitidas` counts only periods that have a document. The inner IS NOT NULL is needed: a single
  // NULL in the list would keep NOT IN from ever being true, and no contract would be listed.
  Json lista = c.linhas(
      "SELECT v.*, e.nome AS cliente, e.nif AS cliente_nif, "
      "(SELECT COUNT(*) FROM avenca_emissoes x WHERE x.avenca_id = v.id AND x.documento_id IS NOT NULL) AS emitidas, "
      "(SELECT d.numero_doc FROM avenca_emissoes x JOIN documentos d ON d.id = x.documento_id "
      "WHERE x.avenca_id = v.id ORDER BY x.id DESC LIMIT 1) AS ultimo_documento "
      "FROM avencas v JOIN entidades e ON e.id = v.entidade_id "
      "WHERE v.id NOT IN (SELECT avenca_id FROM matriculas WHERE avenca_id IS NOT NULL) "
      "ORDER BY v.ativo DESC, v.proxima, e.nome");
  const std::string hoje = hoje_iso();
  for (Json& v : lista) {
    const int64_t id = v["id"].get<int64_t>();
    // Amount of one period with tax, at the line's price or else the article's current `preco1`. A
    // quantity of 2 at 1000 with 10% discount and 14% tax gives 2 * 1000 * 0.9 * 1.14 = 2052.
    // Without lines SUM is NULL and the amount is 0.
    const double valor =
        c.real("SELECT SUM(l.quantidade * COALESCE(l.preco, a.preco1) * (1 - l.desconto / 100.0) * "
               "(1 + t.percentagem / 100.0)) FROM avenca_linhas l JOIN artigos a ON a.id = l.artigo_id "
               "JOIN taxas_iva t ON t.id = a.taxa_iva_id WHERE l.avenca_id = ?",
               {id})
            .value_or(0);
    v["valor"] = arredondar_centimos(valor);
    v["linhas"] = c.linhas(
        "SELECT l.*, a.descricao AS artigo, a.referencia FROM avenca_linhas l JOIN artigos a ON a.id = l.artigo_id "
        "WHERE l.avenca_id = ? ORDER BY l.id",
        {id});
    const std::string proxima = v["proxima"].get<std::string>();
    const std::string periodicidade = v["periodicidade"].get<std::string>();
    const auto inicio = ler_data_iso(proxima);
    // A stored date that cannot be read leaves the label empty instead of failing the whole list.
    v["periodo"] = inicio ? nome_mes(*inicio, periodicidade) : std::string();
    // ISO dates sort as text, so strings are compared directly. A period starting on the end date
    // still counts: with `fim` 2026-03-31 the contract is finished at `proxima` 2026-04-01, not at
    // 2026-03-31.
    const bool terminada = v["fim"].is_string() && !v["fim"].get<std::string>().empty() &&
                           proxima > v["fim"].get<std::string>();
    v["terminada"] = terminada;
    v["por_facturar"] = v["ativo"] == 1 && !terminada && proxima <= hoje;
  }
  return lista;
}

Json avencas_guardar(EstadoApp& estado, const rpc::avencas::AvencaIn& in) {
  exigir_permissao(estado, kPermissaoAvencas);
  const std::string descricao(aparar_unicode(in.descricao));
  if (descricao.empty()) throw erro_msg("Indique a descrição da avença (ex.: Contabilidade mensal).");
  if (!periodicidade_valida(in.periodicidade)) throw erro_msg("Periodicidade inválida.");
  if (in.entidade_id == 1) throw erro_msg("A avença é de um cliente identificado (não do consumidor final).");
  // Dates are stored in the form data_iso writes, because the list and the billing query compare
  // them as text.
  const std::string proxima = data_iso(data_obrigatoria(in.proxima));
  std::optional<std::string> fim;
  if (in.fim && !aparar_unicode(*in.fim).empty()) {
    fim = data_iso(data_obrigatoria(*in.fim));
    // Equal dates are allowed and leave exactly one period to bill.
    if (*fim < proxima) throw erro_msg("A data de fim é anterior à próxima factura.");
  }
  verificar_linhas_da_avenca(in.linhas);

  auto tx = db::iniciar_transacao(estado.pool);
  if (in.id) recusar_avenca_de_matricula(tx, *in.id);
  if (!tx.inteiro("SELECT id FROM entidades WHERE id = ? AND tipo IN ('C', 'A')", {in.entidade_id}))
    throw erro_msg("Cliente inválido.");
  // The order must match the placeholders of both statements below; the UPDATE appends the id as
  // the tenth value, for its WHERE.
  const std::vector<db::Parametro> campos = {in.entidade_id,
                                             descricao,
                                             in.periodicidade,
                                             proxima,
                                             fim,
                                             texto_opcional(in.prazo),
                                             texto_opcional(in.observacoes),
                                             in.vendedor_id,
                                             in.ativo};
  int64_t id = 0;
  if (in.id) {
    id = *in.id;
    auto ps = campos;
    ps.emplace_back(id);
    tx.executar(
        "UPDATE avencas SET entidade_id = ?, descricao = ?, periodicidade = ?, proxima = ?, fim = ?, prazo = ?, "
        "observacoes = ?, vendedor_id = ?, ativo = ?, alterado_em = datetime('now','localtime') WHERE id = ?",
        ps);
    // Lines are replaced, not merged, so their ids change with each save and should not be kept as
    // references.
    tx.executar("DELETE FROM avenca_linhas WHERE avenca_id = ?", {id});
  } else {
    id = tx.inserir(
        "INSERT INTO avencas (entidade_id, descricao, periodicidade, proxima, fim, prazo, observacoes, vendedor_id, "
        "ativo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        campos);
  }
  for (const auto& l : in.linhas) {
    // A throw here leaves before the commit, so the contract is not saved with part of its lines.
    // Editing a contract that holds an article deactivated since is refused too, until that line
    // is removed.
    if (!tx.inteiro("SELECT id FROM artigos WHERE id = ? AND ativo = 1", {l.artigo_id}))
      throw erro_msg("Um dos artigos da avença não existe ou está inactivo.");
    // A price not given is stored as NULL, so the amount listed follows later changes of the
    // article's price.
    tx.executar(
        "INSERT INTO avenca_linhas (avenca_id, artigo_id, descricao, quantidade, preco, desconto) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {id, l.artigo_id, texto_opcional(l.descricao), l.quantidade, l.preco, l.desconto});
  }
  tx.commit();
  return {{"id", id}};
}

Json avencas_apagar(EstadoApp& estado, const rpc::IdIn& in) {
  exigir_permissao(estado, kPermissaoAvencas);
  auto c = estado.pool.obter();
  recusar_avenca_de_matricula(c, in.id);
  // Rows in avenca_emissoes link periods to their invoices, so a contract that has them is kept
  // and only switched off, which takes it out of the billing query.
  if (c.inteiro("SELECT COUNT(*) FROM avenca_emissoes WHERE avenca_id = ?", {in.id}).value_or(0) > 0) {
    c.executar("UPDATE avencas SET ativo = 0, alterado_em = datetime('now','localtime') WHERE id = ?", {in.id});
    return {{"desactivada", true}};
  }
  c.executar("DELETE FROM avencas WHERE id = ?", {in.id});
  return {{"apagada", true}};
}

// Parameters are decoded only for the methods that take them; `listar` ignores whatever was sent.
Json despachar_avencas(EstadoApp& estado, std::string_view sub, const Json& params) {
  if (sub == "listar") return avencas_listar(estado);
  if (sub == "guardar") return avencas_guardar(estado, rpc::decodificar<rpc::avencas::AvencaIn>(params));
  if (sub == "apagar") return avencas_apagar(estado, rpc::decodificar<rpc::IdIn>(params));
  if (sub == "emitir") return gerar_avencas(estado, rpc::decodificar<rpc::avencas::EmitirIn>(params));
  throw erro_msg("Método desconhecido: avencas." + std::string(sub));
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

// The whole prefix is registered once, so a new method needs a branch in despachar_avencas and no
// entry here.
void metodos_avencas(Tabela& t) { t.adicionar_area("avencas.", &servicos::despachar_avencas); }

}  // namespace mercalo::rpc

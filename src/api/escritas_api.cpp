// POST /artigos, PUT and PATCH /artigos/{id}; POST /clientes and
// /fornecedores, PUT and PATCH on their {id}. The catalogue and entity
// services save, in the key's context; the API adds its members, limits and
// the merge of a partial change over what is stored.
#include <limits>

#include "api/chamada.h"
#include "api/comum.h"
#include "api/escritas.h"
#include "core/dinheiro.h"

namespace mercalo::api {

namespace {

// Both kinds of record go through the same stages: parse the body, refuse member names outside the
// list, test the ranges, lay the body over the stored record when an id is given, hand the result
// to the service, then read the saved record back for the answer. A refusal is returned before the
// service runs, so it leaves nothing written. Connections taken before the service call live in a
// short block or a single statement, and none is held across it. The route functions at the end
// only turn path segments into arguments.
constexpr double kLimitePrecoApi = 1e13;       // 100 000 million Kz, in cêntimos
constexpr double kLimiteQuantidadeApi = 1e7;
// In cêntimos like the prices, with a ceiling a hundred times higher.
constexpr double kLimiteCreditoApi = 1e15;

// The list has two uses: it decides which names a body may carry and which stored columns are kept
// under a partial change. The _iva names are input only; the body's gross prices are turned into
// net ones before saving.
const std::initializer_list<std::string_view> kMembrosArtigoApi = {
    "referencia", "codigo_barras", "codigo_balanca", "descricao", "descricao_curta", "tipo", "familia_id",
    "subfamilia_id", "unidade_id", "taxa_iva_id", "motivo_isencao", "custo", "preco1", "preco2", "preco3", "preco4",
    "preco1_iva", "preco2_iva", "preco3_iva", "preco4_iva", "qtd_minima", "qtd_maxima", "controla_stock",
    "permite_negativo", "ativo", "controla_lote", "aviso_validade_dias", "composto", "componentes", "promo_desconto",
    "promo_inicio", "promo_fim", "atributos"};

// Used for both the body check and the merge, like the article list. The id is left out because it
// comes from the path.
const std::initializer_list<std::string_view> kMembrosEntidadeApi = {
    "tipo",        "nome",     "nif",   "endereco", "localidade",     "provincia", "pais",
    "estado",      "observacoes", "telefone", "email", "limite_credito", "desconto",  "nivel_preco"};

// A null pointer means the member is absent, which callers can tell from a member given as JSON
// null. The pointer looks into `objeto` and holds only while that object is alive and unchanged.
const Json* membro_api(const Json& objeto, const char* nome) {
  auto it = objeto.find(nome);
  return it == objeto.end() ? nullptr : &*it;
}

RespostaApi validacao_api(std::string mensagem) { return resposta_erro(422, "validacao", std::move(mensagem)); }

// The stored article's values of the accepted names, with its flags as
// booleans. The sector attributes are left to the stored column: the
// catalogue keeps them when the member is absent.
std::optional<Json> artigo_guardado_api(db::Executor& c, int64_t id) {
  auto linha = c.linha("SELECT * FROM artigos WHERE id = ?", {id});
  if (!linha) return std::nullopt;
  inteiros_para_booleanos(*linha, {"controla_stock", "permite_negativo", "controla_lote", "composto", "ativo"});
  Json base = {{"id", id}};
  for (auto nome : kMembrosArtigoApi) {
    if (nome == "atributos") continue;
    // An accepted name without a column is skipped, not set to null.
    auto it = linha->find(std::string(nome));
    if (it != linha->end()) base[std::string(nome)] = *it;
  }
  return base;
}

}  // namespace

// PUT and PATCH behave alike: a member missing from the body keeps its stored value. Without an id
// the merge starts from an empty object.
RespostaApi gravar_artigo_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                              std::optional<int64_t> id) {
  Json corpo;
  if (auto r = ler_corpo_api(pedido.corpo, corpo)) return *r;
  if (auto r = campos_desconhecidos(corpo, kMembrosArtigoApi)) return *r;
  // The ranges are tested on the body, not on the merged article, so stored values are not judged
  // again.
  for (const char* nome : {"custo", "preco1", "preco2", "preco3", "preco4", "preco1_iva", "preco2_iva", "preco3_iva",
                           "preco4_iva"})
    if (!valor_no_intervalo(membro_api(corpo, nome), kLimitePrecoApi))
      return validacao_api(std::string(nome) + " inválido (cêntimos, não negativo, até 100 mil milhões de Kz).");
  if (!valor_no_intervalo(membro_api(corpo, "qtd_minima"), kLimiteQuantidadeApi) ||
      !valor_no_intervalo(membro_api(corpo, "qtd_maxima"), kLimiteQuantidadeApi) ||
      !valor_no_intervalo(membro_api(corpo, "promo_desconto"), 100))
    return validacao_api("Quantidade mínima/máxima ou desconto da promoção inválido.");

  Json artigo = Json::object();
  if (id) {
    auto c = estado.pool.obter();
    auto guardado = artigo_guardado_api(c, *id);
    if (!guardado) return resposta_erro(404, "nao_encontrado", "O artigo " + std::to_string(*id) + " não existe.");
    artigo = std::move(*guardado);
  }
  // Gross prices are held back here, since they can be converted only once the tax rate is known.
  for (const auto& [nome, valor] : corpo.items())
    if (!(nome.starts_with("preco") && nome.ends_with("_iva"))) artigo[nome] = valor;

  // Taken from the merged article: a change may omit the rate and use the stored one, while a new
  // article has to name it.
  const Json taxa_id = membro_ou_nulo(artigo, "taxa_iva_id");
  // The JSON library keeps large positive integers as unsigned 64-bit; one above the int64_t
  // maximum would turn negative when read as signed, so it is refused first.
  if (!taxa_id.is_number_integer() ||
      (taxa_id.is_number_unsigned() && taxa_id.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())))
    return validacao_api("Indique a taxa de IVA (taxa_iva_id; ver GET /api/v1/tabelas).");
  auto taxa = estado.pool.obter().real("SELECT percentagem FROM taxas_iva WHERE id = ?", {taxa_id.get<int64_t>()});
  if (!taxa) return validacao_api("Taxa de IVA inválida: " + std::to_string(taxa_id.get<int64_t>()) + ".");

  // A gross price becomes a net one: preco1_iva 11400 at 14 % gives 11400 * 100 / 114 = 10000 in
  // preco1. A gross price given as null counts as absent.
  for (int n = 1; n <= 4; ++n) {
    const std::string preco = "preco" + std::to_string(n), com_iva = preco + "_iva";
    const Json* v = membro_api(corpo, com_iva.c_str());
    if (!v || v->is_null()) continue;
    // The conflict is looked for in the body alone; the merged article may hold a stored net
    // price, which the new gross one is meant to replace.
    if (corpo.contains(preco))
      return validacao_api("Indique " + preco + " ou " + com_iva + ", não os dois.");
    if (!v->is_number() || v->get<double>() < 0) return validacao_api(com_iva + " tem de ser um valor em cêntimos.");
    artigo[preco] = arredondar_centimos(v->get<double>() * 100.0 / (100.0 + *taxa));
  }
  if (!artigo.contains("preco1"))
    return validacao_api("Indique o preço: preco1 (sem IVA) ou preco1_iva (com IVA), em cêntimos.");

  Json guardado = executar_servico_api(estado, chamada, "artigos.guardar", artigo);
  const int64_t novo_id = inteiro_do_membro(guardado, "id").value_or(0);
  // The answer comes from a fresh read with the API's own query, not from what the service
  // returned. The id is bound as ?2, after the key workstation's warehouse.
  auto linha = estado.pool.obter().linha(sql_artigo_api() + "WHERE a.id = ?2", {chamada.posto.armazem_id, novo_id});
  // The service has just reported this id as saved, so a missing row is a database error and not a
  // 404.
  if (!linha) throw Erro::db("o artigo " + std::to_string(novo_id) + " guardado não se encontra");
  RespostaApi r = resposta_json(id ? 200 : 201, artigo_api(std::move(*linha), chamada.permissoes));
  if (!id) r = com_cabecalho(std::move(r), "Location", "/api/v1/artigos/" + std::to_string(novo_id));
  return r;
}

RespostaApi gravar_entidade_api(EstadoApp& estado, const ChamadaApi& chamada, const PedidoApi& pedido,
                                std::string_view colecao, std::optional<int64_t> id) {
  // Any collection other than "fornecedores" is handled as customers.
  const std::string tipo = colecao == "fornecedores" ? "F" : "C";
  Json corpo;
  if (auto r = ler_corpo_api(pedido.corpo, corpo)) return *r;
  if (auto r = campos_desconhecidos(corpo, kMembrosEntidadeApi)) return *r;
  if (!valor_no_intervalo(membro_api(corpo, "limite_credito"), kLimiteCreditoApi) ||
      !valor_no_intervalo(membro_api(corpo, "desconto"), 100))
    return validacao_api("limite_credito (cêntimos) ou desconto (0 a 100) inválido.");
  // "A" is accepted in both collections, but a customer cannot be turned into "F" through
  // /clientes, nor a supplier into "C" through /fornecedores.
  if (const Json* t = membro_api(corpo, "tipo"); t && !(t->is_string() && (*t == tipo || *t == "A")))
    return validacao_api("O tipo tem de ser «" + tipo + "» ou «A» (cliente e fornecedor).");

  Json entidade = {{"tipo", tipo}};
  if (id) {
    Json guardada;
    {
      auto c = estado.pool.obter();
      if (auto r = obter_entidade_api(c, *id, tipo, guardada)) return *r;
    }
    // The object is started afresh, so the type comes from the stored record: an entity of type
    // "A" changed through /clientes stays "A" unless the body says otherwise.
    entidade = {{"id", *id}};
    for (auto nome : kMembrosEntidadeApi)
      if (auto it = guardada.find(std::string(nome)); it != guardada.end()) entidade[std::string(nome)] = *it;
  }
  for (const auto& [nome, valor] : corpo.items()) entidade[nome] = valor;

  Json guardado = executar_servico_api(estado, chamada, "entidades.guardar", entidade);
  const int64_t novo_id = inteiro_do_membro(guardado, "id").value_or(0);
  Json lida;
  {
    auto c = estado.pool.obter();
    if (auto r = obter_entidade_api(c, novo_id, tipo, lida)) return *r;
  }
  RespostaApi r = resposta_json(id ? 200 : 201, lida);
  if (!id) r = com_cabecalho(std::move(r), "Location", "/api/v1/" + std::string(colecao) + "/" + std::to_string(novo_id));
  return r;
}

RespostaApi rota_criar_artigo(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p, const std::vector<std::string>&) {
  return gravar_artigo_api(e, c, p, std::nullopt);
}

// Segment 0 is the collection and segment 1 the id; an id that cannot be read is refused before
// the body is looked at.
RespostaApi rota_alterar_artigo(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p,
                                const std::vector<std::string>& s) {
  int64_t id = 0;
  if (auto r = id_do_caminho(s.at(1), id)) return *r;
  return gravar_artigo_api(e, c, p, id);
}

RespostaApi rota_criar_entidade(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p,
                                const std::vector<std::string>& s) {
  return gravar_entidade_api(e, c, p, s.at(0), std::nullopt);
}

RespostaApi rota_alterar_entidade(EstadoApp& e, const ChamadaApi& c, const PedidoApi& p,
                                  const std::vector<std::string>& s) {
  int64_t id = 0;
  if (auto r = id_do_caminho(s.at(1), id)) return *r;
  return gravar_entidade_api(e, c, p, s.at(0), id);
}

}  // namespace mercalo::api

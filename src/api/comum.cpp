/*
 * Holds the steps that API routes have in common, on the way in and on the way out. Incoming
 * bodies, members and path ids are checked here, and a failed check returns the finished error
 * answer for the route to send. Outgoing rows start from the SQL texts kept here and pass through
 * artigo_api or entidade_api, which turn stored integers into booleans; artigo_api also adds
 * computed prices. Articles and documents lose their cost figures unless the key has api.custos.
 * Queries and shaping functions rely on the same column names and must change together.
 */
#include "api/comum.h"

#include <charconv>
#include <cmath>

#include "agt/verificacao.h"
#include "core/dinheiro.h"
#include "core/relogio.h"
#include "core/texto.h"
#include "core/unicode.h"
#include "state/permissoes.h"

namespace mercalo::api {

namespace {

// Matched by exact name. A cost figure that a query exposes under another alias stays visible
// until its name is added here.
constexpr const char* kMembrosDeCusto[] = {"custo", "custo_medio", "valor_custo", "lucro", "margem"};

bool corpo_em_branco(std::string_view corpo) {
  for (char c : corpo)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// precoN × (1 + taxa ÷ 100), to whole cêntimos.
Json preco_com_iva_api(const Json& preco, const Json& taxa) {
  // Without a numeric price or rate the result is null, not 0, which would read as a free article.
  // A price of 99.99 at 14 gives 113.9886, rounded to 113.99.
  if (!preco.is_number() || !taxa.is_number()) return nullptr;
  return arredondar_centimos(preco.get<double>() * (100.0 + taxa.get<double>()) / 100.0);
}

Json promocao_atual_api(const Json& linha) {
  const Json desconto = membro_ou_nulo(linha, "promo_desconto");
  if (!desconto.is_number() || desconto.get<double>() <= 0) return 0;
  const std::string hoje = hoje_iso();
  // A missing start becomes the empty text, which sorts before today's date, so the promotion
  // counts as begun.
  const std::string inicio = texto_do_membro(linha, "promo_inicio").value_or("");
  const auto fim = texto_do_membro(linha, "promo_fim");
  if (inicio > hoje) return 0;
  // ISO dates compare as text, and the test is strict: the promotion still holds on its last day.
  if (fim && !fim->empty() && *fim < hoje) return 0;
  return desconto;
}

}  // namespace

std::optional<int64_t> inteiro_com_sinal(std::string_view texto) {
  std::string_view digitos = texto;
  // The sign is skipped just for the digit test; texto keeps a "-" so that the smallest 64-bit
  // value can be read. A second sign, as in "--5", fails that test.
  if (!digitos.empty() && (digitos[0] == '+' || digitos[0] == '-')) digitos.remove_prefix(1);
  if (digitos.empty() || !so_digitos(digitos)) return std::nullopt;
  // std::from_chars accepts a leading "-" but not a "+".
  if (!texto.empty() && texto[0] == '+') texto.remove_prefix(1);
  int64_t v = 0;
  auto [fim, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
  if (ec != std::errc() || fim != texto.data() + texto.size()) return std::nullopt;
  return v;
}

RecusaApi ler_corpo_api(std::string_view corpo, Json& objeto) {
  if (corpo_em_branco(corpo)) {
    objeto = Json::object();
    return std::nullopt;
  }
  try {
    objeto = ler_json(corpo);
  } catch (const Erro& e) {
    // The parser's own detail is preferred; the general message stands in when there is none.
    const std::string& texto = e.causa().empty() ? e.mensagem() : e.causa();
    return resposta_erro(400, "pedido_invalido", "JSON inválido: " + texto);
  }
  // A list or a bare value is valid JSON, yet the routes look members up by name and need an
  // object.
  if (!objeto.is_object())
    return resposta_erro_texto(400, "pedido_invalido", "O corpo do pedido tem de ser um objecto JSON.");
  return std::nullopt;
}

// Gathers the unknown names before answering, so a client sees them together and not one per
// request.
RecusaApi campos_desconhecidos(const Json& corpo, std::initializer_list<std::string_view> aceites) {
  std::string nomes;
  for (const auto& [nome, valor] : corpo.items()) {
    bool aceite = false;
    for (auto a : aceites) aceite = aceite || a == nome;
    if (aceite) continue;
    if (!nomes.empty()) nomes += ", ";
    nomes += nome;
  }
  if (nomes.empty()) return std::nullopt;
  return resposta_erro(400, "campo_desconhecido", "Campo(s) desconhecido(s): " + nomes + ".");
}

bool valor_no_intervalo(const Json* valor, double limite) {
  if (!valor || valor->is_null()) return true;
  // Numbers sent as text, such as "5", and booleans are not JSON numbers and are refused.
  if (!valor->is_number()) return false;
  const double v = valor->get<double>();
  return std::isfinite(v) && v >= 0 && v <= limite;
}

RecusaApi id_do_caminho(std::string_view segmento, int64_t& id) {
  auto v = inteiro_com_sinal(segmento);
  // Zero and negative ids are answered 404 like an id that does not exist. The output is written
  // just on success; "+7" gives 7.
  if (!v || *v <= 0) return resposta_erro(404, "nao_encontrado", "Identificador inválido: " + std::string(segmento));
  id = *v;
  return std::nullopt;
}

void retirar_custos(Json& valor) {
  if (valor.is_object()) {
    // Works in place and erases before descending, so no time goes into members about to
    // disappear. Erasing an absent name does nothing.
    for (const char* nome : kMembrosDeCusto) valor.erase(nome);
    for (auto& [nome, v] : valor.items()) retirar_custos(v);
  } else if (valor.is_array()) {
    for (auto& v : valor) retirar_custos(v);
  }
}

void inteiros_para_booleanos(Json& objeto, std::initializer_list<const char*> nomes) {
  for (const char* nome : nomes) {
    auto it = objeto.find(nome);
    // Null, missing and already boolean members are left as they are, so a second pass changes
    // nothing.
    if (it != objeto.end() && it->is_number_integer()) *it = it->get<int64_t>() != 0;
  }
}

const std::string& sql_artigo_api() {
  // ?1 serves twice, as the armazem_id shown and in the stock join, so values in an appended
  // clause must be numbered from ?2. An article without a stock row in that warehouse is kept,
  // with stock 0. The trailing space lets the caller append directly.
  static const std::string sql =
      "SELECT a.id, a.referencia, a.codigo_barras, a.codigo_balanca, a.descricao, a.descricao_curta, a.tipo, "
      "a.familia_id, f.descricao AS familia, a.subfamilia_id, sf.descricao AS subfamilia, "
      "a.unidade_id, u.abreviatura AS unidade, a.taxa_iva_id, t.percentagem AS taxa_iva, a.motivo_isencao, "
      "a.preco1, a.preco2, a.preco3, a.preco4, a.promo_desconto, a.promo_inicio, a.promo_fim, "
      "a.qtd_minima, a.qtd_maxima, a.controla_stock, a.permite_negativo, a.controla_lote, a.composto, a.ativo, "
      "a.custo, a.custo_medio, ?1 AS armazem_id, COALESCE(s.quantidade, 0) AS stock, a.atributos, "
      "EXISTS (SELECT 1 FROM artigo_fotos fo WHERE fo.artigo_id = a.id) AS tem_foto, a.criado_em, a.alterado_em "
      "FROM artigos a JOIN taxas_iva t ON t.id = a.taxa_iva_id "
      "LEFT JOIN unidades u ON u.id = a.unidade_id "
      "LEFT JOIN familias f ON f.id = a.familia_id "
      "LEFT JOIN subfamilias sf ON sf.id = a.subfamilia_id "
      "LEFT JOIN stock s ON s.artigo_id = a.id AND s.armazem_id = ?1 ";
  return sql;
}

Json artigo_api(Json linha, const std::vector<std::string>& permissoes) {
  if (!linha.is_object()) return linha;
  const Json taxa = membro_ou_nulo(linha, "taxa_iva");
  for (int n = 1; n <= 4; ++n) {
    const std::string preco = "preco" + std::to_string(n);
    linha[preco + "_iva"] = preco_com_iva_api(membro_ou_nulo(linha, preco.c_str()), taxa);
  }
  linha["promo_atual"] = promocao_atual_api(linha);
  inteiros_para_booleanos(linha, {"controla_stock", "permite_negativo", "controla_lote", "composto", "ativo", "tem_foto"});
  if (!tem_permissao(permissoes, "api.custos")) retirar_custos(linha);
  // The sector attributes are the business's own data: read after the costs
  // are hidden, so a member of theirs named "custo" stays.
  Json atributos = Json::object();
  // The column holds JSON as text and leaves as the parsed value. Text that cannot be parsed gives
  // an empty object, so one bad row does not fail the request.
  if (auto texto = texto_do_membro(linha, "atributos")) {
    try {
      atributos = ler_json(*texto);
    } catch (const Erro&) {
      atributos = Json::object();
    }
  }
  linha["atributos"] = std::move(atributos);
  return linha;
}

const std::string& sql_entidade_api() {
  // Each sum is wrapped in COALESCE because an entity without matching documents would otherwise
  // show null. With 500 pending and 120 of available credit, saldo is 380 and credito 120.
  static const std::string sql =
      "SELECT e.id, e.tipo, e.nome, e.nif, e.endereco, e.localidade, e.provincia, e.pais, e.telefone, e.email, "
      "e.limite_credito, e.desconto, e.nivel_preco, e.estado, e.ativo, e.observacoes, e.criado_em, e.alterado_em, "
      "COALESCE((SELECT SUM(d.valor_pendente) - SUM(d.credito_disponivel) FROM documentos d "
      "          WHERE d.entidade_id = e.id AND d.estado = 'N'), 0) AS saldo, "
      "COALESCE((SELECT SUM(d.credito_disponivel) FROM documentos d "
      "          WHERE d.entidade_id = e.id AND d.estado = 'N'), 0) AS credito "
      "FROM entidades e ";
  return sql;
}

Json entidade_api(Json linha) {
  inteiros_para_booleanos(linha, {"estado", "ativo"});
  return linha;
}

RecusaApi obter_entidade_api(db::Executor& c, int64_t id, std::string_view tipo, Json& entidade) {
  // The type is part of the search, so a pure supplier requested as a customer gets the same 404
  // as an unknown id.
  auto linha = c.linha(sql_entidade_api() + "WHERE e.id = ?1 AND (e.tipo = ?2 OR e.tipo = 'A')", {id, tipo});
  if (!linha)
    return resposta_erro(404, "nao_encontrado",
                         std::string(tipo == "F" ? "O fornecedor" : "O cliente") + " " + std::to_string(id) +
                             " não existe.");
  entidade = entidade_api(std::move(*linha));
  return std::nullopt;
}

Json documento_api(const Json& resposta, const std::vector<std::string>& permissoes) {
  Json documento = membro_ou_nulo(resposta, "documento");
  if (!documento.is_object()) return documento;
  for (const char* lista : {"linhas", "pagamentos", "liquidacoes", "retencoes", "resumo_iva"}) {
    Json v = membro_ou_nulo(resposta, lista);
    // A missing list becomes an empty one, so clients find the same members in each document.
    documento[lista] = v.is_null() ? Json::array() : std::move(v);
  }
  const bool custos = tem_permissao(permissoes, "api.custos");
  if (custos) {
    Json v = membro_ou_nulo(resposta, "custos");
    documento["custos_adicionais"] = v.is_null() ? Json::array() : std::move(v);
  }
  const Json fe = membro_ou_nulo(resposta, "fe");
  if (fe.is_object()) {
    const std::string nif = texto_do_membro(fe, "nif").value_or("");
    const std::string numero = texto_do_membro(documento, "numero_doc").value_or("");
    // Just the state and the verification link are copied out; the other members of fe stay
    // behind.
    documento["fe"] = Json{{"estado", membro_ou_nulo(fe, "estado")},
                           {"url_consulta", agt::ligacao_verificacao_agt(nif, numero)}};
  }
  // Must follow the attaching of the lists, because the lines can carry cost figures too.
  if (!custos) retirar_custos(documento);
  return documento;
}

std::optional<std::string> cortar_data(const std::optional<std::string>& texto) {
  if (!texto) return std::nullopt;
  // Ten characters may be more than ten bytes; cutting by characters avoids splitting one.
  // "2024-03-05T10:20:30" becomes "2024-03-05".
  return texto->substr(0, bytes_dos_primeiros(*texto, 10));
}

std::vector<int64_t> ids_da_pagina(const Json& lista, int64_t limite) {
  std::vector<int64_t> ids;
  if (!lista.is_array()) return ids;
  int64_t vistos = 0;
  for (const auto& v : lista) {
    // Counts entries looked at, not ids collected: an entry skipped below still uses up one place.
    // A limit of 0 gives no ids.
    if (vistos++ >= limite) break;
    if (!v.is_object()) continue;
    auto it = v.find("id");
    if (it == v.end() || !it->is_number_integer()) continue;
    // An unsigned value above INT64_MAX would turn negative in the conversion.
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) continue;
    ids.push_back(it->get<int64_t>());
  }
  return ids;
}

std::string ids_em_texto(const std::vector<int64_t>& ids) {
  std::string r;
  // Integers in decimal need no quoting inside SQL. An empty list gives an empty text.
  for (int64_t id : ids) {
    if (!r.empty()) r += ',';
    r += std::to_string(id);
  }
  return r;
}

}  // namespace mercalo::api

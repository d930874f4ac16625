/*
 * Builds the stock inventory for one year. A finished year is rebuilt from the stock movements up
 * to 31 December, while the running year uses present stock and is marked provisional. Both
 * queries give the same columns, so one loop rounds, values and sorts the rows into inventory
 * lines and negative quantities. The totals by type are then added up from those lines.
 */
#include "services/catalogo/inventario.h"

#include <cmath>

#include "core/dinheiro.h"
#include "core/erro.h"
#include "core/relogio.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "services/sistema/empresa.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

constexpr const char* kVersaoPrograma = "1.4.2";

struct TipoInventario {
  std::string_view codigo, rotulo;
};
// The report lists its totals by type in this order.
constexpr TipoInventario kTipos[] = {
    {"M", "Mercadorias"},
    {"P", "Matérias-primas, subsidiárias e de consumo"},
    {"A", "Produtos acabados e intermédios"},
    {"S", "Subprodutos, desperdícios e refugos"},
    {"T", "Produtos e trabalhos em curso"},
};

// The columns both positions give, for stocked products only.
constexpr std::string_view kColunas =
    "SELECT a.referencia, a.descricao, a.codigo_barras, a.tipo_inventario, u.abreviatura, u.descricao AS unidade_desc, "
    "f.descricao AS familia, a.ativo, ";
// The pieces are joined as plain text, so the spaces at both ends are needed. The left joins keep
// articles that have no unit or family.
constexpr std::string_view kJuncoes =
    " FROM artigos a LEFT JOIN unidades u ON u.id = a.unidade_id LEFT JOIN familias f ON f.id = a.familia_id ";
// Inactive articles are not filtered out; each line carries the ativo flag instead.
constexpr std::string_view kFiltro = " WHERE a.tipo = 'P' AND a.controla_stock = 1 ORDER BY a.referencia";

// At the end of a past day: per warehouse the balance of the latest
// movement, per article the cost of its latest movement anywhere.
std::string sql_fim_de_ano() {
  // Each movement holds the balance after it, so only the last one per warehouse counts: balances
  // of 10 then 7 in one warehouse and 5 in another give 12. The higher id decides between
  // movements with the same time. Comparing the first 10 characters of the time takes in the whole
  // of the last day. Without a movement cost, the article's present average cost is used.
  return "WITH mov AS (SELECT artigo_id, saldo, custo, "
         "ROW_NUMBER() OVER (PARTITION BY artigo_id, armazem_id ORDER BY data_hora DESC, id DESC) AS n_armazem, "
         "ROW_NUMBER() OVER (PARTITION BY artigo_id ORDER BY data_hora DESC, id DESC) AS n_artigo "
         "FROM movimentos_stock WHERE substr(data_hora, 1, 10) <= ?1), "
         "q AS (SELECT artigo_id, SUM(saldo) AS quantidade FROM mov WHERE n_armazem = 1 GROUP BY artigo_id), "
         "c AS (SELECT artigo_id, custo FROM mov WHERE n_artigo = 1) " +
         std::string(kColunas) + "COALESCE(q.quantidade, 0) AS quantidade, COALESCE(c.custo, a.custo_medio) AS custo" +
         std::string(kJuncoes) + "LEFT JOIN q ON q.artigo_id = a.id LEFT JOIN c ON c.artigo_id = a.id" +
         std::string(kFiltro);
}

// Must give the same column names as sql_fim_de_ano, since the same loop reads both by name.
std::string sql_actual() {
  return std::string(kColunas) +
         "COALESCE((SELECT SUM(s.quantidade) FROM stock s WHERE s.artigo_id = a.id), 0) AS quantidade, "
         "a.custo_medio AS custo" +
         std::string(kJuncoes) + std::string(kFiltro);
}

Json ou_nulo(const Json& v) { return v.is_null() ? Json(nullptr) : v; }

}  // namespace

std::optional<std::string_view> rotulo_tipo_inventario(std::string_view codigo) {
  // The label returned points into the constant table, so it stays valid after the call.
  for (const auto& t : kTipos)
    if (t.codigo == codigo) return t.rotulo;
  return std::nullopt;
}

Json saft_inventario(EstadoApp& estado, const rpc::saft::InventarioIn& in) {
  exigir_permissao(estado, "sistema.saft");
  const std::string hoje = hoje_iso();
  const int ano_actual = std::stoi(hoje.substr(0, 4));
  if (in.ano < 2000 || in.ano > ano_actual) throw erro_msg("Indique um exercício já começado (o ano do inventário).");
  const std::string referencia = std::to_string(in.ano) + "-12-31";
  // ISO dates sort as text in date order. On 31 December itself the two are equal, so the year
  // still counts as open and turns closed on 1 January.
  const bool fechado = referencia < hoje;

  Json linhas = Json::array(), negativos = Json::array();
  int64_t total_valor = 0;
  {
    // The inner scope ends the statement and the connection before the company data is read
    // further down.
    auto c = estado.pool.obter();
    auto st = fechado ? c.consultar(sql_fim_de_ano(), {referencia}) : c.consultar(sql_actual());
    while (st.passo()) {
      const Json r = st.linha_json();
      const double bruto = r["quantidade"].is_number() ? r["quantidade"].get<double>() : 0.0;
      // Rounded to thousandths before the sign is tested, so floating-point remains of a sum do
      // not count as stock: 0.1 + 0.2 - 0.3 leaves a tiny positive number that becomes 0 and is
      // skipped.
      const double quantidade = std::round(bruto * 1000) / 1000;
      if (quantidade < 0) {
        // Negative stock is listed apart and enters neither the lines nor the totals.
        negativos.push_back(
            {{"referencia", r["referencia"]}, {"descricao", r["descricao"]}, {"quantidade", numero_ou_nulo(quantidade)}});
        continue;
      }
      if (quantidade == 0) continue;
      // A code that is not text becomes empty and matches no type, so the line gets the default
      // label, while tipo_codigo keeps the value as read.
      const std::string codigo = r["tipo_inventario"].is_string() ? r["tipo_inventario"].get<std::string>() : "";
      // The cost is rounded to whole cêntimos before multiplying, so that the value agrees with
      // the cost shown on the line. A cost of 12.4 becomes 12, and 2.5 units are worth 30, not 31.
      const int64_t custo = r["custo"].is_number() ? arredondar_centimos(r["custo"].get<double>()) : 0;
      const int64_t valor = arredondar_centimos(double(custo) * quantidade);
      total_valor += valor;
      linhas.push_back({{"referencia", r["referencia"]},
                        {"descricao", r["descricao"]},
                        {"codigo_barras", ou_nulo(r["codigo_barras"])},
                        {"tipo", std::string(rotulo_tipo_inventario(codigo).value_or("Mercadorias"))},
                        {"tipo_codigo", r["tipo_inventario"]},
                        {"unidade", r["abreviatura"].is_null() ? Json("UN") : r["abreviatura"]},
                        {"unidade_desc", ou_nulo(r["unidade_desc"])},
                        {"familia", ou_nulo(r["familia"])},
                        {"quantidade", numero_ou_nulo(quantidade)},
                        {"custo_medio", custo},
                        {"valor", valor},
                        {"ativo", r["ativo"] == 1}});
    }
  }

  const Json empresa = empresa_obter(estado).valor();
  // A field of the company view; an empty text counts as none.
  auto campo = [&](const char* k) {
    // A missing field gives null, so the report keeps its keys even when the company data is
    // incomplete.
    if (!empresa.is_object() || !empresa.contains(k)) return Json(nullptr);
    const Json& v = empresa[k];
    return v.is_string() && v.get_ref<const std::string&>().empty() ? Json(nullptr) : v;
  };

  Json por_tipo = Json::array();
  for (const auto& t : kTipos) {
    int64_t artigos = 0, valor = 0;
    for (const auto& l : linhas)
      if (l["tipo_codigo"] == std::string(t.codigo)) {
        ++artigos;
        valor += l["valor"].get<int64_t>();
      }
    // Types without a line are left out rather than shown with zeros.
    if (artigos > 0) por_tipo.push_back({{"codigo", std::string(t.codigo)}, {"tipo", std::string(t.rotulo)}, {"artigos", artigos}, {"valor", valor}});
  }

  // Counts the lines only, so articles with zero or negative stock are not included.
  const int64_t total_artigos = int64_t(linhas.size());
  return {{"ano", in.ano},
          {"data_referencia", referencia},
          {"data_geracao", agora_iso()},
          {"provisorio", !fechado},
          {"empresa", {{"nif", campo("nif")}, {"nome", campo("nome")}}},
          {"software", {{"nome", "Mercalo"}, {"versao", kVersaoPrograma}, {"certificado", campo("certificado")}}},
          {"metodo_custeio", "Custo médio ponderado"},
          {"sem_operacoes", linhas.empty()},
          {"total_artigos", total_artigos},
          {"total_valor", total_valor},
          {"por_tipo", por_tipo},
          {"linhas", linhas},
          {"negativos", negativos}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_inventario(Tabela& t) { t.adicionar("saft.inventario", com_registo(&servicos::saft_inventario)); }

}  // namespace mercalo::rpc

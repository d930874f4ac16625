/*
 * Suggests what to buy by comparing each article's available quantity with its minimum and with
 * the sales expected over the days to cover. One query gathers stock, sales, open orders and last
 * purchase per article; the loop in compras_sugestao decides whether to order and how much. The
 * kept lines are then sorted so that each supplier's articles stand together, and turned into
 * JSON. It only reads, so no order is created.
 */
#include "services/compras/sugestao.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

#include "core/dinheiro.h"
#include "core/relogio.h"
#include "db/pool.h"
#include "rpc/tabela.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace {

// Every stock article with its stock, its sales since ?1, what is on open
// supplier orders and its last purchase; ?2 the warehouse, or NULL for all.
// The last purchase ignores the warehouse. CROSS JOIN fixes the join order:
// the sales are reached from their dates and the purchases from their types,
// not by walking every line of every article.
constexpr const char* kArtigosDaSugestao = R"(
WITH st AS (
  SELECT artigo_id, SUM(quantidade) AS q FROM stock
  WHERE (?2 IS NULL OR armazem_id = ?2) GROUP BY artigo_id
), vd AS (
  SELECT l.artigo_id, SUM(CASE WHEN t.credito = 1 THEN -l.quantidade ELSE l.quantidade END) AS q
  FROM documentos d CROSS JOIN tipos_documento t ON t.codigo = d.tipo_codigo
  CROSS JOIN documento_linhas l ON l.documento_id = d.id
  WHERE d.data_emissao >= ?1 AND t.grupo = 'VENDAS' AND t.stock <> 0 AND d.estado <> 'A'
    AND (?2 IS NULL OR d.armazem_id = ?2) AND l.artigo_id IS NOT NULL
  GROUP BY l.artigo_id
), en AS (
  SELECT l.artigo_id, SUM(l.quantidade) AS q
  FROM documentos d JOIN documento_linhas l ON l.documento_id = d.id
  WHERE d.tipo_codigo = 'VNE' AND d.estado = 'N' AND (?2 IS NULL OR d.armazem_id = ?2) AND l.artigo_id IS NOT NULL
  GROUP BY l.artigo_id
), uc AS (
  SELECT artigo_id, preco_unitario, entidade_id, entidade_nome FROM (
    SELECT l.artigo_id, l.preco_unitario, d.entidade_id, d.entidade_nome,
           ROW_NUMBER() OVER (PARTITION BY l.artigo_id ORDER BY d.data_emissao DESC, d.id DESC, l.id) AS n
    FROM tipos_documento t CROSS JOIN documentos d ON d.tipo_codigo = t.codigo
    CROSS JOIN documento_linhas l ON l.documento_id = d.id
    WHERE t.grupo = 'COMPRAS' AND t.classe = 'COMPRA' AND t.credito = 0 AND d.estado <> 'A'
      AND l.artigo_id IS NOT NULL)
  WHERE n = 1
)
SELECT a.id, a.referencia, a.descricao, a.qtd_minima, a.qtd_maxima, a.custo,
       COALESCE(st.q, 0.0), COALESCE(vd.q, 0.0), COALESCE(en.q, 0.0),
       uc.preco_unitario, uc.entidade_id, uc.entidade_nome
FROM artigos a
LEFT JOIN st ON st.artigo_id = a.id
LEFT JOIN vd ON vd.artigo_id = a.id
LEFT JOIN en ON en.artigo_id = a.id
LEFT JOIN uc ON uc.artigo_id = a.id
WHERE a.ativo = 1 AND a.controla_stock = 1 AND a.tipo = 'P' AND a.composto = 0)";

// An absent value takes the default; a given one is pulled into range, so 0 becomes 1 and 1000
// becomes 365.
int64_t dias_entre_1_e_365(const std::optional<int64_t>& v, int64_t omissao) {
  return v ? std::clamp<int64_t>(*v, 1, 365) : omissao;
}

// The view points into the line, so it must not outlive it. "~" sorts after ASCII letters and
// digits, but before a name that starts with an accented letter in UTF-8.
std::string_view chave_do_fornecedor(const LinhaSugestao& l) {
  return l.fornecedor ? std::string_view(*l.fornecedor) : std::string_view("~");
}

// Days of cover count whole days of the stock on hand alone, leaving out what is on order: 20
// units at 3 a day give 6. Without sales there is no rate to divide by, so the value is null. The
// daily average is rounded to three decimals for display only; the suggestion was worked out from
// the full value.
Json linha_sugestao_json(const LinhaSugestao& l) {
  return {{"artigo_id", l.artigo_id},
          {"custo", l.custo},
          {"descricao", l.descricao},
          {"dias_cobertura", l.media > 0 ? numero_ou_nulo(std::floor(l.stock / l.media)) : Json(nullptr)},
          {"encomendado", numero_ou_nulo(l.encomendado)},
          {"fornecedor", l.fornecedor ? Json(*l.fornecedor) : Json(nullptr)},
          {"fornecedor_id", l.fornecedor_id ? Json(*l.fornecedor_id) : Json(nullptr)},
          {"maximo", numero_ou_nulo(l.maximo)},
          {"media_diaria", numero_ou_nulo(std::round(l.media * 1000) / 1000)},
          {"minimo", numero_ou_nulo(l.minimo)},
          {"motivo", l.abaixo ? "abaixo do mínimo" : "não cobre os dias pedidos"},
          {"referencia", l.referencia},
          {"stock", numero_ou_nulo(l.stock)},
          {"sugerido", numero_ou_nulo(l.sugerido)},
          {"valor", arredondar_centimos(l.sugerido * static_cast<double>(l.custo))}};
}

}  // namespace

void ordenar_sugestao(std::vector<LinhaSugestao>& linhas) {
  // std::string_view compares as unsigned bytes (char_traits<char>).
  std::stable_sort(linhas.begin(), linhas.end(), [](const LinhaSugestao& a, const LinhaSugestao& b) {
    const auto fa = chave_do_fornecedor(a), fb = chave_do_fornecedor(b);
    if (fa != fb) return fa < fb;
    return a.descricao < b.descricao;
  });
}

Json compras_sugestao(EstadoApp& estado, const rpc::compras::SugestaoIn& in) {
  exigir_permissao(estado, "compras.fatura");
  const int64_t dias = dias_entre_1_e_365(in.dias, 30);
  const int64_t cobertura = dias_entre_1_e_365(in.cobertura, 15);
  // The sales are read from this date on, counted back from today's local date.
  const std::string inicio = data_iso(std::chrono::sys_days(agora_local()) - std::chrono::days(dias));

  std::vector<LinhaSugestao> linhas;
  auto c = estado.pool.obter();
  auto q = c.consultar(kArtigosDaSugestao, {inicio, in.armazem_id});
  while (q.passo()) {
    LinhaSugestao l;
    l.minimo = q.real(3);
    l.maximo = q.real(4);
    l.stock = q.real(6);
    const double vendido = q.real(7);
    l.encomendado = q.real(8);
    const double media = vendido / static_cast<double>(dias);
    // Returns can exceed sales in the period; a negative average would mean a negative need, so it
    // is held at 0.
    l.media = media > 0 ? media : 0;
    // Open orders count as if already in stock, so an article on order is not suggested twice.
    const double disponivel = l.stock + l.encomendado;
    // Being exactly at the minimum already counts as below it; a minimum of 0 means none is set.
    l.abaixo = l.minimo > 0 && disponivel <= l.minimo;
    const double necessidade = static_cast<double>(cobertura) * l.media;
    // An article stays if it is at its minimum or if its sales would outrun what is available.
    // With 60 sold in 30 days the average is 2, and 15 days need 30; 10 in stock plus 5 on order
    // fall short.
    if (!l.abaixo && !(disponivel < necessidade && l.media > 0)) continue;
    // A maximum, when set, is the level to fill up to, whatever the sales say. In the example
    // above a maximum of 50 suggests 35, and without one the target is the need of 30 (if the
    // minimum is lower), which suggests 15.
    const double alvo = l.maximo > 0 ? l.maximo : std::max(necessidade, l.minimo);
    // Rounded up so that the order reaches the target: 4.5 missing becomes 5.
    l.sugerido = std::ceil(alvo - disponivel);
    // A maximum below what is available leaves nothing to order even if sales call for more: with
    // a maximum of 10 and 12 available the result is -2, and the line is dropped.
    if (!(l.sugerido > 0)) continue;
    l.artigo_id = q.inteiro(0);
    l.referencia = q.texto(1);
    l.descricao = q.texto(2);
    // Without a purchase price from a last purchase, the article's own cost is used and the
    // supplier stays empty, which puts the line under the "~" key.
    if (q.nulo(9)) {
      l.custo = q.inteiro(5);
    } else {
      l.custo = q.inteiro(9);
      l.fornecedor_id = q.inteiro_opt(10);
      l.fornecedor = q.texto(11);
    }
    linhas.push_back(std::move(l));
  }
  ordenar_sugestao(linhas);
  Json r = Json::array();
  for (const auto& l : linhas) r.push_back(linha_sugestao_json(l));
  return {{"cobertura", cobertura}, {"dias", dias}, {"linhas", std::move(r)}};
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_compras(Tabela& t) { t.adicionar("compras.sugestao", registo_opcional(&servicos::compras_sugestao)); }

}  // namespace mercalo::rpc

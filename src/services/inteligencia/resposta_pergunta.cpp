// The answers of the question assistant and the inteligencia.perguntar
// method. Each topic has its own answer: a title of what was understood, one
// sentence cut into pieces (texts, money, quantities, percentages), a few
// labelled lines, a link to the screen that follows the matter up and an
// optional note. Money and quantities travel as tagged values for the
// front-end to format; dates are written here. Nothing is written.
#include <algorithm>
#include <cmath>

#include "core/contagem.h"
#include "core/dinheiro.h"
#include "core/texto.h"
#include "rpc/tabela.h"
#include "services/caixa/estado.h"
#include "services/inteligencia/inteligencia.h"
#include "services/inteligencia/pergunta.h"
#include "services/relatorios/regra_vendas.h"
#include "state/permissoes.h"

namespace mercalo::servicos {

namespace resposta_pergunta {

// The pieces of a sentence or of a line's value.
Json kz(int64_t centimos) { return Json{{"kz", centimos}}; }
// JSON has no form for NaN or infinity, so such a value is written as null; a finite one goes out
// as it is.
Json qtd(double v) { return Json{{"qtd", std::isfinite(v) ? Json(v) : Json(nullptr)}}; }
Json pct(double v) { return Json{{"pct", std::isfinite(v) ? Json(v) : Json(nullptr)}}; }
// `valor` is an array of pieces in every line built here, texts and tagged values mixed, so a line
// is put together in the same way as a sentence.
Json linha(std::string rotulo, Json valor) { return Json{{"rotulo", std::move(rotulo)}, {"valor", std::move(valor)}}; }

// The five keys are present in every answer, with null in `nota` when there is nothing to add and
// an empty array in `linhas` when there are no lines. `ligacao` is a path of the front-end,
// sometimes with a query string.
Json objeto_resposta(std::string entendi, Json resposta, Json linhas, std::string ligacao, Json nota) {
  return Json{{"entendi", std::move(entendi)},
              {"resposta", std::move(resposta)},
              {"linhas", std::move(linhas)},
              {"ligacao", std::move(ligacao)},
              {"nota", std::move(nota)}};
}


// Both ends are included, so a period of a single day is written as one date instead of the same
// date twice.
std::string intervalo(Data de, Data ate) {
  return de == ate ? data_curta(de) : data_curta(de) + " a " + data_curta(ate);
}
std::string intervalo(const Periodo& p) { return intervalo(p.de, p.ate); }

// The title carries both the label and the dates, because a label such as "este mês" does not show
// that the count stops today.
std::string titulo(std::string_view nome, const Periodo& p) {
  return std::string(nome) + " · " + p.rotulo + " (" + intervalo(p) + ")";
}

// The minus sign comes from the number itself, so only the plus has to be added: 20 gives "
// (+20%)", -5 gives " (-5%)" and 0 gives " (0%)". The leading blank lets the text follow an amount
// directly.
std::string variacao(int64_t v) { return " (" + std::string(v > 0 ? "+" : "") + std::to_string(v) + "%)"; }

// An integer of an analytics object; 0 when absent or not an integer.
int64_t inteiro_de(const Json& objeto, const char* chave) {
  // A real number such as 3.0 also gives 0, since only values stored as JSON integers are
  // accepted. Callers that must tell "absent" from "zero" look the key up themselves, as the
  // forecast does for `mes_anterior`.
  if (!objeto.is_object()) return 0;
  const auto it = objeto.find(chave);
  return it != objeto.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// The separator is put in only when there is already text before it, so none leads or trails and
// an empty list gives an empty string.
std::string juntar(const std::vector<std::string>& partes, std::string_view separador) {
  std::string r;
  for (const auto& p : partes) {
    if (!r.empty()) r += separador;
    r += p;
  }
  return r;
}

// The period an answer falls back on when the question names none. Each topic chooses its own:
// today for sales, average ticket and VAT, this year for the purchases of one customer, this month
// for the other answers that take a period.
enum class Omissao { Hoje, EsteMes, EsteAno };

// A period named in the question wins over the default. The label must read well in the middle of
// a sentence ("foi", "comprou" and the like stand next to it), so it brings its own preposition
// when it needs one.
Periodo periodo_de(const Pergunta& p, Omissao omissao, Data hoje) {
  if (p.periodo) return *p.periodo;
  using namespace std::chrono;
  switch (omissao) {
    case Omissao::Hoje: return {"hoje", hoje, hoje};
    // The default periods end today and not at the end of the month or year, in line with the rule
    // that `ate` is never later than today.
    case Omissao::EsteMes: return {"este mês", hoje.year() / hoje.month() / day{1}, hoje};
    case Omissao::EsteAno: return {"este ano", hoje.year() / January / day{1}, hoje};
  }
  // Reached only by a value outside the enumeration; every listed case has returned by now.
  return {"hoje", hoje, hoje};
}

// What every answer shares: the caller's warehouse, its filter, the sales
// rule, the matches of the search terms and the note of terms left unmatched.
struct Contexto {
  // `estado` and `pergunta` are references, so a context must not outlive the call of
  // responder_pergunta that builds it.
  EstadoApp& estado;
  const Pergunta& pergunta;
  Data hoje;
  // Empty means no single warehouse: the stock queries bind it as NULL and then add up all the
  // warehouses.
  std::optional<int64_t> armazem;
  // A piece of SQL pasted straight after a condition, so it has to bring its own AND or be empty.
  // Every query that uses `w`, `regra` or `s` gives documentos the alias `d`; keep that alias in a
  // new one.
  std::string w;
  std::string regra{REGRA_VENDAS};
  // An SQL factor that multiplies each amount or quantity of a sale inside the sums. A new sales
  // total needs it together with `regra`, or it will not agree with the other answers.
  std::string s{SINAL_VENDA};
  // Stays empty for the topics that tema_procura_nomes leaves out.
  Candidatos candidatos;
  // Set when the question has search terms and both candidate lists are empty. Each answer decides
  // whether to show it alone, with the sentence about the total, or not at all.
  std::optional<std::string> nota_sem_par;

  // For answers that fall back on the figure for everybody or everything: the note tells the
  // reader that the amount is not limited to the name they typed.
  Json nota_e_total() const {
    return nota_sem_par ? Json(*nota_sem_par + " Mostro o total.") : Json(nullptr);
  }
};

// The keys must be spelled exactly as the `tipo` of the alerts list. A type not in the table, or
// an element without a text `tipo`, still gets a name, so the number of alerts in the sentence
// matches the length of the list.
std::string nome_do_alerta(const Json& alerta) {
  static const std::pair<std::string_view, std::string_view> kNomes[] = {
      {"abaixo_custo", "vendas abaixo do custo"},
      {"caixa_diferenca", "fechos de caixa com diferença"},
      {"anulacoes", "anulações acima do habitual"},
      {"vendas_quebra", "vendas abaixo do habitual"},
      {"margem_queda", "a margem a cair"},
      {"preco_abaixo_custo", "preços de venda abaixo do custo"},
      {"devedores", "clientes em atraso"},
      {"clientes_parados", "bons clientes que deixaram de comprar"},
      {"stock_parado", "stock parado"},
  };
  if (alerta.is_object()) {
    const auto it = alerta.find("tipo");
    if (it != alerta.end() && it->is_string())
      for (const auto& [tipo, nome] : kNomes)
        if (it->get_ref<const std::string&>() == tipo) return std::string(nome);
  }
  return "outro alerta";
}

// A1
Json responder_alertas(const Contexto& c) {
  // The daily series is read once and handed to the analysis, which also receives the same
  // warehouse and the same `hoje`.
  const VendasDiarias serie = vendas_diarias(c.armazem, c.estado.pool, c.hoje);
  const Json lista = alertas(c.estado, c.armazem, serie, c.hoje);
  return objeto_resposta("Alertas", Json::array({frase_dos_alertas(lista)}), Json::array(), "/", nullptr);
}

// A2
Json responder_previsao(const Contexto& c) {
  const VendasDiarias serie = vendas_diarias(c.armazem, c.estado.pool, c.hoje);
  const Json previsao = previsao_mes(serie, c.hoje);
  // Anything but an object means that no forecast could be made, and the answer then explains the
  // wait instead of showing an amount of zero.
  if (!previsao.is_object())
    return objeto_resposta("Previsão do mês",
                           Json::array({"Ainda há pouco histórico: a previsão aparece com 14 dias de vendas."}),
                           Json::array(), "/", nullptr);
  Json linhas = Json::array({linha("Vendido até hoje", Json::array({kz(inteiro_de(previsao, "vendas_ate_hoje"))}))});
  // The comparison line appears only when last month has an integer total. The percentage is
  // optional on its own: without it the amount is followed by an empty text piece.
  const auto anterior = previsao.find("mes_anterior");
  if (anterior != previsao.end() && anterior->is_number_integer()) {
    const auto v = previsao.find("variacao");
    const std::string texto = v != previsao.end() && v->is_number_integer() ? variacao(v->get<int64_t>()) : "";
    linhas.push_back(linha("Mês anterior", Json::array({kz(anterior->get<int64_t>()), texto})));
  }
  return objeto_resposta(
      "Previsão do fecho do mês",
      Json::array({"Ao ritmo das últimas semanas, o mês deve fechar em cerca de ", kz(inteiro_de(previsao, "previsto")),
                   "."}),
      std::move(linhas), "/", nullptr);
}

// A3
Json responder_ruptura(const Contexto& c) {
  const VendasDiarias serie = vendas_diarias(c.armazem, c.estado.pool, c.hoje);
  const Json cobertura = cobertura_stock(c.armazem, c.estado.pool, serie, c.hoje);
  // `n` is the count given by the coverage analysis, while the lines below stop at five, so the
  // sentence may speak of more articles than are listed.
  const int64_t n = inteiro_de(cobertura, "n");
  Json frase = n > 0 ? Json::array({contagem(n, "artigo esgota", "artigos esgotam") +
                                    " nos próximos 7 dias, ao ritmo de venda."})
                     : Json::array({"Ao ritmo actual, nenhum artigo esgota nos próximos 7 dias."});
  Json linhas = Json::array();
  // The object test comes again on the next line because `end()` stands in for "not found" when
  // `cobertura` is not an object, and the iterator must not be read in that case.
  const auto artigos = cobertura.is_object() ? cobertura.find("artigos") : cobertura.end();
  if (cobertura.is_object() && artigos != cobertura.end() && artigos->is_array()) {
    for (const Json& a : *artigos) {
      if (linhas.size() == 5) break;
      const auto descricao = a.find("descricao");
      const auto stock = a.find("stock");
      // Zero days, or a missing value, is worded as running out today; 3 is worded as about three
      // days left.
      const int64_t dias = inteiro_de(a, "dias");
      linhas.push_back(
          linha(descricao != a.end() && descricao->is_string() ? descricao->get<std::string>() : "",
                Json::array({qtd(stock != a.end() && stock->is_number() ? stock->get<double>() : 0.0),
                             dias > 0 ? " em stock · ~" + contagem(dias, "dia", "dias") : " em stock · esgota hoje"})));
    }
  }
  return objeto_resposta("Artigos que esgotam nos próximos 7 dias", std::move(frase), std::move(linhas),
                         "/compras/sugestao", nullptr);
}

// A4
Json responder_caixa(const Contexto& c) {
  // The till is that of this workstation, so neither the warehouse filter nor a period named in
  // the question has a part in this answer.
  const Json resumo = caixa_estado(c.estado);
  // No object means no open session.
  if (!resumo.is_object())
    return objeto_resposta("Caixa deste posto", Json::array({"O caixa deste posto está fechado."}), Json::array(),
                           "/caixa", nullptr);
  std::string hora;
  const auto sessao = resumo.find("sessao");
  if (sessao != resumo.end() && sessao->is_object()) {
    const auto aberta = sessao->find("aberta_em");
    // Takes hours and minutes out of a timestamp by position: in "2025-03-04 09:15:00" the five
    // characters from index 11 are "09:15". The length test keeps `substr` from starting past the
    // end of a shorter text, which would throw, or from cutting the time short.
    if (aberta != sessao->end() && aberta->is_string() && aberta->get_ref<const std::string&>().size() >= 16)
      hora = aberta->get<std::string>().substr(11, 5);
  }
  const std::string inicio = "O caixa está aberto desde as " + hora + ", com " +
                             contagem(inteiro_de(resumo, "documentos"), "documento", "documentos");
  // This return must stay ahead of the one below: in a blind closing the answer may give the
  // opening time and the number of documents, but none of the amounts sold or expected in the
  // drawer.
  const auto cego = resumo.find("cego");
  if (cego != resumo.end() && cego->is_boolean() && cego->get<bool>())
    return objeto_resposta("Caixa deste posto",
                           Json::array({inicio + ". É um fecho cego: os totais só se vêem ao fechar."}),
                           Json::array(), "/caixa", nullptr);
  return objeto_resposta(
      "Caixa deste posto",
      Json::array({inicio + ": ", kz(inteiro_de(resumo, "total_vendido")), " vendidos a pronto."}),
      Json::array({linha("Numerário esperado na gaveta", Json::array({kz(inteiro_de(resumo, "numerario_esperado"))})),
                   linha("Entradas e saídas", Json::array({kz(inteiro_de(resumo, "entradas")), " / ",
                                                          kz(inteiro_de(resumo, "saidas"))}))}),
      "/caixa", nullptr);
}

// The three column readers turn a database NULL into an empty text or a zero, so that the rows can
// be used without further tests. Use them for anything that comes from a left join, a MAX or a
// nullable column.
std::string texto_da_coluna(const db::Instrucao& q, int i) { return q.nulo(i) ? "" : q.texto(i); }
int64_t inteiro_da_coluna(const db::Instrucao& q, int i) { return q.nulo(i) ? 0 : q.inteiro(i); }
double real_da_coluna(const db::Instrucao& q, int i) { return q.nulo(i) ? 0.0 : q.real(i); }

// A5
Json responder_melhores_clientes(const Contexto& c) {
  const Periodo p = periodo_de(c.pergunta, Omissao::EsteMes, c.hoje);
  auto con = c.estado.pool.obter();
  // Grouping is by customer id, and MAX picks a single name where the documents of one customer
  // carry different ones. Documents without an entity, or with entity 1, are left out;
  // procurar_candidatos leaves out entity 1 as well.
  auto q = con.consultar("SELECT MAX(d.entidade_nome) AS nome, SUM(" + c.s + " * d.total) AS total, COUNT(*)"
                         " FROM documentos d WHERE " + c.regra +
                             " AND d.entidade_id IS NOT NULL AND d.entidade_id <> 1"
                             " AND d.data_emissao BETWEEN ?1 AND ?2" + c.w +
                             " GROUP BY d.entidade_id ORDER BY total DESC LIMIT 5",
                         {data_iso(p.de), data_iso(p.ate)});
  // The sentence starts as the "no sales" one and is replaced when the first row arrives.
  Json frase = Json::array({"Não houve vendas a clientes identificados " + p.rotulo + "."});
  Json linhas = Json::array();
  while (q.passo()) {
    const std::string nome = texto_da_coluna(q, 0);
    const int64_t total = inteiro_da_coluna(q, 1);
    // `linhas` is still empty only on the first row, which is the best customer because of the
    // descending order. The test must run before the push below.
    if (linhas.empty()) frase = Json::array({"O melhor cliente " + p.rotulo + " foi " + nome + ", com ", kz(total), "."});
    linhas.push_back(linha(nome, Json::array({kz(total), " · " + contagem(q.inteiro(2), "doc.", "docs.")})));
  }
  return objeto_resposta("Melhores clientes · " + p.rotulo + " (" + intervalo(p) + ")", std::move(frase),
                         std::move(linhas), "/relatorios?agrupar=cliente", nullptr);
}

// A6
Json responder_mais_vendidos(const Contexto& c) {
  const Periodo p = periodo_de(c.pergunta, Omissao::EsteMes, c.hoje);
  auto con = c.estado.pool.obter();
  // The ranking is by money, not by quantity: 2 units totalling 5000 come before 40 units
  // totalling 3000. Lines are grouped by the reference and description written on the document, so
  // an article sold under two descriptions takes two places.
  auto q = con.consultar("SELECT l.descricao, SUM(" + c.s + " * l.quantidade) AS quantidade, SUM(" + c.s +
                             " * l.total) AS total FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id"
                             " WHERE " + c.regra + " AND d.data_emissao BETWEEN ?1 AND ?2" + c.w +
                             " GROUP BY l.referencia, l.descricao ORDER BY total DESC LIMIT 5",
                         {data_iso(p.de), data_iso(p.ate)});
  Json frase = Json::array({"Não houve vendas " + p.rotulo + "."});
  Json linhas = Json::array();
  while (q.passo()) {
    const std::string descricao = texto_da_coluna(q, 0);
    const int64_t total = inteiro_da_coluna(q, 2);
    // As with the best customers, the first row supplies the sentence, so this test comes before
    // the push.
    if (linhas.empty())
      frase = Json::array({"O mais vendido " + p.rotulo + " foi " + descricao + ", com ", kz(total), "."});
    linhas.push_back(linha(descricao, Json::array({kz(total), " · ", qtd(real_da_coluna(q, 1))})));
  }
  return objeto_resposta("Artigos mais vendidos · " + p.rotulo + " (" + intervalo(p) + ")", std::move(frase),
                         std::move(linhas), "/relatorios?agrupar=artigo", nullptr);
}

// A7
Json responder_dividas(const Contexto& c) {
  // One answer serves both directions of debt; `receber` chooses the document group, the words,
  // the link and whether a name from the question counts.
  const bool receber = c.pergunta.tema == Tema::AReceber;
  // The front candidate has the best score and, among equals, the shortest name. A null pointer
  // means the debts of all customers. Suppliers are not looked up by name, so the debts to them
  // are always shown in full.
  const Candidato* cliente = receber && !c.candidatos.clientes.empty() ? &c.candidatos.clientes.front() : nullptr;
  // Only the integer id goes into the text of the query, not the name.
  const std::string e = cliente ? " AND d.entidade_id = " + std::to_string(cliente->id) : "";
  // Both queries below are built on this tail, so the total and the list by entity cover the same
  // documents. It already uses ?2 for the group, which fixes the order of the parameters: ?1 is
  // today and ?2 the group.
  const std::string base =
      " FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo"
      " WHERE d.estado = 'N' AND d.valor_pendente > 0 AND t.grupo = ?2" + c.w + e;
  const std::vector<db::Parametro> ps{data_iso(c.hoje), receber ? "VENDAS" : "COMPRAS"};
  auto con = c.estado.pool.obter();
  int64_t total = 0, n = 0, vencido = 0;
  {
    // A document without a due date falls due on its issue date. The comparison is strict, so what
    // is due today is not yet overdue; dates in ISO form compare as text in calendar order.
    auto q = con.consultar("SELECT COALESCE(SUM(d.valor_pendente), 0), COUNT(DISTINCT d.entidade_id),"
                           " COALESCE(SUM(CASE WHEN COALESCE(d.data_vencimento, d.data_emissao) < ?1"
                           " THEN d.valor_pendente END), 0)" + base,
                           ps);
    if (q.passo()) {
      total = inteiro_da_coluna(q, 0);
      n = inteiro_da_coluna(q, 1);
      vencido = inteiro_da_coluna(q, 2);
    }
  }
  Json linhas = Json::array({linha("Vencido", Json::array({kz(vencido)}))});
  {
    // The days are those of the oldest due date of each entity, but the amount is its whole debt,
    // including what is not yet due. With today at 2025-03-11 and an oldest due date of 2025-03-01
    // the result is 10, "vencido há 10 dias".
    auto q = con.consultar("SELECT MAX(d.entidade_nome), SUM(d.valor_pendente) AS v,"
                           " CAST(MAX(julianday(?1) - julianday(COALESCE(d.data_vencimento, d.data_emissao)))"
                           " AS INTEGER)" + base + " GROUP BY d.entidade_id ORDER BY v DESC LIMIT 5",
                           ps);
    while (q.passo()) {
      // Zero or a negative number means that nothing is past its date, which agrees with the
      // strict comparison of the overdue total above.
      const int64_t dias = inteiro_da_coluna(q, 2);
      linhas.push_back(linha(texto_da_coluna(q, 0),
                             Json::array({kz(inteiro_da_coluna(q, 1)),
                                          dias < 1 ? std::string(" · por vencer")
                                                   : " · vencido há " + contagem(dias, "dia", "dias")})));
    }
  }
  // Three wordings, each with a form for no debt: suppliers, one named customer, all customers.
  // The count `n` is of distinct entities, not of documents, and is not needed when a customer is
  // named.
  Json frase;
  if (!receber)
    frase = total != 0 ? Json::array({"Deve ", kz(total), " a " + contagem(n, "fornecedor", "fornecedores") + "."})
                       : Json::array({"Não deve nada a fornecedores."});
  else if (cliente)
    frase = total != 0 ? Json::array({cliente->nome + " deve ", kz(total), "."})
                       : Json::array({cliente->nome + " não deve nada."});
  else
    frase = total != 0 ? Json::array({contagem(n, "cliente deve-lhe", "clientes devem-lhe") + " ",
                                      kz(total), "."})
                       : Json::array({"Nenhum cliente lhe deve nada."});
  return objeto_resposta(receber ? "A receber de clientes" : "A pagar a fornecedores", std::move(frase),
                         std::move(linhas), receber ? "/avisos" : "/contas/pagar",
                         receber ? c.nota_e_total() : Json(nullptr));
}

// The price of an article `a` with its VAT rate `t` left-joined.
constexpr std::string_view kPrecoComIva =
    "COALESCE(a.pvp1, CAST(ROUND(a.preco1 * (100 + COALESCE(t.percentagem, 0)) / 100.0) AS INTEGER))";

// Writes the first `maximo` ids as "12,40,7" for an IN clause, since a list of varying length
// cannot be bound as one parameter. The ids are integers read from the database.
std::string ids_em_lista(const std::vector<Candidato>& candidatos, size_t maximo) {
  std::string r;
  for (size_t i = 0; i < candidatos.size() && i < maximo; ++i) {
    if (i > 0) r += ",";
    r += std::to_string(candidatos[i].id);
  }
  return r;
}

// The lines of the first five article candidates: price, and stock when
// the article controls it.
Json linhas_dos_artigos(const Contexto& c, db::Executor& con) {
  // The stock comes from a subquery, so an article held in three warehouses still gives one row,
  // and one without stock rows gives 0.0. With ?1 NULL all warehouses are added up. The order by
  // length follows that of the candidates, which IN does not keep.
  auto q = con.consultar("SELECT a.id, a.descricao, a.controla_stock, (SELECT COALESCE(SUM(s.quantidade), 0.0)"
                         " FROM stock s WHERE s.artigo_id = a.id AND (?1 IS NULL OR s.armazem_id = ?1)), " +
                             std::string(kPrecoComIva) +
                             " FROM artigos a LEFT JOIN taxas_iva t ON t.id = a.taxa_iva_id WHERE a.id IN (" +
                             ids_em_lista(c.candidatos.artigos, 5) + ") ORDER BY length(a.descricao)",
                         {c.armazem});
  Json linhas = Json::array();
  while (q.passo()) {
    Json valor = Json::array({kz(inteiro_da_coluna(q, 4))});
    // An article that does not control stock shows its price alone; a quantity of zero would read
    // as being sold out.
    if (inteiro_da_coluna(q, 2) == 1) {
      valor.push_back(" · ");
      valor.push_back(qtd(real_da_coluna(q, 3)));
      valor.push_back(" em stock");
    }
    linhas.push_back(linha(texto_da_coluna(q, 1), std::move(valor)));
  }
  return linhas;
}

// A8
Json responder_artigo(const Contexto& c) {
  // Called only when there is at least one article candidate. The sentence, the title and the link
  // speak of the first one, while the lines also show the other close matches.
  const Candidato& artigo = c.candidatos.artigos.front();
  auto con = c.estado.pool.obter();
  Json linhas = linhas_dos_artigos(c, con);
  double stock = 0;
  int64_t controla = 0, pvp = 0;
  {
    // Parameters are numbered differently from linhas_dos_artigos: here ?1 is the article and ?2
    // the warehouse. The price expression is shared, so the sentence and the lines give the same
    // price.
    auto q = con.consultar("SELECT (SELECT COALESCE(SUM(s.quantidade), 0.0) FROM stock s WHERE s.artigo_id = a.id"
                           " AND (?2 IS NULL OR s.armazem_id = ?2)), a.controla_stock, " +
                               std::string(kPrecoComIva) +
                               " FROM artigos a LEFT JOIN taxas_iva t ON t.id = a.taxa_iva_id WHERE a.id = ?1",
                           {artigo.id, c.armazem});
    if (q.passo()) {
      stock = real_da_coluna(q, 0);
      controla = inteiro_da_coluna(q, 1);
      pvp = inteiro_da_coluna(q, 2);
    }
  }
  const bool preco = c.pergunta.tema == Tema::Preco;
  // The price question is tested first, so an article that does not control stock still gets its
  // price. Only a stock question reaches the other two wordings.
  Json frase = preco         ? Json::array({artigo.nome + " custa ", kz(pvp), " (com IVA)."})
               : controla == 1 ? Json::array({"Tem ", qtd(stock), " de " + artigo.nome + " em stock."})
                               : Json::array({artigo.nome + " não controla stock."});
  return objeto_resposta(std::string(preco ? "Preço" : "Stock") + " · " + artigo.nome, std::move(frase),
                         std::move(linhas), "/artigos?id=" + std::to_string(artigo.id), nullptr);
}

// A9
Json responder_no_minimo(const Contexto& c) {
  auto con = c.estado.pool.obter();
  // Stock is added up by article before the join, which keeps one row for each article. Articles
  // without stock rows count as 0, and reaching the minimum exactly is enough to be listed. The
  // order puts the largest shortfall first: 2 in stock with a minimum of 10 (-8) comes before 4
  // with a minimum of 5 (-1).
  auto q = con.consultar(
      "SELECT a.descricao, COALESCE(s.q, 0.0), a.qtd_minima FROM artigos a LEFT JOIN (SELECT artigo_id,"
      " SUM(quantidade) AS q FROM stock WHERE (?1 IS NULL OR armazem_id = ?1) GROUP BY artigo_id) s"
      " ON s.artigo_id = a.id WHERE a.controla_stock = 1 AND a.ativo = 1 AND COALESCE(s.q, 0) <= a.qtd_minima"
      " ORDER BY COALESCE(s.q, 0) - a.qtd_minima LIMIT 100",
      {c.armazem});
  int64_t r = 0;
  Json linhas = Json::array();
  while (q.passo()) {
    // The counter goes up for each row, but only the first five become lines, so the loop must run
    // on after the fifth.
    if (++r <= 5)
      linhas.push_back(linha(texto_da_coluna(q, 0), Json::array({qtd(real_da_coluna(q, 1)), " em stock · mínimo ",
                                                                 qtd(real_da_coluna(q, 2))})));
  }
  Json frase = r > 0 ? Json::array({contagem(r, "artigo está", "artigos estão") + " no mínimo ou abaixo."})
                     : Json::array({"Nenhum artigo está no mínimo ou abaixo."});
  // The plain note is used, without the sentence about a total, because this answer shows a list
  // of articles and no total.
  return objeto_resposta("Artigos no mínimo ou abaixo", std::move(frase), std::move(linhas), "/stock",
                         c.nota_sem_par ? Json(*c.nota_sem_par) : Json(nullptr));
}

// A10
Json responder_pedido_de_preco(const Contexto& c) {
  // Reached when no article matched. With unmatched terms the sentence says what was not found;
  // otherwise it asks for an article.
  return objeto_resposta(
      "Preço", Json::array({c.nota_sem_par.value_or("Diga de que artigo, por exemplo «preço do arroz».")}),
      Json::array(), "/artigos", nullptr);
}

// A11
Json responder_lucro(const Contexto& c) {
  const Periodo p = periodo_de(c.pergunta, Omissao::EsteMes, c.hoje);
  auto con = c.estado.pool.obter();
  // Three sums over the same lines: net sales, cost rounded line by line, and the net sales of
  // lines without a positive cost. The third is taken off the first below, so that sales of
  // unknown cost do not pass for pure profit.
  auto q = con.consultar("SELECT COALESCE(SUM(" + c.s + " * l.valor_liquido), 0), COALESCE(SUM(" + c.s +
                             " * CAST(ROUND(l.custo * l.quantidade) AS INTEGER)), 0), COALESCE(SUM(CASE WHEN"
                             " l.custo <= 0 THEN " + c.s + " * l.valor_liquido END), 0)"
                             " FROM documento_linhas l JOIN documentos d ON d.id = l.documento_id WHERE " + c.regra +
                             " AND d.data_emissao BETWEEN ?1 AND ?2" + c.w,
                         {data_iso(p.de), data_iso(p.ate)});
  int64_t liquido = 0, custo = 0, sem_custo = 0;
  if (q.passo()) {
    liquido = inteiro_da_coluna(q, 0);
    custo = inteiro_da_coluna(q, 1);
    sem_custo = inteiro_da_coluna(q, 2);
  }
  // With net sales of 1000, of which 200 have no cost, and a cost of 600, the base is 800, the
  // profit 200 and the margin 25.0%. The first line of the answer still shows the full 1000.
  const int64_t base = liquido - sem_custo;
  const int64_t lucro = base - custo;
  Json linhas = Json::array({linha("Vendas sem IVA", Json::array({kz(liquido)})),
                             linha("Custo do vendido", Json::array({kz(custo)}))});
  // The margin is left out when the base is zero or negative, which avoids a division by zero.
  // Multiplying by 1000, rounding and dividing by 10 keeps one decimal: 0.2537 becomes 253.7, then
  // 254, then 25.4.
  if (base > 0)
    linhas.push_back(
        linha("Margem", Json::array({pct(double(arredondar_centimos(double(lucro) / double(base) * 1000.0)) / 10.0)})));
  return objeto_resposta(
      "Lucro bruto · " + p.rotulo + " (" + intervalo(p) + ")",
      Json::array({"O lucro bruto " + p.rotulo + " foi ", kz(lucro), "."}), std::move(linhas),
      "/relatorios?agrupar=artigo",
      sem_custo > 0 ? Json("As vendas de artigos sem custo registado (serviços, por exemplo) ficam fora da conta.")
                    : Json(nullptr));
}

// Totals of one date range, kept together so that the period and the one before it are measured by
// the same query.
struct SomaDeVendas {
  int64_t total = 0, docs = 0, iva = 0;
};

// Both dates are included. A range whose start is after its end, as a future period gives, matches
// nothing and leaves all three at zero. The caller lends its connection, so two calls in a row
// share one.
SomaDeVendas somar_vendas(const Contexto& c, db::Executor& con, Data de, Data ate) {
  auto q = con.consultar("SELECT COALESCE(SUM(" + c.s + " * d.total), 0), COUNT(*), COALESCE(SUM(" + c.s +
                             " * d.total_iva), 0) FROM documentos d WHERE " + c.regra +
                             " AND d.data_emissao BETWEEN ?1 AND ?2" + c.w,
                         {data_iso(de), data_iso(ate)});
  SomaDeVendas r;
  if (q.passo()) r = {inteiro_da_coluna(q, 0), inteiro_da_coluna(q, 1), inteiro_da_coluna(q, 2)};
  return r;
}

// A12
Json responder_vendas_do_periodo(const Contexto& c) {
  const Periodo p = periodo_de(c.pergunta, Omissao::Hoje, c.hoje);
  auto con = c.estado.pool.obter();
  const SomaDeVendas v = somar_vendas(c, con, p.de, p.ate);
  // The comparison period has the same number of days and ends on the eve of this one. For 1 to 10
  // March 2025, `k` is 10, since both ends count, and the earlier period runs from 19 to 28
  // February.
  const int64_t k = dias_entre(p.de, p.ate) + 1;
  const Data antes_de = somar_dias(p.de, -k);
  const Data antes_ate = somar_dias(p.de, -1);
  const int64_t anterior = somar_vendas(c, con, antes_de, antes_ate).total;
  // The division is between integers, so the fraction is dropped: 1000 over 3 documents gives 333.
  // Without documents the result is 0 instead of a division by zero.
  const int64_t ticket = v.docs < 1 ? 0 : v.total / v.docs;
  Json valor_anterior = Json::array({kz(anterior)});
  // No percentage when the earlier total is zero or negative: there is nothing to divide by, or
  // the sign of the result would mislead. Going from 100 to 120 gives "(+20%)".
  if (anterior >= 1)
    valor_anterior.push_back(
        variacao(arredondar_centimos(double(v.total - anterior) / double(anterior) * 100.0)));
  Json linha_anterior = linha("Período anterior (" + intervalo(antes_de, antes_ate) + ")", std::move(valor_anterior));
  const std::string documentos = contagem(v.docs, "documento", "documentos");
  // Average ticket and VAT are other views of the same sums and return here; the sales topic goes
  // on to the two answers below.
  switch (c.pergunta.tema) {
    case Tema::Ticket:
      return objeto_resposta(titulo("Ticket médio", p),
                             Json::array({"O ticket médio " + p.rotulo + " foi ", kz(ticket), " (" + documentos + ")."}),
                             Json::array({linha("Vendas", Json::array({kz(v.total)}))}), "/relatorios?agrupar=dia",
                             c.nota_e_total());
    case Tema::Iva:
      return objeto_resposta(titulo("IVA liquidado", p),
                             Json::array({"IVA liquidado " + p.rotulo + ": ", kz(v.iva), "."}),
                             Json::array({linha("Vendas com IVA", Json::array({kz(v.total)}))}),
                             "/relatorios?agrupar=iva", c.nota_e_total());
    default:
      break;
  }
  // The test is on the number of documents and not on the total, so a period whose documents
  // cancel out is not reported as one without sales.
  if (v.docs >= 1)
    return objeto_resposta(titulo("Vendas", p),
                           Json::array({"Vendeu ", kz(v.total), " " + p.rotulo + " em " + documentos + "."}),
                           Json::array({linha("Ticket médio", Json::array({kz(ticket)})), std::move(linha_anterior)}),
                           "/relatorios?agrupar=dia", c.nota_e_total());
  return objeto_resposta(titulo("Vendas", p), Json::array({"Não houve vendas " + p.rotulo + "."}),
                         Json::array({std::move(linha_anterior)}), "/relatorios?agrupar=dia", c.nota_e_total());
}

// A13
Json responder_compras(const Contexto& c) {
  const Periodo p = periodo_de(c.pergunta, Omissao::EsteMes, c.hoje);
  auto con = c.estado.pool.obter();
  // Purchases have their own rule in place of `regra` and `s`: document types marked as credit are
  // subtracted and documents in state 'A' are left out. The count includes the credit documents.
  auto q = con.consultar(
      "SELECT COALESCE(SUM(CASE WHEN t.credito = 1 THEN -d.total ELSE d.total END), 0), COUNT(*)"
      " FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo"
      " WHERE t.grupo = 'COMPRAS' AND t.classe = 'COMPRA' AND d.estado <> 'A'"
      " AND d.data_emissao BETWEEN ?1 AND ?2" + c.w,
      {data_iso(p.de), data_iso(p.ate)});
  int64_t total = 0, n = 0;
  if (q.passo()) {
    total = inteiro_da_coluna(q, 0);
    n = inteiro_da_coluna(q, 1);
  }
  return objeto_resposta(
      "Compras · " + p.rotulo + " (" + intervalo(p) + ")",
      Json::array({"Comprou ", kz(total), " " + p.rotulo + " em " + contagem(n, "documento", "documentos") + "."}),
      Json::array(), "/relatorios/fornecedores", nullptr);
}

// A14
Json responder_cliente(const Contexto& c) {
  // The period limits only the purchases in the title and sentence. The debt is what is pending
  // now, and the last purchase is looked for at any date.
  const Periodo p = periodo_de(c.pergunta, Omissao::EsteAno, c.hoje);
  const Candidato& cliente = c.candidatos.clientes.front();
  auto con = c.estado.pool.obter();
  int64_t total = 0, n = 0, em_divida = 0, vencido = 0;
  {
    auto q = con.consultar("SELECT COALESCE(SUM(" + c.s + " * d.total), 0), COUNT(*) FROM documentos d WHERE " +
                               c.regra + " AND d.entidade_id = ?3 AND d.data_emissao BETWEEN ?1 AND ?2" + c.w,
                           {data_iso(p.de), data_iso(p.ate), cliente.id});
    if (q.passo()) {
      total = inteiro_da_coluna(q, 0);
      n = inteiro_da_coluna(q, 1);
    }
  }
  {
    // Same definition of pending and overdue as in responder_dividas; change the two together or
    // the same customer will show different debts. Here ?1 is the customer and ?2 today.
    auto q = con.consultar(
        "SELECT COALESCE(SUM(d.valor_pendente), 0), COALESCE(SUM(CASE WHEN"
        " COALESCE(d.data_vencimento, d.data_emissao) < ?2 THEN d.valor_pendente END), 0)"
        " FROM documentos d JOIN tipos_documento t ON t.codigo = d.tipo_codigo WHERE d.estado = 'N'"
        " AND d.valor_pendente > 0 AND t.grupo = 'VENDAS' AND d.entidade_id = ?1" + c.w,
        {cliente.id, data_iso(c.hoje)});
    if (q.passo()) {
      em_divida = inteiro_da_coluna(q, 0);
      vencido = inteiro_da_coluna(q, 1);
    }
  }
  // MAX over no rows still returns one row, holding NULL, so a customer who never bought has no
  // date to read, and the line below is left out.
  const auto ultima =
      con.texto("SELECT MAX(d.data_emissao) FROM documentos d WHERE " + c.regra + " AND d.entidade_id = ?" + c.w,
                {cliente.id});
  Json linhas = Json::array(
      {linha("Em dívida", vencido < 1 ? Json::array({kz(em_divida)})
                                      : Json::array({kz(em_divida), " (vencido ", kz(vencido), ")"}))});
  if (const auto data = ultima ? data_do_texto(*ultima) : std::nullopt)
    linhas.push_back(linha("Última compra", Json::array({data_curta(*data) + " (há " +
                                                         contagem(dias_entre(*data, c.hoje), "dia", "dias") + ")"})));
  // The answer is about the first candidate; up to three others with the same score are named, so
  // that the reader can ask again with a fuller name.
  if (c.candidatos.clientes.size() > 1) {
    std::vector<std::string> outros;
    for (size_t i = 1; i < c.candidatos.clientes.size() && i < 4; ++i) outros.push_back(c.candidatos.clientes[i].nome);
    linhas.push_back(linha("Outros com esse nome", Json::array({juntar(outros, ", ")})));
  }
  return objeto_resposta(
      "Compras de " + cliente.nome + " · " + p.rotulo + " (" + intervalo(p) + ")",
      Json::array({cliente.nome + " comprou ", kz(total),
                   " " + p.rotulo + " em " + contagem(n, "documento", "documentos") + "."}),
      std::move(linhas), "/clientes?id=" + std::to_string(cliente.id), nullptr);
}

// A15
Json responder_vendas_de_artigos(const Contexto& c) {
  const Periodo p = periodo_de(c.pergunta, Omissao::EsteMes, c.hoje);
  const auto& artigos = c.candidatos.artigos;
  // One match is called by its name; several are described by the words typed, as in "3 artigos
  // com «arroz»". The text goes into both the title and the sentence.
  const std::string nome = artigos.size() == 1 ? artigos.front().nome
                                               : std::to_string(artigos.size()) + " artigos com «" +
                                                     juntar(c.pergunta.termos, " ") + "»";
  auto con = c.estado.pool.obter();
  double q_total = 0;
  int64_t total = 0, docs = 0;
  {
    // All the matching articles enter the sum, although the lines below show only the first five.
    // DISTINCT is needed because a document with two of these articles gives two rows and would be
    // counted twice.
    auto q = con.consultar("SELECT COALESCE(SUM(" + c.s + " * l.quantidade), 0.0), COALESCE(SUM(" + c.s +
                               " * l.total), 0), COUNT(DISTINCT d.id) FROM documento_linhas l"
                               " JOIN documentos d ON d.id = l.documento_id WHERE " + c.regra +
                               " AND l.artigo_id IN (" + ids_em_lista(artigos, artigos.size()) +
                               ") AND d.data_emissao BETWEEN ?1 AND ?2" + c.w,
                           {data_iso(p.de), data_iso(p.ate)});
    if (q.passo()) {
      q_total = real_da_coluna(q, 0);
      total = inteiro_da_coluna(q, 1);
      docs = inteiro_da_coluna(q, 2);
    }
  }
  Json linhas = linhas_dos_artigos(c, con);
  return objeto_resposta("Vendas de " + nome + " · " + p.rotulo + " (" + intervalo(p) + ")",
                         Json::array({"Vendeu ", qtd(q_total), " de " + nome + " " + p.rotulo + ": ", kz(total),
                                      " em " + contagem(docs, "documento", "documentos") + "."}),
                         std::move(linhas), "/relatorios?agrupar=artigo", nullptr);
}

// Whether a term is found in a normalised name: anywhere for three bytes or
// more, as a whole word for two.
bool termo_no_nome(std::string_view termo, std::string_view nome) {
  // Both texts must already be normalised. A longer term also matches inside a word, so "sal" is
  // found in "salsicha".
  if (termo.size() >= 3) return nome.find(termo) != std::string_view::npos;
  // The search goes on after a hit inside a word: for "ar" in "arroz ar" the hit at 0 fails, as it
  // is followed by "r", and the one at 6 passes.
  for (size_t i = nome.find(termo); i != std::string_view::npos; i = nome.find(termo, i + 1)) {
    const bool inicio = i == 0 || nome[i - 1] == ' ';
    const bool fim = i + termo.size() == nome.size() || nome[i + termo.size()] == ' ';
    if (inicio && fim) return true;
  }
  return false;
}

// Keeps the candidates of the best score, shortest names first.
uint64_t melhores(std::vector<std::pair<uint64_t, Candidato>>& pontuados, std::vector<Candidato>& saida) {
  uint64_t melhor = 0;
  for (const auto& [pontos, cand] : pontuados) melhor = std::max(melhor, pontos);
  // Without a match nothing is added and the score is 0, which is what responder_pergunta compares
  // for an empty list.
  if (melhor == 0) return 0;
  // The names are moved out, so `pontuados` must not be read again after this; procurar_candidatos
  // clears it before the next use.
  for (auto& [pontos, cand] : pontuados)
    if (pontos == melhor) saida.push_back(std::move(cand));
  // Lengths are in bytes, and the stable sort keeps names of equal length in the order of the
  // query. A short name is nearer to what was typed: for "arroz", the article "Arroz" comes before
  // "Arroz agulha 1kg".
  std::stable_sort(saida.begin(), saida.end(),
                   [](const Candidato& a, const Candidato& b) { return a.nome.size() < b.nome.size(); });
  return melhor;
}

// One point for each term found. For "arroz agulha", the name "arroz agulha 1kg" scores 2 and
// "arroz carolino" 1, so only the first is kept. A term repeated in the question counts each time.
uint64_t pontos_do_nome(const std::vector<std::string>& termos, std::string_view normalizado) {
  uint64_t pontos = 0;
  for (const auto& t : termos)
    if (termo_no_nome(t, normalizado)) ++pontos;
  return pontos;
}

// The other topics never look at the candidates, so both tables are not read for them. A topic
// whose answer starts to use `candidatos` must be added here, or its lists will stay empty.
bool tema_procura_nomes(Tema t) {
  return t == Tema::AReceber || t == Tema::Stock || t == Tema::Preco || t == Tema::Vendas || t == Tema::Procura;
}

}  // namespace resposta_pergunta

std::string frase_dos_alertas(const Json& lista) {
  std::vector<std::string> nomes;
  if (lista.is_array())
    for (const Json& a : lista) nomes.push_back(resposta_pergunta::nome_do_alerta(a));
  if (nomes.empty())
    return "Nada fora do habitual: vendas, margens, fechos de caixa, preços e clientes dentro do normal.";
  // One alert needs the singular. For more, the last name is set apart to be joined by "e", which
  // is why the count adds 1 back after the `pop_back`.
  if (nomes.size() == 1) return "Há uma coisa fora do habitual: " + nomes[0] + ".";
  const std::string ultimo = nomes.back();
  nomes.pop_back();
  return "Há " + std::to_string(nomes.size() + 1) + " coisas fora do habitual: " +
         resposta_pergunta::juntar(nomes, ", ") + " e " + ultimo + ".";
}

// With no terms both lists stay empty and the database is not read. Otherwise both tables are read
// in full, because the accents and case are taken off here and not in SQL.
Candidatos procurar_candidatos(const EstadoApp& estado, const std::vector<std::string>& termos) {
  namespace rp = resposta_pergunta;
  Candidatos r;
  if (termos.empty()) return r;
  auto con = estado.pool.obter();
  std::vector<std::pair<uint64_t, Candidato>> pontuados;
  {
    auto q = con.consultar("SELECT id, descricao, referencia FROM artigos WHERE ativo = 1");
    while (q.passo()) {
      std::string nome = rp::texto_da_coluna(q, 1);
      // The reference is scored together with the description, so an article can be found by its
      // code, but only the description is kept as the name shown. The score is taken before `nome`
      // is moved away.
      const uint64_t pontos = rp::pontos_do_nome(termos, normalizar_pergunta(nome + " " + rp::texto_da_coluna(q, 2)));
      if (pontos > 0) pontuados.push_back({pontos, Candidato{q.inteiro(0), std::move(nome)}});
    }
  }
  r.pontos_artigos = rp::melhores(pontuados, r.artigos);
  // The same vector serves the customers, so the articles have to be cleared out first, or they
  // would be scored again as customers.
  pontuados.clear();
  {
    auto q = con.consultar("SELECT id, nome FROM entidades WHERE id <> 1 AND tipo IN ('C', 'A')");
    while (q.passo()) {
      std::string nome = rp::texto_da_coluna(q, 1);
      const uint64_t pontos = rp::pontos_do_nome(termos, normalizar_pergunta(nome + " "));
      if (pontos > 0) pontuados.push_back({pontos, Candidato{q.inteiro(0), std::move(nome)}});
    }
  }
  r.pontos_clientes = rp::melhores(pontuados, r.clientes);
  return r;
}

Json responder_pergunta(EstadoApp& estado, const Pergunta& pergunta, Data hoje) {
  namespace rp = resposta_pergunta;
  // The context is filled in order: the warehouse, the filter made from it, then the candidates,
  // and last the note, which depends on both lists being empty.
  rp::Contexto c{estado, pergunta, hoje};
  c.armazem = armazem_da_sessao(estado);
  c.w = filtro_armazem(c.armazem);
  if (rp::tema_procura_nomes(pergunta.tema)) c.candidatos = procurar_candidatos(estado, pergunta.termos);
  if (!pergunta.termos.empty() && c.candidatos.artigos.empty() && c.candidatos.clientes.empty())
    c.nota_sem_par = "Não encontrei «" + rp::juntar(pergunta.termos, " ") + "» nos artigos nem nos clientes.";

  const bool ha_artigo = !c.candidatos.artigos.empty();
  // Each topic leads to one answer, except that stock, price, sales and plain search also depend
  // on what the terms matched. A new topic needs a case here.
  switch (pergunta.tema) {
    case Tema::Alertas: return rp::responder_alertas(c);
    case Tema::Previsao: return rp::responder_previsao(c);
    case Tema::Ruptura: return rp::responder_ruptura(c);
    case Tema::Caixa: return rp::responder_caixa(c);
    case Tema::MelhoresClientes: return rp::responder_melhores_clientes(c);
    case Tema::MaisVendidos: return rp::responder_mais_vendidos(c);
    case Tema::AReceber:
    case Tema::APagar: return rp::responder_dividas(c);
    case Tema::Stock: return ha_artigo ? rp::responder_artigo(c) : rp::responder_no_minimo(c);
    case Tema::Preco: return ha_artigo ? rp::responder_artigo(c) : rp::responder_pedido_de_preco(c);
    case Tema::Lucro: return rp::responder_lucro(c);
    case Tema::Ticket:
    case Tema::Iva: return rp::responder_vendas_do_periodo(c);
    case Tema::Compras: return rp::responder_compras(c);
    case Tema::Vendas:
    case Tema::Procura:
      // The scores are numbers of matched terms, so the two lists can be compared. A tie goes to
      // the customer: with one term found in both a customer and an article, the answer is about
      // the customer.
      if (!c.candidatos.clientes.empty() && c.candidatos.pontos_clientes >= c.candidatos.pontos_artigos)
        return rp::responder_cliente(c);
      if (ha_artigo) return rp::responder_vendas_de_artigos(c);
      // A sales question whose terms matched nothing still gets the overall figures, with the
      // note. A plain search has no such fallback and gives null.
      if (pergunta.tema == Tema::Vendas) return rp::responder_vendas_do_periodo(c);
      return nullptr;
  }
  return nullptr;
}

Json inteligencia_perguntar(EstadoApp& estado, const rpc::inteligencia::PerguntaIn& in) {
  // The permission is asked for before the question is read, so a caller without it gets no answer
  // of any kind, not even the null of a question not understood.
  exigir_permissao(estado, "relatorios.ver");
  // The date is taken once and passed both to the reading and to the answer, so "hoje" means the
  // same day in the two even around midnight.
  const Data hoje = data_do_texto(hoje_iso()).value_or(agora_local());
  const auto pergunta = ler_pergunta(in.texto, hoje);
  // A question that was not understood and a plain search without results both give null, so the
  // caller cannot tell them apart.
  if (!pergunta) return nullptr;
  return responder_pergunta(estado, *pergunta, hoje);
}

}  // namespace mercalo::servicos

namespace mercalo::rpc {

void metodos_inteligencia_perguntar(Tabela& t) {
  // The name here is the one by which the method is called, so changing it breaks its callers.
  t.adicionar("inteligencia.perguntar", com_registo(&servicos::inteligencia_perguntar));
}

}  // namespace mercalo::rpc
